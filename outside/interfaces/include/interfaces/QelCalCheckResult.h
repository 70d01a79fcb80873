// The result of a calibration check: its status, the count rate and the detector resolution.
#pragma once
#include "interfaces/QelEvent.h"
#include <cstdint>

inline constexpr const char16_t* kQelCalCheckResultId = kCalCheckResultEventId;

class QelCalCheckResult : public QelEvent {
public:
    // 1 passed; 3 failed (the count rate or the resolution outside its limits).
    virtual int GetStatus() = 0;
    // Counts per second of the whole spectrum.
    virtual double GetCountRate() = 0;
    // FWHM of the check line in eV.
    virtual std::int16_t GetResolution() = 0;
    virtual plat::HRESULT GetTestId(plat::BSTR* out) = 0;

protected:
    ~QelCalCheckResult() = default;
};
