// The power manager's power-off, started as a program with its arguments (no shell).
#include "shell/SystemPower.h"
#include "platform/Process.h"

namespace {

// Powers the machine off through systemctl, behind an interface whose implementation can be
// swapped. A true result means only that the program was started: the handle is closed without
// waiting for it to end.
class PowerManager : public SystemPower {
public:
    bool PowerOff() override {
        plat::HANDLE process = plat::CreateProcess(u"systemctl", {u"poweroff"});
        if (!process) return false;
        plat::CloseHandle(process);
        return true;
    }
};

std::shared_ptr<SystemPower>& Replacement() {
    static std::shared_ptr<SystemPower> power;
    return power;
}

} // namespace

SystemPower& SystemPower::Current() {
    static PowerManager manager;
    if (Replacement()) return *Replacement();
    return manager;
}

// After the swap, power holds the previous replacement, so a caller can put it back later. Passing
// null makes Current() return the built-in manager again.
std::shared_ptr<SystemPower> SystemPower::Replace(std::shared_ptr<SystemPower> power) {
    std::swap(Replacement(), power);
    return power;
}
