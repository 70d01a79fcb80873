// A calibration shot: the rule that ties it to its step, and its spectrum.
#include "calc/CalibrationShot.h"
#include "interfaces/QelSpectrumData.h"

// Ties stored shots to calibration steps and hands out a shot's spectrum. The member BelongsTo
// passes the shot's and the step's values to the static one, which wants name, time and time type
// all equal: case counts and the time has no tolerance. CreateSpectrum fills an object the caller
// owns, while ToCalc returns a new spectrum by value.
bool CCalibrationShot::BelongsTo(const std::u16string& shotName, std::int32_t shotTimeMs, std::int32_t shotTimeType,
                                 const std::u16string& stepName, std::int32_t stepTimeMs, std::int32_t stepTimeType) {
    return shotName == stepName && shotTimeMs == stepTimeMs && shotTimeType == stepTimeType;
}

bool CCalibrationShot::BelongsTo(const CCalibrationStep& step) const {
    return BelongsTo(m_name, m_testTimeMs, m_timeType, step.m_name, step.m_acquisitionTimeMs, step.m_timeType);
}

plat::HRESULT CCalibrationShot::CreateSpectrum(int beam, QelSpectrumData* into) const {
    if (!into) return plat::E_POINTER;
    // Only beam 1 is accepted, and a shot without counts is refused before the target is touched.
    if (beam != 1 || m_spectrum.counts.empty()) return plat::E_INVALIDARG;
    const plat::HRESULT hr = into->SetCounts(m_spectrum.counts.data(), static_cast<int>(m_spectrum.counts.size()),
                                             m_spectrum.offsetKeV, m_spectrum.gainKeV);
    // Times and names are set only once the counts are accepted.
    if (plat::Failed(hr)) return hr;
    into->SetTimes(m_spectrum.liveSeconds, m_spectrum.realSeconds, m_time);
    into->SetNames(m_name.c_str(), m_name.c_str());
    into->SetBeam(0, 0);
    return plat::S_OK;
}

void CCalibrationShot::GetRestandardizedEnergyScale(int, double& slope, double& offset) const {
    // Shots are stored on the scale they were restandardised to when measured.
    slope = m_spectrum.gainKeV;
    offset = m_spectrum.offsetKeV;
}

// Carries over counts, energy scale and live time only; real time is left behind.
CalcSpectrum CalShotSpectrum::ToCalc() const {
    CalcSpectrum spectrum;
    spectrum.counts.assign(counts.begin(), counts.end());
    spectrum.offsetKeV = offsetKeV;
    spectrum.gainKeV = gainKeV;
    spectrum.liveTimeSeconds = liveSeconds;
    return spectrum;
}
