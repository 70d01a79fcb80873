// The machine's clock and the manual clock of the tests.
#include "devices/Clock.h"
#include "devices/ManualClock.h"
#include "platform/Kernel.h"
#include "platform/Time.h"

namespace dev {

namespace {
class MachineClock : public Clock {
public:
    plat::DWORD TickCount() override { return plat::GetTickCount(); }
    void Sleep(plat::DWORD milliseconds) override { plat::Sleep(milliseconds); }
};
} // namespace

Clock& SystemClock() {
    static MachineClock clock;
    return clock;
}

void ManualClock::Sleep(plat::DWORD milliseconds) {
    slept_.fetch_add(milliseconds);
    now_.fetch_add(milliseconds);
    plat::SwitchToThread();
}

} // namespace dev
