// The combine-concentration routine of a method's combining beam: which beam reports each
// region's concentration when several beams measure it.
#pragma once
#include "calc/CalcRoutineConfig.h"
#include "platform/Types.h"
#include <map>
#include <string>

struct CalcRegionBeamEntry {
    int beamIndex = 0;  // 0-based index into the method's beams
};

class QUELVA_EXPORT CCalcRCCombineConcentration : public CCalcRoutineConfig {
public:
    static constexpr int kRoutineId = 14;
    int GetRoutineId() const override { return kRoutineId; }

    CCalcRCCombineConcentration() = default;
    explicit CCalcRCCombineConcentration(std::map<std::string, CalcRegionBeamEntry> map) : map_(std::move(map)) {}

    const std::map<std::string, CalcRegionBeamEntry>& GetRegionToBeamMap() const { return map_; }

private:
    std::map<std::string, CalcRegionBeamEntry> map_;
};
