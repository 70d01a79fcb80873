// Switching the computer off, as a replaceable service: the login page's Off button asks it, a
// test puts a recording one in. The default asks the system's power manager.
#pragma once
#include <memory>

class SystemPower {
public:
    virtual ~SystemPower() = default;
    // Starts the power-off; false when it could not be asked for.
    virtual bool PowerOff() = 0;

    // The service in use (the power manager's unless replaced).
    static SystemPower& Current();
    // Replaces it; null restores the default. Returns the previous replacement.
    static std::shared_ptr<SystemPower> Replace(std::shared_ptr<SystemPower> power);
};
