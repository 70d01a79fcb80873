// The result of a calibration check: its status, the count rate and the detector resolution.
#pragma once
#include "interfaces/QelEvent.h"
#include "platform/Time.h"
#include <cstdint>
#include <string>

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
    // The name it is stored under and the time of the check.
    virtual std::u16string GetName() = 0;
    virtual plat::SYSTEMTIME GetTestDate() = 0;

    // Filling (the measuring system and the results database).
    virtual void SetValues(int status, double countRate, std::int16_t resolutionEv, const char16_t* testId,
                           const char16_t* name, const plat::SYSTEMTIME& testDate) = 0;

protected:
    ~QelCalCheckResult() = default;
};
