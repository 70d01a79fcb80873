// A calibration procedure: a named, ordered list of steps that take their shots from a shot library.
#pragma once
#include "calc/CalibrationStep.h"
#include "platform/Types.h"
#include <string>
#include <vector>

class CCalibrationShotLibrary;

class QUELVA_EXPORT CCalibrationProcedure {
public:
    explicit CCalibrationProcedure(std::u16string name = {}) : m_name(std::move(name)) {}
    virtual ~CCalibrationProcedure() = default;
    CCalibrationProcedure(const CCalibrationProcedure&) = delete;
    CCalibrationProcedure& operator=(const CCalibrationProcedure&) = delete;

    const std::u16string& GetName() const { return m_name; }
    void SetName(std::u16string name) { m_name = std::move(name); }

    // Every step takes the shots of the library that belong to it. The mode is the caller's
    // analysis mode; it does not change which shots belong.
    virtual void UpdateShotsFromCalibrationShotLibrary(const CCalibrationShotLibrary& library, int mode) = 0;

    // The steps in order; GetStep null out of range.
    virtual int GetNumberOfSteps() const = 0;
    virtual CCalibrationStep* GetStep(int index) const = 0;
    // The steps that take shots (every step of ours does).
    virtual int GetNumberOfStepWithShot() const { return GetNumberOfSteps(); }
    // Steps with a first shot (HasCalibrationShot(0)) as the last UpdateShots found them.
    int GetNumberOfStepsWithAssociatedCalibrationShots() const;
    // The index-th step without a shot / with a shot (as above); null when there are fewer.
    CCalibrationStep* GetStepExcludingOnesWithAssociatedShot(int index) const;
    CCalibrationStep* GetStepExcludingOnesWithoutAssociatedShot(int index) const;
    // The other steps of the same standard (same name and type, letter case ignored) on another
    // beam, in procedure order, at most maxCount of them; the step itself is never among them.
    std::vector<CCalibrationStep*> GetStepsWithDifferentExposures(const CCalibrationStep* step, int maxCount) const;

    std::u16string m_name;
};
