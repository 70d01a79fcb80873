// The simulated handheld: the DPP behind "DLH1:" and the two I2C buses "I2C2:" and "I2C3:"
// with the devices the bridge addresses, wired so that the power supply module (0x12 on
// "I2C2:") switches and power-cycles the DPP. One transaction log and one clock for all.
#pragma once
#include "devices/Clock.h"
#include "devices/SimDpp.h"
#include "devices/SimDppDriver.h"
#include "devices/SimI2cBus.h"
#include "devices/TransactionLog.h"
#include <memory>

namespace dev {

class SimHandheld {
public:
    static constexpr plat::BYTE kPsmAddress = 0x12;
    static constexpr plat::BYTE kShutterAddress = 0x0E;
    static constexpr const char16_t* kBus2 = u"I2C2:";
    static constexpr const char16_t* kBus3 = u"I2C3:";

    explicit SimHandheld(Clock& clock = SystemClock());
    ~SimHandheld();
    SimHandheld(const SimHandheld&) = delete;
    SimHandheld& operator=(const SimHandheld&) = delete;

    // Loads the three drivers; false when a device name is already taken (nothing stays loaded).
    bool Install();
    void Uninstall();

    Clock& GetClock() { return clock_; }
    TransactionLog& Log() { return log_; }
    SimDpp& Dpp() { return dpp_; }
    SimDppDriver& DppDriver() { return *dppDriver_; }
    SimI2cBus& Bus2() { return *bus2_; }
    SimI2cBus& Bus3() { return *bus3_; }

private:
    Clock& clock_;
    TransactionLog log_;
    SimDpp dpp_;
    std::shared_ptr<SimDppDriver> dppDriver_;
    std::shared_ptr<SimI2cBus> bus2_;
    std::shared_ptr<SimI2cBus> bus3_;
    bool installed_ = false;
};

} // namespace dev
