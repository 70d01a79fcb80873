// A real I2C bus through Linux i2c-dev, offered with the same driver requests as the handheld's
// bus driver: a transfer becomes one I2C_RDWR of all its packets. The bus speed and master mode
// belong to the kernel's adapter driver, so those requests only succeed.
#pragma once
#include "devices/DeviceManager.h"
#include <string>

namespace dev {

class LinuxI2cBus : public Driver {
public:
    explicit LinuxI2cBus(std::string path) : path_(std::move(path)) {}
    const std::string& Path() const { return path_; }
    DWORD Open(std::unique_ptr<DriverFile>& file) override;

    // Registers "I2C2:" and "I2C3:" for the i2c-dev nodes that exist: $QUELVA_I2C2_DEVICE and
    // $QUELVA_I2C3_DEVICE, by default /dev/i2c-1 and /dev/i2c-2. Returns how many it registered.
    static int InstallHandheldBuses();
    static void UninstallHandheldBuses();
    // Whether any node for the handheld's buses exists here.
    static bool HandheldBusesPresent();

private:
    std::string path_;
};

} // namespace dev
