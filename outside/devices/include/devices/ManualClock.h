// A clock whose time moves only when someone sleeps on it or advances it: waits of seconds take
// no real time in tests, and the elapsed time they asked for can be read back.
#pragma once
#include "devices/Clock.h"
#include <atomic>

namespace dev {

class ManualClock : public Clock {
public:
    explicit ManualClock(plat::DWORD start = 100000) : now_(start) {}
    plat::DWORD TickCount() override { return now_.load(); }
    void Sleep(plat::DWORD milliseconds) override;
    void Advance(plat::DWORD milliseconds) { now_.fetch_add(milliseconds); }
    // Sum of all sleeps, for tests that check how long an operation waited.
    std::uint64_t SleptMilliseconds() const { return slept_.load(); }

private:
    std::atomic<plat::DWORD> now_;
    std::atomic<std::uint64_t> slept_{0};
};

} // namespace dev
