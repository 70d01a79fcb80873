// The component thread: user-event table, triggers, start and stop, the system stop handle.
#include "FakeSystemControl.h"
#include "TestSupport.h"

#include "framework/QuelvaThread.h"
#include "platform/Time.h"

#include <gtest/gtest.h>

#include <array>
#include <ctime>
#include <atomic>
#include <memory>
#include <vector>

namespace {

// Records which handlers and hooks ran, by the tag given to each handler.
class RecordingThread : public CQuelvaThread {
public:
    // Stops the worker while the slots, the counters and the overridden hooks still exist; in the
    // base destructor they would already be gone.
    ~RecordingThread() override { StopAndWait(); }

    // The context handed to a handler: it leads the static function back to its object and tag.
    struct Slot {
        RecordingThread* owner;
        int tag;
    };
    int AddTagged(int tag) {
        // Each slot is allocated on its own because the table keeps a raw pointer to it, which
        // must stay valid when the vector grows. Slots of removed events stay until the object
        // goes.
        slots.push_back(std::make_unique<Slot>(Slot{this, tag}));
        return AddEventHandler(slots.back().get(), &RecordingThread::Handle);
    }
    // The tag indexes the handled array, so tags must lie between 0 and 127; the highest used here
    // is 101.
    static int Handle(void* context, int, int) {
        auto* slot = static_cast<Slot*>(context);
        slot->owner->lastTag.store(slot->tag);
        ++slot->owner->handled[slot->tag];
        return 0;
    }
    void OnEvent(int number) override {
        lastNumber.store(number);
        ++events;
    }
    void OnLoopExit() override { ++loopExits; }
    void OnThreadEnd() override { ++threadEnds; }

    std::vector<std::unique_ptr<Slot>> slots;
    // Atomic because the worker writes these counters while the test thread reads them.
    std::array<std::atomic<int>, 128> handled{};
    std::atomic<int> lastTag{-1};
    std::atomic<int> lastNumber{-1};
    std::atomic<int> events{0};
    std::atomic<int> loopExits{0};
    std::atomic<int> threadEnds{0};
};

// The stop handle belongs to one shared fake, so a signal left set by one test would end the
// workers of the next; it is therefore cleared on both sides of each test.
class ThreadTest : public testing::Test {
protected:
    void SetUp() override { plat::ResetEvent(FakeSystemControl::Instance().StopHandle()); }
    void TearDown() override { plat::ResetEvent(FakeSystemControl::Instance().StopHandle()); }
};

TEST_F(ThreadTest, FreshObjectIsStoppedAndHasNoEvents) {
    RecordingThread thread;
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_TRUE(thread.IsStopped());
    // 3 is the first number a user event can get, but nothing has been added yet.
    EXPECT_FALSE(thread.TriggerEvent(3));
    EXPECT_EQ(thread.WorkerThreadId(), 0u);
}

TEST_F(ThreadTest, SixtyOneUserEventsAtMostAndFreedNumbersAreReused) {
    RecordingThread thread;
    // User events take the numbers 3 to 63, which makes 61; adding them in turn hands the numbers
    // out in ascending order.
    for (int n = 3; n < 64; ++n)
        ASSERT_EQ(thread.AddTagged(n), n);
    EXPECT_EQ(thread.AddTagged(99), CQuelvaThread::kNoEvent) << "the 62nd adds nothing";
    EXPECT_TRUE(thread.RemoveEvent(10));
    // Only 10 is free, so the new event must land there, and the table is full again.
    EXPECT_EQ(thread.AddTagged(100), 10);
    EXPECT_EQ(thread.AddTagged(101), CQuelvaThread::kNoEvent);
}

// An event's number is its lasting name: removing 3 leaves the events with tags 40 and 50 at
// numbers 4 and 5, whatever places they now hold among the waited handles.
TEST_F(ThreadTest, RemovingAnEarlierEventKeepsTheNumbersOfLaterOnes) {
    RecordingThread thread;
    ASSERT_EQ(thread.AddTagged(30), 3);
    ASSERT_EQ(thread.AddTagged(40), 4);
    ASSERT_EQ(thread.AddTagged(50), 5);
    ASSERT_TRUE(thread.RemoveEvent(3));
    ASSERT_TRUE(thread.Start());

    struct Case {
        int number;
        int tag;
    } cases[] = {{4, 40}, {5, 50}, {4, 40}};
    for (const Case& c : cases) {
        // Counts from the current value because number 4 is triggered twice: its tag goes from 0
        // to 1 and later from 1 to 2.
        const int before = thread.handled[c.tag].load();
        ASSERT_TRUE(thread.TriggerEvent(c.number));
        ASSERT_TRUE(fwtest::WaitUntil([&] { return thread.handled[c.tag].load() == before + 1; }));
        EXPECT_EQ(thread.lastNumber.load(), c.number) << "OnEvent gets the number, not the place";
    }
    EXPECT_EQ(thread.handled[30].load(), 0);
    EXPECT_FALSE(thread.RemoveEvent(3)) << "already free";
}

// No worker runs here, so acceptance depends on the table alone: number 3 is in use and accepted,
// 4 has been freed, 5 was never given out, and 0 to 2 are not open to callers.
TEST_F(ThreadTest, TriggerRefusesNumbersOutsideTheTableAndFreeOnes) {
    RecordingThread thread;
    ASSERT_EQ(thread.AddTagged(1), 3);
    ASSERT_EQ(thread.AddTagged(2), 4);
    ASSERT_TRUE(thread.RemoveEvent(4));
    struct Case {
        int number;
        bool accepted;
    } cases[] = {{-1, false}, {0, false}, {1, false}, {2, false}, {3, true}, {4, false}, {5, false}, {63, false},
                 {64, false}, {1000, false}};
    for (const Case& c : cases)
        EXPECT_EQ(thread.TriggerEvent(c.number), c.accepted) << c.number;
    // Removal keeps the same limits: 2 lies below the user numbers and 64 just past the last.
    EXPECT_FALSE(thread.RemoveEvent(2));
    EXPECT_FALSE(thread.RemoveEvent(64));
}

TEST_F(ThreadTest, StopReturnsAtOnceAndTheWorkerUnregisters) {
    RecordingThread thread;
    ASSERT_TRUE(thread.Start());
    ASSERT_TRUE(thread.WaitStarted(5000));
    EXPECT_TRUE(thread.IsRunning());
    plat::DWORD worker = 0;
    // Being started does not promise that the ID and the registration are visible yet. Both are
    // awaited before the stop, or the later check that the worker is unregistered would prove
    // nothing.
    ASSERT_TRUE(fwtest::WaitUntil([&] {
        worker = thread.WorkerThreadId();
        return worker != 0 && FakeSystemControl::Instance().IsRegistered(worker);
    }));

    thread.Stop();
    ASSERT_TRUE(thread.WaitStopped(5000));
    EXPECT_TRUE(thread.IsStopped());
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_FALSE(FakeSystemControl::Instance().IsRegistered(worker));
    // OnThreadEnd runs once per worker run, so the count is 1 here and 2 after the second start.
    EXPECT_EQ(thread.threadEnds.load(), 1);

    ASSERT_TRUE(thread.Start()) << "a stopped object starts again";
    ASSERT_TRUE(thread.WaitStarted(5000));
    thread.Stop();
    ASSERT_TRUE(thread.WaitStopped(5000));
    EXPECT_EQ(thread.threadEnds.load(), 2);
}

TEST_F(ThreadTest, WaitStartedLeavesAPendingStopToTheWorker) {
    // A stop that lands before the worker has begun its loop is seen only through the stop event;
    // a WaitStarted that took that signal would leave the worker running for good.
    for (int round = 0; round < 25; ++round) {
        RecordingThread thread;
        ASSERT_TRUE(thread.Start());
        thread.Stop();
        // The results of both calls are ignored because either answer can be right at this moment;
        // what matters is that neither uses up the stop signal.
        thread.WaitStarted(50);
        thread.IsRunning();
        ASSERT_TRUE(thread.WaitStopped(5000)) << "round " << round;
    }
}

TEST_F(ThreadTest, SetPriorityNeedsAWorker) {
    RecordingThread thread;
    EXPECT_FALSE(thread.SetPriority(plat::THREAD_PRIORITY_BELOW_NORMAL));
    ASSERT_TRUE(thread.Start());
    // A successful Start is enough; the worker need not have reached its loop.
    EXPECT_TRUE(thread.SetPriority(plat::THREAD_PRIORITY_NORMAL));
}

TEST_F(ThreadTest, AddingAnEventToARunningWorkerRestartsIt) {
    RecordingThread thread;
    ASSERT_TRUE(thread.Start());
    ASSERT_TRUE(thread.WaitStarted(5000));
    // The table is edited with the worker stopped, and the worker is back when the call returns,
    // which is why IsRunning can be checked without a wait.
    const int number = thread.AddTagged(7);
    ASSERT_EQ(number, 3);
    EXPECT_TRUE(thread.IsRunning());
    ASSERT_TRUE(thread.TriggerEvent(number));
    EXPECT_TRUE(fwtest::WaitUntil([&] { return thread.handled[7].load() == 1; }));
    EXPECT_EQ(thread.threadEnds.load(), 1) << "stopped once for the edit";
}

// Counts the starts that reach an override, as an event interface's start-up work would.
class StartCountingThread : public RecordingThread {
public:
    // Counts first and then forwards, so a start made through the virtual call is counted even if
    // it fails.
    bool Start(int priority = 0, std::intptr_t reserved = 0) override {
        ++overrideStarts;
        return RecordingThread::Start(priority, reserved);
    }
    std::atomic<int> overrideStarts{0};
};

TEST_F(ThreadTest, ATableEditRestartsTheWorkerWithoutTheOverridesStart) {
    StartCountingThread thread;
    ASSERT_TRUE(thread.Start());
    ASSERT_TRUE(thread.WaitStarted(5000));
    const int number = thread.AddTagged(8);
    ASSERT_NE(number, CQuelvaThread::kNoEvent);
    ASSERT_TRUE(thread.RemoveEvent(number));
    EXPECT_TRUE(thread.IsRunning()) << "restarted after each edit";
    EXPECT_EQ(thread.threadEnds.load(), 2) << "stopped once for each edit";
    // If edits restarted the worker through the virtual Start, the count would be 3: the caller's
    // start plus one for each of the two edits.
    EXPECT_EQ(thread.overrideStarts.load(), 1) << "only the caller's own start ran the override";
}

TEST_F(ThreadTest, TheSystemStopHandleEndsEveryWorker) {
    std::vector<std::unique_ptr<RecordingThread>> threads;
    for (int i = 0; i < 4; ++i) {
        threads.push_back(std::make_unique<RecordingThread>());
        ASSERT_TRUE(threads.back()->Start());
        ASSERT_TRUE(threads.back()->WaitStarted(5000));
    }
    // One signal must reach all four workers, so none of them may clear it; TearDown does that.
    plat::SetEvent(FakeSystemControl::Instance().StopHandle());
    for (auto& t : threads) {
        EXPECT_TRUE(t->WaitStopped(5000));
        EXPECT_EQ(t->loopExits.load(), 1);
    }
}

// Reads the worker's own CPU time from inside a handler.
class CpuReadingThread : public RecordingThread {
public:
    // Needed besides the base class's own stop: cpuMs is a member of this class and is gone before
    // the base destructor runs, while a handler could still write to it.
    ~CpuReadingThread() override { StopAndWait(); }
    static int ReadCpu(void* context, int, int) {
        timespec spent{};
        // This clock measures the calling thread, so it has to be read in a handler on the worker;
        // a call from the test would measure the wrong thread.
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &spent);
        // Whole milliseconds: 1 s and 250000000 ns give 1250.
        static_cast<CpuReadingThread*>(context)->cpuMs.store(spent.tv_sec * 1000 + spent.tv_nsec / 1000000);
        return 0;
    }
    // -1 means not read yet, so that a true reading of 0 ms also ends the wait.
    std::atomic<long> cpuMs{-1};
};

TEST_F(ThreadTest, TheTickIsRearmedSoAnIdleWorkerSleeps) {
    CpuReadingThread thread;
    const int number = thread.AddEventHandler(&thread, &CpuReadingThread::ReadCpu);
    ASSERT_TRUE(thread.Start());
    ASSERT_TRUE(thread.WaitStarted(5000));
    plat::Sleep(2300);  // two ticks
    ASSERT_TRUE(thread.IsRunning());
    ASSERT_TRUE(thread.TriggerEvent(number));
    ASSERT_TRUE(fwtest::WaitUntil([&] { return thread.cpuMs.load() >= 0; }));
    // A worker spinning since the first tick would have used about a second of CPU time by now,
    // well above the limit, while a sleeping one uses next to nothing.
    EXPECT_LT(thread.cpuMs.load(), 500) << "a tick left signalled would keep the worker spinning";
}

class StopPollingThread : public RecordingThread {
public:
    ~StopPollingThread() override { StopAndWait(); }
    // Runs on the worker itself, so it may only request the stop; waiting for the end here would
    // make the worker wait for itself.
    static int StopThenPoll(void* context, int, int) {
        auto* self = static_cast<StopPollingThread*>(context);
        self->CQuelvaThread::Stop();
        self->sawStop.store(self->IsStopRequested());
        return 0;
    }
    std::atomic<bool> sawStop{false};
};

// Asking whether a stop was requested must leave the request in place. If the question used up the
// signal, the loop would go on waiting and WaitStopped would time out.
TEST_F(ThreadTest, StopRequestSeenByAHandlerStillEndsTheLoop) {
    StopPollingThread thread;
    const int number = thread.AddEventHandler(&thread, &StopPollingThread::StopThenPoll);
    ASSERT_TRUE(thread.Start());
    ASSERT_TRUE(thread.WaitStarted(5000));
    ASSERT_TRUE(thread.TriggerEvent(number));
    ASSERT_TRUE(thread.WaitStopped(5000));
    EXPECT_TRUE(thread.sawStop.load());
}

} // namespace
