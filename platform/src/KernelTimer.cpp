// Waitable timers: one service thread sleeps until the earliest due time and signals the timer,
// so waiters wake on time without polling.
#include "KernelObjects.h"

#include <algorithm>
#include <system_error>
#include <thread>

namespace plat {
namespace kernel {

namespace {

class TimerObject;

struct TimerService {
    std::multimap<Clock::time_point, TimerObject*> schedule;
    std::condition_variable wake;
    bool started = false;
};

// Never destroyed: the service thread runs until the process ends.
TimerService& Service() {
    static TimerService* service = new TimerService;
    return *service;
}

class TimerObject : public Object {
public:
    explicit TimerObject(bool manualReset) : Object(Kind::Timer), manualReset_(manualReset) {}
    ~TimerObject() override {
        std::lock_guard<std::mutex> guard(Lock());
        Disarm();
    }
    bool IsSignalledFor(DWORD) override { return signalled_; }
    bool Acquire(DWORD) override {
        if (!manualReset_) signalled_ = false;
        return false;
    }

    // The following run under the kernel lock.
    void Arm(Clock::time_point due, LONG periodMs) {
        Disarm();
        signalled_ = false;
        period_ = std::chrono::milliseconds(periodMs);
        Schedule(due);
    }
    void Disarm() {
        if (!armed_) return;
        Service().schedule.erase(entry_);
        armed_ = false;
    }
    // Called by the service once the entry has been taken out of the schedule.
    void Fire(Clock::time_point now) {
        armed_ = false;
        signalled_ = true;
        if (period_.count() > 0) {
            Clock::time_point next = due_ + period_;
            if (next <= now) next = now + period_;  // late by more than a period: keep the rhythm from now
            Schedule(next);
        }
        WakeWaiters();
    }

private:
    void Schedule(Clock::time_point due) {
        due_ = due;
        entry_ = Service().schedule.emplace(due, this);
        armed_ = true;
        Service().wake.notify_one();
    }

    const bool manualReset_;
    bool signalled_ = false;
    bool armed_ = false;
    Clock::time_point due_{};
    std::chrono::milliseconds period_{0};
    std::multimap<Clock::time_point, TimerObject*>::iterator entry_;
};

void RunService() {
    TimerService& service = Service();
    std::unique_lock<std::mutex> lock(Lock());
    for (;;) {
        if (service.schedule.empty()) {
            service.wake.wait(lock);
            continue;
        }
        auto first = service.schedule.begin();
        const auto now = Clock::now();
        if (first->first <= now) {
            TimerObject* timer = first->second;
            service.schedule.erase(first);
            timer->Fire(now);
            continue;
        }
        // A copy: a cancel while waiting erases the entry the time came from.
        const auto due = first->first;
        service.wake.wait_until(lock, due);
    }
}

// Under the kernel lock.
bool EnsureService() {
    TimerService& service = Service();
    if (service.started) return true;
    try {
        std::thread(RunService).detach();
    } catch (const std::system_error&) {
        return false;
    }
    service.started = true;
    return true;
}

// FILETIME (100 ns since 1601) of the Unix epoch.
constexpr std::int64_t kUnixEpochFiletime = 116444736000000000LL;

// Due times further away than this are held at it, so the clock arithmetic cannot overflow.
constexpr std::int64_t kMaxTicks = 100LL * 366 * 86400 * 10000000;

Clock::time_point DueTimePoint(std::int64_t dueTime) {
    using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>;
    const auto steadyNow = Clock::now();
    std::int64_t ticks;
    if (dueTime < 0) {
        ticks = dueTime < -kMaxTicks ? kMaxTicks : -dueTime;
    } else {
        const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
        const std::int64_t now = std::chrono::duration_cast<Ticks>(sinceEpoch).count() + kUnixEpochFiletime;
        ticks = std::clamp(dueTime - now, -kMaxTicks, kMaxTicks);
    }
    return steadyNow + std::chrono::duration_cast<Clock::duration>(Ticks(ticks));
}

} // namespace

} // namespace kernel

using namespace kernel;

HANDLE CreateWaitableTimer(bool manualReset, const char16_t* name) {
    return CreateNamed(name, Kind::Timer, [&] { return std::make_shared<TimerObject>(manualReset); });
}

bool SetWaitableTimer(HANDLE timer, std::int64_t dueTime, LONG periodMs) {
    auto object = ResolveAs<TimerObject>(timer, Kind::Timer);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    if (periodMs < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const auto due = DueTimePoint(dueTime);
    std::lock_guard<std::mutex> guard(Lock());
    if (!EnsureService()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    object->Arm(due, periodMs);
    return true;
}

bool CancelWaitableTimer(HANDLE timer) {
    auto object = ResolveAs<TimerObject>(timer, Kind::Timer);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    std::lock_guard<std::mutex> guard(Lock());
    object->Disarm();
    return true;
}

} // namespace plat
