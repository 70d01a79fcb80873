// What the factory's hardware pages reach besides the system service: the board settings block,
// the tube's exposure counter, the dose limit service and the component registry.
#pragma once
#include "framework/QelObject.h"
#include <array>
#include <cstdint>

// The 30 words of the power distribution and control boards' settings; -1 until read.
struct PdbSettingsBlock {
    static constexpr int kWords = 30;
    std::array<std::int16_t, kWords> words;
    PdbSettingsBlock() { words.fill(-1); }
};

inline constexpr const char16_t* kQelComponentRegistryId = u"{B4FFC9F5-CCE4-4e90-8A9C-0B99E2A41A24}";
inline constexpr const char16_t* kQelDoseLimitSettingsId = u"{D550926D-C2E6-4539-B2AE-FA9949775C5C}";
inline constexpr const char16_t* kQelExposureCounterId = u"{6F1C2B7E-8D4A-4E19-9B35-71C0A2D4E8F1}";

// The X-ray tube's accumulated exposure time.
class QelExposureCounter : public QelObject {
public:
    virtual float GetSeconds() = 0;

protected:
    ~QelExposureCounter() = default;
};

// The operating rule of high voltage and the maximum annual dose (held in mR; unit 0 mR, 1 mSv).
class QelDoseLimitSettings : public QelObject {
public:
    static constexpr int kDefaultMaxAnnualDose = 50000;
    virtual int GetHighVoltageOption() = 0;
    virtual plat::HRESULT SetHighVoltageOption(int option) = 0;
    virtual int GetMaxAnnualDose() = 0;
    virtual plat::HRESULT SetMaxAnnualDose(int milliRoentgen) = 0;
    virtual int GetDoseUnit() = 0;
    virtual plat::HRESULT SetDoseUnit(int unit) = 0;
    // Keeps the values set since the last Save.
    virtual plat::HRESULT Save() = 0;

protected:
    ~QelDoseLimitSettings() = default;
};

// Which optional components the factory has registrations for.
class QelComponentRegistry : public QelObject {
public:
    virtual bool IsComponentAvailable(const char16_t* componentId) = 0;

protected:
    ~QelComponentRegistry() = default;
};
