// Threads behind handles: the handle is signalled when the thread procedure returns; priorities
// are stored and applied as nice values where the system permits.
#include "KernelObjects.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <system_error>
#include <thread>

namespace plat {
namespace kernel {

namespace {

class ThreadObject : public Object {
public:
    ThreadObject() : Object(Kind::Thread) {}
    bool IsSignalledFor(DWORD) override { return ended; }

    bool ended = false;
    DWORD exitCode = STILL_ACTIVE;
    DWORD threadId = 0;
    int priority = THREAD_PRIORITY_NORMAL;
    std::condition_variable idKnown;
};

// Threads between their start and the return of their procedure (under the kernel lock).
std::set<ThreadObject*>& RunningThreads() {
    static auto* running = new std::set<ThreadObject*>;
    return *running;
}

std::atomic<int> g_baseNice{0};
std::once_flag g_baseNiceRead;

int NiceFor(int priority) {
    switch (priority) {
    case THREAD_PRIORITY_IDLE: return 19;
    case THREAD_PRIORITY_TIME_CRITICAL: return -20;
    default: return std::clamp(BaseNice() - 5 * priority, -20, 19);
    }
}

bool IsValidPriority(int priority) {
    return priority == THREAD_PRIORITY_IDLE || priority == THREAD_PRIORITY_TIME_CRITICAL ||
           (priority >= THREAD_PRIORITY_LOWEST && priority <= THREAD_PRIORITY_HIGHEST);
}

// Best effort: raising a priority needs a privilege the process may not have.
void ApplyNice(DWORD threadId, int priority) {
    (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(threadId), NiceFor(priority));
}

DWORD WaitForId(ThreadObject& thread) {
    std::unique_lock<std::mutex> lock(Lock());
    thread.idKnown.wait(lock, [&] { return thread.threadId != 0; });
    return thread.threadId;
}

} // namespace

int BaseNice() {
    std::call_once(g_baseNiceRead, [] {
        errno = 0;
        const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::getpid()));
        if (errno == 0) g_baseNice = nice;
    });
    return g_baseNice;
}

void SetBaseNice(int nice) {
    BaseNice();
    g_baseNice = nice;
}

void ApplyThreadPriorities() {
    std::lock_guard<std::mutex> guard(Lock());
    for (ThreadObject* thread : RunningThreads()) ApplyNice(thread->threadId, thread->priority);
}

} // namespace kernel

using namespace kernel;

DWORD GetCurrentThreadId() {
    static thread_local DWORD id = static_cast<DWORD>(::syscall(SYS_gettid));
    return id;
}

HANDLE CreateThread(ThreadProc proc, void* argument, DWORD* threadId) {
    if (!proc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto thread = std::make_shared<ThreadObject>();
    try {
        std::thread([thread, proc, argument] {
            {
                std::lock_guard<std::mutex> guard(Lock());
                thread->threadId = GetCurrentThreadId();
                RunningThreads().insert(thread.get());
                ApplyNice(thread->threadId, thread->priority);  // not the creator's inherited one
                thread->idKnown.notify_all();
            }
            const DWORD code = proc(argument);
            std::lock_guard<std::mutex> guard(Lock());
            RunningThreads().erase(thread.get());
            thread->exitCode = code;
            thread->ended = true;
            thread->WakeWaiters();
        }).detach();
    } catch (const std::system_error&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // The id is known once the thread runs: only a caller that asks for it waits until then.
    if (threadId) *threadId = WaitForId(*thread);
    return AddHandle(std::move(thread));
}

bool GetExitCodeThread(HANDLE thread, DWORD* exitCode) {
    auto object = ResolveAs<ThreadObject>(thread, Kind::Thread);
    if (!object || !exitCode) {
        SetLastError(object ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return false;
    }
    std::lock_guard<std::mutex> guard(Lock());
    *exitCode = object->ended ? object->exitCode : STILL_ACTIVE;
    return true;
}

DWORD GetThreadId(HANDLE thread) {
    auto object = ResolveAs<ThreadObject>(thread, Kind::Thread);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return WaitForId(*object);
}

bool SetThreadPriority(HANDLE thread, int priority) {
    auto object = ResolveAs<ThreadObject>(thread, Kind::Thread);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    if (!IsValidPriority(priority)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    std::lock_guard<std::mutex> guard(Lock());
    object->priority = priority;
    // The id is not reused while the thread runs; one not running yet applies its priority itself.
    if (!object->ended && object->threadId != 0) ApplyNice(object->threadId, priority);
    return true;
}

int GetThreadPriority(HANDLE thread) {
    auto object = ResolveAs<ThreadObject>(thread, Kind::Thread);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return THREAD_PRIORITY_ERROR_RETURN;
    }
    std::lock_guard<std::mutex> guard(Lock());
    return object->priority;
}

void SwitchToThread() { ::sched_yield(); }

} // namespace plat
