// One acquisition of a calibration standard: who and how it was measured, and its spectrum.
#pragma once
#include "calc/CalcSpectrum.h"
#include "calc/CalibrationStep.h"
#include "calc/ExposureCondition.h"
#include "platform/Time.h"
#include "platform/Types.h"
#include <cstdint>
#include <string>
#include <vector>

class QelSpectrumData;

struct CalShotSpectrum {
    std::vector<std::uint32_t> counts;
    double offsetKeV = 0.0;
    double gainKeV = 0.01;
    double liveSeconds = 0.0;
    double realSeconds = 0.0;
    // Acquisition values kept with the spectrum.
    float vacuumPressure = 0.0f;
    float realTimeMultiplier = 1.0f;
    float probeTemperature = 0.0f;
    bool operator==(const CalShotSpectrum&) const = default;
    // As measured: the counts, scale and live time as the calculation reads them.
    QUELVA_EXPORT CalcSpectrum ToCalc() const;
};

class QUELVA_EXPORT CCalibrationShot {
public:
    // The one rule of a shot belonging to a step: the same name (letter case counts), the same
    // time in milliseconds and the same time type.
    static bool BelongsTo(const std::u16string& shotName, std::int32_t shotTimeMs, std::int32_t shotTimeType,
                          const std::u16string& stepName, std::int32_t stepTimeMs, std::int32_t stepTimeType);
    bool BelongsTo(const CCalibrationStep& step) const;

    std::int32_t GetTestTimeMs() const { return m_testTimeMs; }
    std::int32_t GetTimeType() const { return m_timeType; }
    const std::u16string& GetName() const { return m_name; }

    // Fills the spectrum object with the shot's spectrum of that beam (1: the only one kept),
    // names and times; the acquisition time is the shot's. E_INVALIDARG for another beam or a
    // shot without counts, E_POINTER for null.
    plat::HRESULT CreateSpectrum(int beam, QelSpectrumData* into) const;
    // The energy scale after restandardisation (setting 0: as acquired): keV per channel and
    // offset.
    void GetRestandardizedEnergyScale(int setting, double& slope, double& offset) const;
    int GetNumberOfChannels() const { return static_cast<int>(m_spectrum.counts.size()); }

    std::u16string m_name;
    // "Pure" marks a pure-element shot.
    std::u16string m_type;
    std::u16string m_text;
    CExposureCondition m_condition;
    std::int32_t m_testTimeMs = 0;
    std::int32_t m_timeType = kTestTimeReal;
    std::int32_t m_analysisNumber = 0;
    plat::SYSTEMTIME m_time{};
    CalShotSpectrum m_spectrum;
};
