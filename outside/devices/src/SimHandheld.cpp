// The simulated handheld's devices and their wiring.
#include "devices/SimHandheld.h"

namespace dev {

namespace {
// Device addresses on each bus (what the bridge's module table reaches); 0x00 and 0x81 are
// left absent, so accesses to them go unacknowledged.
constexpr plat::BYTE kBus2Devices[] = {0x0A, 0x0B, 0x0D, 0x0E, 0x0F, 0x10, 0x12, 0x28, 0x36};
constexpr plat::BYTE kBus3Devices[] = {0x46, 0x47, 0x48, 0x50, 0x51, 0x55, 0x60, 0x77};
} // namespace

SimHandheld::SimHandheld(Clock& clock)
    : clock_(clock),
      dpp_(clock),
      dppDriver_(std::make_shared<SimDppDriver>(dpp_, clock, &log_)),
      bus2_(std::make_shared<SimI2cBus>(kBus2, clock, &log_)),
      bus3_(std::make_shared<SimI2cBus>(kBus3, clock, &log_)) {
    for (auto address : kBus2Devices)
        bus2_->AddDevice(address);
    for (auto address : kBus3Devices)
        bus3_->AddDevice(address);
    bus2_->SetWriteHook([this](plat::BYTE address, plat::BYTE reg, plat::WORD value) {
        if (address == kPsmAddress)
            dpp_.OnSupplyWrite(reg, value);
    });
}

SimHandheld::~SimHandheld() {
    Uninstall();
    bus2_->SetWriteHook(nullptr);
}

bool SimHandheld::Install() {
    if (installed_)
        return true;
    auto& manager = DeviceManager::Instance();
    if (!manager.Register(kBus2, bus2_))
        return false;
    if (!manager.Register(kBus3, bus3_)) {
        manager.Unregister(kBus2);
        return false;
    }
    if (!dppDriver_->Load()) {
        manager.Unregister(kBus2);
        manager.Unregister(kBus3);
        return false;
    }
    installed_ = true;
    return true;
}

void SimHandheld::Uninstall() {
    if (!installed_)
        return;
    installed_ = false;
    dppDriver_->Unload();
    DeviceManager::Instance().Unregister(kBus2);
    DeviceManager::Instance().Unregister(kBus3);
}

} // namespace dev
