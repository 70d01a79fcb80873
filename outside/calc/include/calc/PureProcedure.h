// A pure-element procedure of the factory calibration: one step per element and beam, each a pure
// standard (named by the element's symbol, type "Pure") measured m_shotCount times.
#pragma once
#include "calc/CalibrationProcedure.h"
#include "platform/Types.h"
#include <memory>
#include <string>
#include <vector>

class QUELVA_EXPORT CPureProcedure : public CCalibrationProcedure {
public:
    explicit CPureProcedure(std::u16string name = {}) : CCalibrationProcedure(std::move(name)) {}

    int GetNumberOfSteps() const override { return static_cast<int>(m_steps.size()); }
    CCalibrationStep* GetStep(int index) const override;
    // The procedure takes the step; returns it.
    CCalibrationStep* AddStep(std::unique_ptr<CCalibrationStep> step);
    // A step for the element (atomic number) on the beam: named by its symbol, type "Pure".
    CCalibrationStep* AddElementStep(int element, int beam, int repeats, std::int32_t timeMs, std::int32_t timeType);

    // Factory shots belong to a step of the mode only (CCalibrationStep::FactoryShotText).
    void UpdateShotsFromCalibrationShotLibrary(const CCalibrationShotLibrary& library, int mode) override;

private:
    std::vector<std::unique_ptr<CCalibrationStep>> m_steps;
};
