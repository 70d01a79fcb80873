// The dose limit service: the high-voltage rule, the maximum annual dose (mR) and its unit, kept as
// named settings of the system service; values set go to the store on Save.
#pragma once
#include "ServiceContext.h"
#include "ServiceObject.h"
#include "interfaces/QelFactoryHardware.h"
#include <mutex>

class DoseLimitService final : public ServiceObject<QelDoseLimitSettings> {
public:
    explicit DoseLimitService(ServiceContextPtr context);

    int GetHighVoltageOption() override;
    plat::HRESULT SetHighVoltageOption(int option) override;
    int GetMaxAnnualDose() override;
    plat::HRESULT SetMaxAnnualDose(int milliRoentgen) override;
    int GetDoseUnit() override;
    plat::HRESULT SetDoseUnit(int unit) override;
    plat::HRESULT Save() override;

private:
    void LoadLocked();

    ServiceContextPtr context_;
    std::mutex mutex_;
    bool loaded_ = false;
    int option_ = 0;
    int dose_ = kDefaultMaxAnnualDose;
    int unit_ = 0;
};
