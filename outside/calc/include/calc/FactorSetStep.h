// A standard of a factor-set procedure (an empirical model): named "<library>\<standard>".
#pragma once
#include "calc/CalibrationStep.h"

class QUELVA_EXPORT CFactorSetStep : public CCalibrationStep {
public:
    explicit CFactorSetStep(std::u16string name = {}) : CCalibrationStep(std::move(name)) {}
};
