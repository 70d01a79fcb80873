// A calibration procedure: a named, ordered list of steps that take their shots from a shot library.
#pragma once
#include "calc/CalibrationStep.h"
#include "platform/Types.h"
#include <string>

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

    std::u16string m_name;
};
