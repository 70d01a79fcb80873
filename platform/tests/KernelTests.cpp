// Events, semaphores, waitable timers, threads and the wait for many handles.
#include "platform/Kernel.h"
#include "PlatformTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace plat {
namespace {

using plat::testing::Owned;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A steady clock is not moved by changes to the system time. Part milliseconds are cut off, so
// 79.9 ms reads as 79, and the lower limits in the tests leave room for that.
long ElapsedMs(Clock::time_point since) {
    return static_cast<long>(std::chrono::duration_cast<milliseconds>(Clock::now() - since).count());
}

// Every event starts unsignalled. The returned list has to outlive the plain handles taken from
// it.
std::vector<std::unique_ptr<Owned>> MakeEvents(int count, bool manualReset) {
    std::vector<std::unique_ptr<Owned>> events;
    for (int i = 0; i < count; ++i) events.push_back(std::make_unique<Owned>(CreateEvent(manualReset, false)));
    return events;
}

// Keeps the order of the owners, so the index a wait returns also names the owner. The handles are
// borrowed, not handed over.
std::vector<HANDLE> Handles(const std::vector<std::unique_ptr<Owned>>& owned) {
    std::vector<HANDLE> handles;
    for (const auto& o : owned) handles.push_back(o->get());
    return handles;
}

// Lists the places to signal, in the order they are signalled. There must be at least one, since
// the test takes the smallest, and each must be below the count.
struct LowestIndexCase {
    std::vector<int> signalled;
    int count;
    bool manualReset;
};

class WaitAnyLowestIndex : public ::testing::TestWithParam<LowestIndexCase> {};

TEST_P(WaitAnyLowestIndex, LowestSignalledIndexWinsAndOnlyItIsConsumed) {
    const auto& c = GetParam();
    auto events = MakeEvents(c.count, c.manualReset);
    auto handles = Handles(events);
    // The order is that of the case: {5, 2} sets 5 first, so a wait that favoured the earliest
    // signal would be caught.
    for (int i : c.signalled) ASSERT_TRUE(SetEvent(handles[i]));
    int lowest = *std::min_element(c.signalled.begin(), c.signalled.end());

    EXPECT_EQ(WaitForMultipleObjects(c.count, handles.data(), false, 0), WAIT_OBJECT_0 + lowest);
    // With {5, 2} and auto reset the wait returns 2. Event 2 is then spent and times out, while
    // event 5 is still signalled. Manual-reset events stay signalled, the winner included.
    for (int i : c.signalled) {
        const bool stillSignalled = c.manualReset || i != lowest;
        EXPECT_EQ(WaitForSingleObject(handles[i], 0), stillSignalled ? WAIT_OBJECT_0 : WAIT_TIMEOUT) << i;
    }
}

// The cases use both ends of the 64 places a wait can take, a single signal at the last place, and
// manual-reset events, which the wait must not consume.
INSTANTIATE_TEST_SUITE_P(Cases, WaitAnyLowestIndex,
                         ::testing::Values(LowestIndexCase{{5, 2}, 8, false}, LowestIndexCase{{63, 0}, 64, false},
                                           LowestIndexCase{{63}, 64, false}, LowestIndexCase{{3, 4, 40}, 64, true},
                                           LowestIndexCase{{1}, 2, true}));

TEST(Wait, SameHandleTwiceReportsItsFirstPlace) {
    Owned event(CreateEvent(false, true));
    HANDLE handles[] = {event.get(), event.get()};
    // Both places are ready, and the first one is reported. The one signal is used up once, as the
    // next wait shows.
    EXPECT_EQ(WaitForMultipleObjects(2, handles, false, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event.get(), 0), WAIT_TIMEOUT);
}

TEST(Wait, TimesOutAfterTheGivenTimeAndAtOnceForZero) {
    auto events = MakeEvents(3, false);
    auto handles = Handles(events);
    auto start = Clock::now();
    EXPECT_EQ(WaitForMultipleObjects(3, handles.data(), false, 0), WAIT_TIMEOUT);
    // A wide limit, so that a busy machine does not fail the test; it only rules out a wait that
    // really blocks.
    EXPECT_LT(ElapsedMs(start), 1000);
    start = Clock::now();
    EXPECT_EQ(WaitForMultipleObjects(3, handles.data(), false, 80), WAIT_TIMEOUT);
    // A little under the 80 ms asked for, to allow for rounding in the two clocks.
    EXPECT_GE(ElapsedMs(start), 75);
}

TEST(Wait, FailsForBadCountsAndHandles) {
    // All 65 handles are valid, so in the "count 65" case only the number can be at fault.
    auto events = MakeEvents(65, true);
    auto handles = Handles(events);
    HANDLE closed = CreateEvent(true, true);
    ASSERT_TRUE(CloseHandle(closed));
    HANDLE withClosed[] = {handles[0], closed};
    HANDLE withNull[] = {handles[0], nullptr};
    HANDLE duplicates[] = {handles[0], handles[0]};
    // The first handle is signalled, so a wait that stopped at the first ready object would
    // succeed. The lists with a bad second handle fail only if every handle is checked first.
    ASSERT_TRUE(SetEvent(handles[0]));

    struct Case {
        const char* what;
        DWORD count;
        const HANDLE* list;
        bool waitAll;
        DWORD error;
    } cases[] = {
        {"count 0", 0, handles.data(), false, ERROR_INVALID_PARAMETER},
        {"count 65", 65, handles.data(), false, ERROR_INVALID_PARAMETER},
        {"no array", 1, nullptr, false, ERROR_INVALID_PARAMETER},
        {"closed handle", 2, withClosed, false, ERROR_INVALID_HANDLE},
        {"null handle", 2, withNull, false, ERROR_INVALID_HANDLE},
        {"same handle twice in a wait for all", 2, duplicates, true, ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases) {
        // Cleared so that an error left by the previous case cannot pass for this one's.
        SetLastError(0);
        EXPECT_EQ(WaitForMultipleObjects(c.count, c.list, c.waitAll, 10), WAIT_FAILED) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
    // The old value must not be accepted by any of the three calls, nor be closed a second time.
    EXPECT_EQ(WaitForSingleObject(closed, 0), WAIT_FAILED);
    EXPECT_FALSE(SetEvent(closed));
    EXPECT_FALSE(CloseHandle(closed));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(Wait, SixtyFourHandlesWakeOnTheLastOne) {
    auto events = MakeEvents(64, false);
    auto handles = Handles(events);
    std::thread setter([&] {
        // Gives the main thread time to start waiting, so that the signal has to wake it.
        std::this_thread::sleep_for(milliseconds(30));
        SetEvent(handles[63]);
    });
    // The time limit turns a lost wake-up into a failure instead of a test that hangs.
    EXPECT_EQ(WaitForMultipleObjects(64, handles.data(), false, 5000), WAIT_OBJECT_0 + 63);
    setter.join();
}

TEST(Wait, AutoResetEventReleasesExactlyOneOfSeveralWaiters) {
    Owned event(CreateEvent(false, false));
    constexpr int kWaiters = 6;
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < kWaiters; ++i) {
        waiters.emplace_back([&] {
            if (WaitForSingleObject(event.get(), 10000) == WAIT_OBJECT_0) ++woken;
        });
    }
    std::this_thread::sleep_for(milliseconds(50));  // let them all queue up
    for (int round = 1; round <= kWaiters; ++round) {
        ASSERT_TRUE(SetEvent(event.get()));
        // The next signal must wait until this one has been taken: setting an event that is
        // already signalled adds nothing, so two quick signals could release only one thread. The
        // time limit ends the loop if nobody wakes.
        const auto start = Clock::now();
        while (woken < round && ElapsedMs(start) < 5000) std::this_thread::sleep_for(milliseconds(1));
        std::this_thread::sleep_for(milliseconds(20));  // a second release would show now
        // After round 3, for example, exactly three waiters have returned. Fewer means a lost
        // signal, more means that one signal released two threads.
        EXPECT_EQ(woken.load(), round);
    }
    for (auto& t : waiters) t.join();
    EXPECT_EQ(WaitForSingleObject(event.get(), 0), WAIT_TIMEOUT);  // consumed, not left over
}

TEST(Wait, ManualResetEventReleasesEveryWaiter) {
    Owned event(CreateEvent(true, false));
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 5; ++i) {
        waiters.emplace_back([&] {
            if (WaitForSingleObject(event.get(), 10000) == WAIT_OBJECT_0) ++woken;
        });
    }
    std::this_thread::sleep_for(milliseconds(30));
    SetEvent(event.get());
    for (auto& t : waiters) t.join();
    EXPECT_EQ(woken.load(), 5);
    // Five waiters have passed and the event is still signalled; only the reset below clears it.
    EXPECT_EQ(WaitForSingleObject(event.get(), 0), WAIT_OBJECT_0);
    ResetEvent(event.get());
    EXPECT_EQ(WaitForSingleObject(event.get(), 0), WAIT_TIMEOUT);
}

// Many threads release semaphore counts while others wait for any of the semaphores: every
// count is taken exactly once, by one waiter, under the place it was released at.
TEST(Wait, EverySemaphoreCountIsTakenExactlyOnceUnderContention) {
    constexpr int kHandles = 64, kReleasers = 4, kWaiters = 4, kPerReleaser = 400;
    std::vector<std::unique_ptr<Owned>> semaphores;
    // The maximum is far above the 1600 counts released in all, so no release can fail because a
    // semaphore is full.
    for (int i = 0; i < kHandles; ++i) semaphores.push_back(std::make_unique<Owned>(CreateSemaphore(0, 1 << 20)));
    auto handles = Handles(semaphores);
    // One counter for each place on either side. Equal totals alone would not show a count that
    // was taken under the wrong index.
    std::atomic<int> released[kHandles] = {};
    std::atomic<int> taken[kHandles] = {};
    std::atomic<int> totalTaken{0};
    constexpr int kTotal = kReleasers * kPerReleaser;

    std::vector<std::thread> threads;
    for (int w = 0; w < kWaiters; ++w) {
        threads.emplace_back([&] {
            // Another waiter may take the last count, so each wait is short and the total is
            // looked at again after it. A wait without a limit could leave threads blocked for
            // good.
            while (totalTaken < kTotal) {
                const DWORD r = WaitForMultipleObjects(kHandles, handles.data(), false, 20);
                // WAIT_OBJECT_0 is zero, so within this range the result is itself the index into
                // the counters.
                if (r < WAIT_OBJECT_0 + kHandles) {
                    ++taken[r];
                    ++totalTaken;
                } else {
                    EXPECT_EQ(r, WAIT_TIMEOUT);
                }
            }
        });
    }
    for (int r = 0; r < kReleasers; ++r) {
        threads.emplace_back([&, r] {
            for (int i = 0; i < kPerReleaser; ++i) {
                // Releaser 1 starts at 13, then goes to 20, 27 and so on. The step 7 shares no
                // factor with 64, so each releaser visits every place within 64 turns, and the
                // offset starts them apart.
                const int place = (i * 7 + r * 13) % kHandles;
                ++released[place];
                EXPECT_TRUE(ReleaseSemaphore(handles[place], 1));
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(totalTaken.load(), kTotal);
    for (int i = 0; i < kHandles; ++i) EXPECT_EQ(taken[i].load(), released[i].load()) << "place " << i;
    // No count is left over: everything released was taken by the waiters.
    EXPECT_EQ(WaitForMultipleObjects(kHandles, handles.data(), false, 0), WAIT_TIMEOUT);
}

TEST(Wait, WaitForAllTakesEveryObjectAtOnceOrNone) {
    Owned a(CreateEvent(false, false)), b(CreateEvent(false, false));
    Owned sem(CreateSemaphore(1, 1));
    HANDLE handles[] = {a.get(), b.get(), sem.get()};
    // The event a and the semaphore are ready, b is not, so the wait for all must time out without
    // using up either of them.
    SetEvent(a.get());
    EXPECT_EQ(WaitForMultipleObjects(3, handles, true, 20), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(a.get(), 0), WAIT_OBJECT_0);  // not consumed by the failed wait
    // The check above consumed the signal, so it has to be given again for the second wait.
    SetEvent(a.get());

    std::thread setter([&] {
        std::this_thread::sleep_for(milliseconds(30));
        SetEvent(b.get());
    });
    // A wait for all reports no particular place; success is plain WAIT_OBJECT_0.
    EXPECT_EQ(WaitForMultipleObjects(3, handles, true, 5000), WAIT_OBJECT_0);
    setter.join();
    EXPECT_EQ(WaitForMultipleObjects(3, handles, false, 0), WAIT_TIMEOUT);  // all three taken
}

TEST(Handles, ObjectLivesWhileAWaiterOrADuplicateHoldsIt) {
    HANDLE event = CreateEvent(false, false);
    HANDLE second = DuplicateHandle(event);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second, event);
    // Starts with a value that neither a wake-up nor a time-out gives, so a wait that never ran
    // cannot look like a success.
    std::atomic<DWORD> result{WAIT_FAILED};
    std::thread waiter([&] { result = WaitForSingleObject(event, 10000); });
    std::this_thread::sleep_for(milliseconds(100));  // let it start waiting
    ASSERT_TRUE(CloseHandle(event));  // the waiter keeps waiting on the object
    std::this_thread::sleep_for(milliseconds(20));
    // The first handle is closed by now. The signal goes through the duplicate and must reach the
    // object the waiter still holds.
    EXPECT_TRUE(SetEvent(second));
    waiter.join();
    EXPECT_EQ(result.load(), WAIT_OBJECT_0);
    EXPECT_TRUE(CloseHandle(second));
}

TEST(Handles, ClosingTheOnlyHandleDuringAWaitEndsItByTimeOut) {
    HANDLE event = CreateEvent(true, false);
    std::atomic<DWORD> result{WAIT_FAILED};
    // The handle is closed about 100 ms into the 400 ms wait. Nobody can signal the event after
    // that, so only the time limit can end it.
    std::thread waiter([&] { result = WaitForSingleObject(event, 400); });
    std::this_thread::sleep_for(milliseconds(100));  // let it start waiting
    EXPECT_TRUE(CloseHandle(event));
    waiter.join();
    EXPECT_EQ(result.load(), WAIT_TIMEOUT);
}

TEST(NamedEvents, SameNameOpensTheSameEventUntilTheLastHandleCloses) {
    const char16_t* name = u"Kernel.Tests.Named";
    HANDLE first = CreateEvent(true, false, name);
    ASSERT_NE(first, nullptr);
    // A successful creation also sets the last error; this is how a caller tells a new object from
    // one that was already there.
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    HANDLE second = CreateEvent(false, true, name);  // opens: its own settings are ignored
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    HANDLE opened = OpenEvent(name);
    ASSERT_NE(opened, nullptr);
    // The second call asked for a signalled event. Had that been applied, this wait would succeed.
    EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_TIMEOUT);
    SetEvent(opened);
    // The second call also asked for auto reset. If that had taken hold, this wait would use up
    // the signal and the next one would time out.
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_OBJECT_0);  // manual reset, as first created

    EXPECT_EQ(CreateWaitableTimer(false, name), nullptr);  // the name belongs to an event
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

    // All three handles refer to the one event, so the name stays in use until the last of them is
    // closed.
    CloseHandle(first);
    CloseHandle(second);
    CloseHandle(opened);
    EXPECT_EQ(OpenEvent(name), nullptr);
    Owned fresh(CreateEvent(false, false, name));
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    // The old event was left signalled; a time-out shows that the name now belongs to a new
    // object.
    EXPECT_EQ(WaitForSingleObject(fresh.get(), 0), WAIT_TIMEOUT);
}

TEST(Semaphores, CountsAreBoundedByTheMaximum) {
    // The starting count must lie between zero and the maximum: 2 is above 1, and a negative count
    // is refused too.
    EXPECT_EQ(CreateSemaphore(2, 1), nullptr);
    EXPECT_EQ(CreateSemaphore(-1, 1), nullptr);
    Owned sem(CreateSemaphore(1, 3));
    LONG previous = -1;
    EXPECT_TRUE(ReleaseSemaphore(sem.get(), 2, &previous));
    // The value given back is the count before the release, 1, which then becomes 1 + 2 = 3, the
    // maximum.
    EXPECT_EQ(previous, 1);
    // 3 + 1 would pass the maximum. The release is refused as a whole, and the three waits below
    // show that the count is still 3.
    EXPECT_FALSE(ReleaseSemaphore(sem.get(), 1));
    EXPECT_EQ(GetLastError(), ERROR_TOO_MANY_POSTS);
    EXPECT_FALSE(ReleaseSemaphore(sem.get(), 0));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(WaitForSingleObject(sem.get(), 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(sem.get(), 0), WAIT_TIMEOUT);
}

// 100 ns units, negative: relative to now.
constexpr std::int64_t Relative(long ms) { return -static_cast<std::int64_t>(ms) * 10000; }

TEST(Timers, RelativeDueTimeWakesTheWaiterOnTime) {
    Owned timer(CreateWaitableTimer(false));
    Owned event(CreateEvent(false, false));
    // The event is never signalled, so only the timer at place 1 can end the wait.
    HANDLE handles[] = {event.get(), timer.get()};
    const auto start = Clock::now();
    ASSERT_TRUE(SetWaitableTimer(timer.get(), Relative(100), 0));
    EXPECT_EQ(WaitForMultipleObjects(2, handles, false, 5000), WAIT_OBJECT_0 + 1);
    const long elapsed = ElapsedMs(start);
    EXPECT_GE(elapsed, 95);
    EXPECT_LT(elapsed, 2000);
    EXPECT_EQ(WaitForSingleObject(timer.get(), 150), WAIT_TIMEOUT);  // once, and auto reset
}

TEST(Timers, AbsoluteDueTimeIsAFileTime) {
    Owned timer(CreateWaitableTimer(true));
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    // Microseconds times 10 gives units of 100 ns, and the sum moves the count from the system
    // clock's epoch to that of file times.
    const std::int64_t nowFiletime =
        std::chrono::duration_cast<std::chrono::microseconds>(now).count() * 10 + 116444736000000000LL;
    const auto start = Clock::now();
    // 100 * 10000 units are 100 ms after the moment read above. Being positive, the value is a
    // point in time and not a delay.
    ASSERT_TRUE(SetWaitableTimer(timer.get(), nowFiletime + 100 * 10000, 0));
    EXPECT_EQ(WaitForSingleObject(timer.get(), 5000), WAIT_OBJECT_0);
    EXPECT_GE(ElapsedMs(start), 90);
    // One second before that moment. The timer is still signalled from the first run, but setting
    // it again clears that, so the next wait needs a new signal.
    ASSERT_TRUE(SetWaitableTimer(timer.get(), nowFiletime - 10000000, 0));  // in the past: at once
    EXPECT_EQ(WaitForSingleObject(timer.get(), 1000), WAIT_OBJECT_0);
}

TEST(Timers, PeriodicTimerKeepsItsRhythmUntilCancelled) {
    Owned timer(CreateWaitableTimer(false));
    const auto start = Clock::now();
    ASSERT_TRUE(SetWaitableTimer(timer.get(), Relative(40), 40));
    // The signals are due at 40, 80, 120, 160 and 200 ms. Each wait uses one up, as the timer
    // resets itself.
    for (int i = 0; i < 5; ++i) ASSERT_EQ(WaitForSingleObject(timer.get(), 5000), WAIT_OBJECT_0) << i;
    const long elapsed = ElapsedMs(start);
    EXPECT_GE(elapsed, 190);  // 40 + 4 * 40 ms at least
    EXPECT_LT(elapsed, 3000);
    ASSERT_TRUE(CancelWaitableTimer(timer.get()));
    // Long enough for five more periods, so a timer that went on running would be noticed.
    EXPECT_EQ(WaitForSingleObject(timer.get(), 200), WAIT_TIMEOUT);
}

TEST(Timers, ManualResetTimerStaysSignalledUntilSetAgain) {
    Owned timer(CreateWaitableTimer(true));
    ASSERT_TRUE(SetWaitableTimer(timer.get(), Relative(20), 0));
    EXPECT_EQ(WaitForSingleObject(timer.get(), 5000), WAIT_OBJECT_0);
    // Manual reset: the wait before this one did not use the signal up.
    EXPECT_EQ(WaitForSingleObject(timer.get(), 0), WAIT_OBJECT_0);
    ASSERT_TRUE(SetWaitableTimer(timer.get(), Relative(10000), 0));  // re-arming clears the signal
    EXPECT_EQ(WaitForSingleObject(timer.get(), 0), WAIT_TIMEOUT);
    ASSERT_TRUE(CancelWaitableTimer(timer.get()));
    // A negative period is refused, and so is a null handle in the next call.
    EXPECT_FALSE(SetWaitableTimer(timer.get(), Relative(10), -1));
    EXPECT_FALSE(SetWaitableTimer(nullptr, Relative(10), 0));
}

TEST(Timers, ClosingAnArmedTimerIsHarmless) {
    for (int i = 0; i < 20; ++i) {
        HANDLE timer = CreateWaitableTimer(false);
        // The delays are 0, 1 and 2 units of a millisecond in turn, with a period of 1 ms. Closing
        // straight away therefore meets timers before, during and after their first signal.
        ASSERT_TRUE(SetWaitableTimer(timer, Relative(i % 3), 1));
        CloseHandle(timer);
    }
    // A new timer must still work after the twenty closed ones, which shows that closing them did
    // not stop whatever drives the timers.
    Owned timer(CreateWaitableTimer(false));
    ASSERT_TRUE(SetWaitableTimer(timer.get(), Relative(10), 0));
    EXPECT_EQ(WaitForSingleObject(timer.get(), 5000), WAIT_OBJECT_0);
}

// Shared by a test and its thread. The thread writes the two ids, and the test reads them only
// after waiting for the thread to end, so no lock is needed.
struct ThreadProbe {
    HANDLE go = nullptr;
    DWORD seenId = 0;
    DWORD seenAgain = 0;
};

DWORD ProbeThread(void* argument) {
    auto* probe = static_cast<ThreadProbe*>(argument);
    probe->seenId = GetCurrentThreadId();
    // Holds the thread alive until the test allows it to end. The limit keeps a failed test from
    // leaving it blocked for good.
    WaitForSingleObject(probe->go, 10000);
    probe->seenAgain = GetCurrentThreadId();
    return 42;
}

TEST(Threads, HandleIsSignalledAtTheEndWithTheExitCode) {
    Owned go(CreateEvent(true, false));
    // The thread gets a pointer to this, so it has to outlive the thread.
    ThreadProbe probe{go.get()};
    DWORD id = 0;
    Owned thread(CreateThread(ProbeThread, &probe, &id));
    ASSERT_NE(thread.get(), nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, GetCurrentThreadId());
    EXPECT_EQ(GetThreadId(thread.get()), id);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(thread.get(), &code));
    // The thread is blocked on the event, so no exit code exists yet and the call reports the
    // still-active value instead.
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(WaitForSingleObject(thread.get(), 20), WAIT_TIMEOUT);

    // Everything that needs a running thread is checked above; from here on it may end.
    SetEvent(go.get());
    ASSERT_EQ(WaitForSingleObject(thread.get(), 10000), WAIT_OBJECT_0);
    ASSERT_TRUE(GetExitCodeThread(thread.get(), &code));
    EXPECT_EQ(code, 42u);
    // The id handed out by CreateThread, the one found through the handle and the one seen inside
    // the thread must all agree.
    EXPECT_EQ(probe.seenId, id);
    EXPECT_EQ(probe.seenAgain, id);
    EXPECT_EQ(WaitForSingleObject(thread.get(), 0), WAIT_OBJECT_0);  // stays signalled
}

TEST(Threads, ThreadIdsAreStableAndDistinct) {
    const DWORD mine = GetCurrentThreadId();
    EXPECT_NE(mine, 0u);
    EXPECT_EQ(GetCurrentThreadId(), mine);
    std::set<DWORD> ids{mine};
    std::vector<std::thread> threads;
    // A std::set may not be changed by several threads at once, so each insertion is made under
    // this lock.
    std::mutex lock;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] {
            std::lock_guard<std::mutex> guard(lock);
            ids.insert(GetCurrentThreadId());
        });
    }
    for (auto& t : threads) t.join();
    // Eight threads and the main one. Nothing keeps the eight alive together, so the count also
    // needs an id not to come back right after its thread has ended.
    EXPECT_EQ(ids.size(), 9u);
}

TEST(Threads, PriorityIsStoredAndReadBack) {
    Owned go(CreateEvent(true, false));
    ThreadProbe probe{go.get()};
    // Waits on the event in its body, so it is still running while its priority is changed.
    Owned thread(CreateThread(ProbeThread, &probe));
    EXPECT_EQ(GetThreadPriority(thread.get()), THREAD_PRIORITY_NORMAL);
    for (int priority : {THREAD_PRIORITY_BELOW_NORMAL, THREAD_PRIORITY_HIGHEST, THREAD_PRIORITY_TIME_CRITICAL,
                         THREAD_PRIORITY_IDLE}) {
        EXPECT_TRUE(SetThreadPriority(thread.get(), priority)) << priority;
        EXPECT_EQ(GetThreadPriority(thread.get()), priority);
    }
    // A value outside the known levels is refused, and the priority set last stays in force, as
    // the read after it shows.
    EXPECT_FALSE(SetThreadPriority(thread.get(), 7));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(GetThreadPriority(thread.get()), THREAD_PRIORITY_IDLE);
    EXPECT_EQ(GetThreadPriority(nullptr), THREAD_PRIORITY_ERROR_RETURN);
    SetEvent(go.get());
    EXPECT_EQ(WaitForSingleObject(thread.get(), 10000), WAIT_OBJECT_0);
    // There is nothing to run without a function, so no thread is made and no handle is returned.
    EXPECT_EQ(CreateThread(nullptr, nullptr), nullptr);
}

TEST(Mutexes, OwnershipIsRecursiveAndPassesToAWaiterOnRelease) {
    // Created as owned by this thread, which counts as the first hold.
    Owned mutex(CreateMutex(true, nullptr));
    EXPECT_EQ(WaitForSingleObject(mutex.get(), 0), WAIT_OBJECT_0);  // owner again: count 2
    std::atomic<DWORD> other{WAIT_FAILED};
    std::atomic<bool> releasedByOther{false};
    std::thread waiter([&] {
        // Only the owner may release. The failed attempt must not lower the count either, or the
        // steps below would come out one short.
        EXPECT_FALSE(ReleaseMutex(mutex.get()));
        EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
        other = WaitForSingleObject(mutex.get(), 10000);
        releasedByOther = ReleaseMutex(mutex.get());
    });
    std::this_thread::sleep_for(milliseconds(30));
    // Lowers the count from 2 to 1, so the mutex does not pass on yet.
    EXPECT_TRUE(ReleaseMutex(mutex.get()));
    std::this_thread::sleep_for(milliseconds(30));
    EXPECT_EQ(other.load(), WAIT_FAILED);  // still held once
    // The second release brings the count to 0, and the waiter becomes the owner.
    EXPECT_TRUE(ReleaseMutex(mutex.get()));
    waiter.join();
    EXPECT_EQ(other.load(), WAIT_OBJECT_0);
    EXPECT_TRUE(releasedByOther.load());
    // Ownership went to the waiter and was given up there, so this thread has nothing left to
    // release.
    EXPECT_FALSE(ReleaseMutex(mutex.get()));
}

TEST(Mutexes, OwnerEndingWithoutReleaseAbandonsTheMutex) {
    Owned other(CreateEvent(false, false));
    Owned mutex(CreateMutex(false, nullptr));
    // The thread takes the mutex and ends while holding it. The join makes sure it has ended
    // before the wait below.
    std::thread([&] { EXPECT_EQ(WaitForSingleObject(mutex.get(), 0), WAIT_OBJECT_0); }).join();
    HANDLE handles[] = {other.get(), mutex.get()};
    // The result names both the place and the reason: place 1 was ready because its owner ended.
    // The event at place 0 is never signalled.
    EXPECT_EQ(WaitForMultipleObjects(2, handles, false, 5000), WAIT_ABANDONED_0 + 1);
    EXPECT_TRUE(ReleaseMutex(mutex.get()));  // the abandoned mutex was handed over
    // Taken from a new thread, since the main one gave the mutex up just above. An ordinary result
    // shows that the abandoned state ended with the first wait that reported it.
    std::thread([&] {
        EXPECT_EQ(WaitForSingleObject(mutex.get(), 0), WAIT_OBJECT_0);  // told once only
        ReleaseMutex(mutex.get());
    }).join();
}

} // namespace
} // namespace plat
