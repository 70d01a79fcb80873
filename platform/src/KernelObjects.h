// Internal model of the kernel objects behind HANDLE: one process-wide kernel lock guards every
// object's state; a waiter sleeps on its own condition variable until a signalling call hands it
// an object (first come, first served), so an auto-reset object is consumed exactly once.
#pragma once
#include "platform/Kernel.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace plat::kernel {

using Clock = std::chrono::steady_clock;

enum class Kind { Event, Timer, Semaphore, Thread, Process, Mutex };

struct WaitBlock;

// One place of a waiter in an object's queue (intrusive, so a wait allocates nothing).
struct WaitLink {
    WaitLink* prev = this;
    WaitLink* next = this;
    WaitBlock* block = nullptr;
};

class Object : public std::enable_shared_from_this<Object> {
public:
    explicit Object(Kind kind) : kind_(kind) {}
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    Kind kind() const { return kind_; }

    // All of the following run under the kernel lock.
    // Whether a wait by that thread would be satisfied now.
    virtual bool IsSignalledFor(DWORD threadId) = 0;
    // Takes the signal for that thread (auto reset, semaphore count, mutex ownership); true when
    // what it takes is a mutex whose previous owner ended without releasing it.
    virtual bool Acquire(DWORD threadId) {
        (void)threadId;
        return false;
    }
    // Undoes what a failed IsSignalledFor probe may have reserved (a lock file).
    virtual void DropProbe() {}
    // True when the signal can appear without a call of this process (a lock file held by
    // another process); waiters on it re-check now and then.
    virtual bool NeedsPolling() const { return false; }

    // Hands the object to queued waiters while it stays signalled for them.
    void WakeWaiters();

    WaitLink waiters;        // queue head, oldest first
    std::u16string name;     // empty when unnamed

private:
    Kind kind_;
};

struct WaitBlock {
    std::condition_variable cv;
    DWORD count = 0;
    bool waitAll = false;
    DWORD threadId = 0;
    bool done = false;
    DWORD result = WAIT_TIMEOUT;
    Object* objects[MAXIMUM_WAIT_OBJECTS] = {};
    WaitLink links[MAXIMUM_WAIT_OBJECTS];
};

// The kernel lock. Never destroy an object (drop its last shared_ptr) while holding it.
std::mutex& Lock();

// Handle table; these take the kernel lock themselves.
HANDLE AddHandle(std::shared_ptr<Object> object);
std::shared_ptr<Object> Resolve(HANDLE handle);                 // null for unknown handles
template <typename T>
std::shared_ptr<T> ResolveAs(HANDLE handle, Kind kind) {
    auto object = Resolve(handle);
    if (!object || object->kind() != kind) return nullptr;
    return std::static_pointer_cast<T>(std::move(object));
}

// Named objects share one namespace. Under the kernel lock: the live object of that name, or null.
std::shared_ptr<Object> FindNamed(const std::u16string& name);
void AddNamed(Object& object, const std::u16string& name);

// Creates a handle for a named object: opens the existing one (ERROR_ALREADY_EXISTS) when the
// name is taken by the same kind, fails with ERROR_INVALID_HANDLE when by another kind.
// make() runs under the kernel lock.
template <typename Make>
HANDLE CreateNamed(const char16_t* name, Kind kind, Make make) {
    std::shared_ptr<Object> object;  // released after the lock
    bool existed = false;
    {
        std::lock_guard<std::mutex> guard(Lock());
        if (name && *name) {
            object = FindNamed(name);
            if (object && object->kind() != kind) {
                SetLastError(ERROR_INVALID_HANDLE);
                return nullptr;
            }
            existed = object != nullptr;
        }
        if (!object) {
            object = make();
            if (name && *name) AddNamed(*object, name);
        }
    }
    HANDLE handle = AddHandle(std::move(object));
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

// Remembers that the calling thread owns this mutex, so that the mutex is abandoned (and the
// next waiter told WAIT_ABANDONED) when the thread ends without releasing it. Takes the kernel
// lock; the caller holds a reference to the mutex.
void NoteOwnership(Object& mutex);

// Nice value of the process priority class, the base of every thread priority.
int BaseNice();
void SetBaseNice(int nice);
// Re-applies the stored priorities of the running threads after the base changed.
void ApplyThreadPriorities();

// Process objects are made by the process starter and signalled by its watcher.
class ProcessObject : public Object {
public:
    explicit ProcessObject(DWORD pid) : Object(Kind::Process), pid(pid) {}
    bool IsSignalledFor(DWORD) override { return ended; }

    const DWORD pid;
    bool ended = false;
    DWORD exitCode = STILL_ACTIVE;
};

// Marks the process ended with its code and wakes its waiters (takes the kernel lock).
void SetProcessEnded(ProcessObject& process, DWORD exitCode);

} // namespace plat::kernel
