// The dose limit service.
#include "DoseLimitService.h"
#include "interfaces/QelSystem.h"

namespace {
// Holds three settings of the system service in memory behind one mutex. The first getter, setter
// or Save that finds the system service reads all three, and later calls use the copies. Setters
// check their argument and change just the copy; Save writes the three back.
constexpr const char16_t* kStore = u"User1";
constexpr const char16_t* kSection = u"DoseLimit";
} // namespace

DoseLimitService::DoseLimitService(ServiceContextPtr context)
    : ServiceObject(kQelDoseLimitSettingsId), context_(std::move(context)) {}

// The caller holds mutex_, which is not recursive, so this must not lock it again.
void DoseLimitService::LoadLocked() {
    if (loaded_) return;
    auto system = context_->Get<QelSystem>(kQelSystemId);
    // loaded_ stays false, so the members keep their values and the next call tries again.
    if (!system) return;
    option_ = system->GetSettingInt(kStore, kSection, u"HighVoltageOption", 0);
    dose_ = system->GetSettingInt(kStore, kSection, u"MaxAnnualDose", kDefaultMaxAnnualDose);
    unit_ = system->GetSettingInt(kStore, kSection, u"DoseUnit", 0);
    loaded_ = true;
}

int DoseLimitService::GetHighVoltageOption() {
    std::lock_guard lock(mutex_);
    LoadLocked();
    return option_;
}

plat::HRESULT DoseLimitService::SetHighVoltageOption(int option) {
    if (option < 0 || option > 2) return plat::E_INVALIDARG;
    std::lock_guard lock(mutex_);
    // Loads before the assignment, as a first load coming later would overwrite the new option.
    LoadLocked();
    option_ = option;
    return plat::S_OK;
}

int DoseLimitService::GetMaxAnnualDose() {
    std::lock_guard lock(mutex_);
    LoadLocked();
    return dose_;
}

plat::HRESULT DoseLimitService::SetMaxAnnualDose(int milliRoentgen) {
    if (milliRoentgen < 0) return plat::E_INVALIDARG;
    std::lock_guard lock(mutex_);
    LoadLocked();
    dose_ = milliRoentgen;
    return plat::S_OK;
}

int DoseLimitService::GetDoseUnit() {
    std::lock_guard lock(mutex_);
    LoadLocked();
    return unit_;
}

plat::HRESULT DoseLimitService::SetDoseUnit(int unit) {
    if (unit != 0 && unit != 1) return plat::E_INVALIDARG;
    std::lock_guard lock(mutex_);
    LoadLocked();
    // Changes the unit alone; the number in dose_ is not converted.
    unit_ = unit;
    return plat::S_OK;
}

plat::HRESULT DoseLimitService::Save() {
    auto system = context_->Get<QelSystem>(kQelSystemId);
    if (!system) return plat::E_FAIL;
    std::lock_guard lock(mutex_);
    // Without this, a Save before the first getter would replace the stored settings with the
    // defaults.
    LoadLocked();
    // The first failed write skips the rest, but those already made stay in the store.
    const bool ok = plat::Succeeded(system->SetSettingInt(kStore, kSection, u"HighVoltageOption", option_)) &&
                    plat::Succeeded(system->SetSettingInt(kStore, kSection, u"MaxAnnualDose", dose_)) &&
                    plat::Succeeded(system->SetSettingInt(kStore, kSection, u"DoseUnit", unit_));
    return ok ? plat::S_OK : plat::E_FAIL;
}
