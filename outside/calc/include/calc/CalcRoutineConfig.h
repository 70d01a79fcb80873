// The common base of the calculation routines a beam can carry, looked up by routine id.
#pragma once
#include "platform/Types.h"

class QUELVA_EXPORT CCalcRoutineConfig {
public:
    virtual ~CCalcRoutineConfig() = default;
    virtual int GetRoutineId() const = 0;

protected:
    CCalcRoutineConfig() = default;
    CCalcRoutineConfig(const CCalcRoutineConfig&) = default;
    CCalcRoutineConfig& operator=(const CCalcRoutineConfig&) = default;
};
