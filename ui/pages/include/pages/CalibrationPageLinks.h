// What the calibration models tab asks of the empirical calibration page, which lives in another
// folder: the model to build. A container without it leaves the tab's button harmless.
#pragma once
#include <string>

class EmpiricalModelTarget {
public:
    virtual ~EmpiricalModelTarget() = default;
    virtual void SetCurrentModelName(const std::u16string& name) = 0;
};
