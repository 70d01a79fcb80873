// Kernel objects: events, waitable timers, the wait for up to 64 handles, threads,
// critical sections and interlocked operations. Handles are shared by every module of the
// process (the platform is one shared library).
#pragma once
#include "platform/Types.h"
#include <atomic>
#include <mutex>

namespace plat {

struct KernelObject;
using HANDLE = KernelObject*;

constexpr DWORD INFINITE = 0xFFFFFFFFu;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_ABANDONED_0 = 0x80;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;
constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;
constexpr DWORD STILL_ACTIVE = 259;

// Events. A named event is shared within the process: creating an existing name opens it
// (GetLastError() == ERROR_ALREADY_EXISTS).
PLAT_API HANDLE CreateEvent(bool manualReset, bool initialState, const char16_t* name = nullptr);
PLAT_API HANDLE OpenEvent(const char16_t* name);  // null when no such event exists
PLAT_API bool SetEvent(HANDLE event);
PLAT_API bool ResetEvent(HANDLE event);

// Waitable timers. dueTime in 100 ns units: negative is relative to now, positive an absolute
// FILETIME. periodMs 0 fires once. A manual-reset timer stays signalled until set again.
PLAT_API HANDLE CreateWaitableTimer(bool manualReset, const char16_t* name = nullptr);
PLAT_API bool SetWaitableTimer(HANDLE timer, std::int64_t dueTime, LONG periodMs);
PLAT_API bool CancelWaitableTimer(HANDLE timer);

// Semaphores, for completeness of the wait.
PLAT_API HANDLE CreateSemaphore(LONG initialCount, LONG maximumCount);
PLAT_API bool ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LONG* previousCount = nullptr);

// Waits. Any-of wait: the lowest signalled index wins; an auto-reset object is consumed by
// the waiter that it releases, exactly once; waiters are served in the order they came.
// Wait for all: returns when every object is signalled at the same moment and takes them all
// at once (the same object twice is refused). Returns WAIT_OBJECT_0 + i, WAIT_ABANDONED_0 + i
// (a mutex whose owner thread ended without releasing it, now owned by the caller),
// WAIT_TIMEOUT or WAIT_FAILED (bad or closed handle, count 0 or above 64; GetLastError tells why).
// A timer wakes its waiters at its due time; only a named mutex held by another process is
// re-checked every few milliseconds.
PLAT_API DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
PLAT_API DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, bool waitAll, DWORD milliseconds);

// Drops this reference; the object lives on while a waiter or another reference holds it.
PLAT_API bool CloseHandle(HANDLE handle);
// A second reference to the same object.
PLAT_API HANDLE DuplicateHandle(HANDLE handle);

// Threads. The thread handle is signalled when the thread ends.
using ThreadProc = DWORD (*)(void* argument);
PLAT_API HANDLE CreateThread(ThreadProc proc, void* argument, DWORD* threadId = nullptr);
PLAT_API DWORD GetCurrentThreadId();
PLAT_API bool GetExitCodeThread(HANDLE thread, DWORD* exitCode);  // STILL_ACTIVE while running
PLAT_API DWORD GetThreadId(HANDLE thread);
constexpr int THREAD_PRIORITY_IDLE = -15;
constexpr int THREAD_PRIORITY_LOWEST = -2;
constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
constexpr int THREAD_PRIORITY_HIGHEST = 2;
constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;
constexpr int THREAD_PRIORITY_ERROR_RETURN = 0x7FFFFFFF;  // GetThreadPriority of a bad handle
// Best effort: the value is stored and read back; the scheduler is asked where allowed.
PLAT_API bool SetThreadPriority(HANDLE thread, int priority);
PLAT_API int GetThreadPriority(HANDLE thread);
PLAT_API void SwitchToThread();

// Recursive critical section.
class PLAT_API CriticalSection {
public:
    void Enter() { m_.lock(); }
    bool TryEnter() { return m_.try_lock(); }
    void Leave() { m_.unlock(); }
    // BasicLockable, so std::lock_guard and std::unique_lock work.
    void lock() { m_.lock(); }
    bool try_lock() { return m_.try_lock(); }
    void unlock() { m_.unlock(); }

private:
    std::recursive_mutex m_;
};

class CriticalSectionLock {
public:
    explicit CriticalSectionLock(CriticalSection& cs) : cs_(cs) { cs_.Enter(); }
    ~CriticalSectionLock() { cs_.Leave(); }
    CriticalSectionLock(const CriticalSectionLock&) = delete;
    CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

private:
    CriticalSection& cs_;
};

// Interlocked operations on plain variables (sequentially consistent).
inline LONG InterlockedExchange(LONG volatile* target, LONG value) {
    return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedIncrement(LONG volatile* target) { return __atomic_add_fetch(target, 1, __ATOMIC_SEQ_CST); }
inline LONG InterlockedDecrement(LONG volatile* target) { return __atomic_sub_fetch(target, 1, __ATOMIC_SEQ_CST); }
inline LONG InterlockedCompareExchange(LONG volatile* target, LONG exchange, LONG comparand) {
    __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}
template <typename T>
T* InterlockedExchangePointer(T* volatile* target, T* value) {
    return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
template <typename T>
T* InterlockedCompareExchangePointer(T* volatile* target, T* exchange, T* comparand) {
    __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}

// Mutexes: owned by a thread, recursive. Unnamed: in this process only. Named, across
// processes, for single-instance guards: a lock file in the per-user runtime folder
// ($XDG_RUNTIME_DIR/quelva, else /tmp/quelva-<uid>; refused with ERROR_ACCESS_DENIED when that
// folder is not private to the user), released when its holder ends. Any name is allowed; it is
// encoded into the file name so that it cannot leave the folder. When the name is open in this
// process or held by another process, the handle is still returned (without ownership) and
// GetLastError() == ERROR_ALREADY_EXISTS. ReleaseMutex by a thread that does not own it fails
// with ERROR_NOT_OWNER.
PLAT_API HANDLE CreateMutex(bool initialOwner, const char16_t* name);
PLAT_API bool ReleaseMutex(HANDLE mutex);

} // namespace plat
