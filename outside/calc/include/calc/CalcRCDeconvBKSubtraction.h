// The deconvolution background-subtraction routine of a beam: the regions whose background it
// subtracts.
#pragma once
#include "platform/Types.h"
#include <set>
#include <string>

class QUELVA_EXPORT CCalcRCDeconvBKSubtraction {
public:
    static constexpr int kRoutineId = 13;

    const std::set<std::string>& GetRegion() const { return regions_; }
    void SetRegion(std::set<std::string> regions) { regions_ = std::move(regions); }

private:
    std::set<std::string> regions_;
};
