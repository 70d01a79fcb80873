// A thread is handed back before it runs: what is asked of it meanwhile (its id, its priority)
// holds once it does.
#include "platform/Kernel.h"
#include "PlatformTestSupport.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace plat {
namespace {

using plat::testing::Owned;

struct Probe {
    HANDLE go = nullptr;
    DWORD seenId = 0;
    int nice = 0;
};

int OwnNice() { return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid))); }

// Waits for its go, then notes its id and the nice value it runs at.
DWORD NoteIdAndNice(void* argument) {
    auto* probe = static_cast<Probe*>(argument);
    WaitForSingleObject(probe->go, 10000);
    probe->seenId = GetCurrentThreadId();
    probe->nice = OwnNice();
    return 0;
}

// The nice value a thread runs at when its priority is set after it is surely running.
int NiceOfARunningThread(int priority) {
    Owned go(CreateEvent(true, false));
    Probe probe{go.get()};
    Owned thread(CreateThread(NoteIdAndNice, &probe));
    EXPECT_NE(GetThreadId(thread.get()), 0u);  // known only once it runs
    EXPECT_TRUE(SetThreadPriority(thread.get(), priority));
    SetEvent(go.get());
    EXPECT_EQ(WaitForSingleObject(thread.get(), 10000), WAIT_OBJECT_0);
    return probe.nice;
}

TEST(ThreadStart, IdAndPriorityAskedBeforeTheThreadRunsHoldOnceItDoes) {
    const int lowest = NiceOfARunningThread(THREAD_PRIORITY_LOWEST);
    EXPECT_NE(lowest, NiceOfARunningThread(THREAD_PRIORITY_NORMAL)) << "the system ignores nice values";
    const int mine = OwnNice();
    // Asked at once, most of the time before the new thread has run a line.
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        Owned go(CreateEvent(true, false));
        Probe probe{go.get()};
        Owned thread(CreateThread(NoteIdAndNice, &probe));
        ASSERT_NE(thread.get(), nullptr);
        EXPECT_TRUE(SetThreadPriority(thread.get(), THREAD_PRIORITY_LOWEST));
        EXPECT_EQ(GetThreadPriority(thread.get()), THREAD_PRIORITY_LOWEST);
        const DWORD id = GetThreadId(thread.get());
        SetEvent(go.get());
        ASSERT_EQ(WaitForSingleObject(thread.get(), 10000), WAIT_OBJECT_0);
        EXPECT_NE(id, 0u);
        EXPECT_EQ(probe.seenId, id);
        EXPECT_EQ(probe.nice, lowest);
        EXPECT_EQ(OwnNice(), mine) << "the priority went to the thread that asked";
    }
}

} // namespace
} // namespace plat
