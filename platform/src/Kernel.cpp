// Handle table, the waits for one or many kernel objects, events and semaphores.
#include "KernelObjects.h"

#include <unordered_map>

namespace plat {
namespace kernel {

namespace {

// Maps integer handle values to shared objects and runs waits on them, with one lock guarding the
// table, the names and the objects' state. A wait resolves its handles, tries to take the signals
// at once, and otherwise links its block into each object's queue and sleeps. A signalling call
// changes the object under that lock, then takes the signal on behalf of a queued waiter before
// waking it. A named object's destructor takes the lock too, so references that may be the last
// are dropped only after unlocking.
struct State {
    std::mutex lock;
    std::unordered_map<std::uintptr_t, std::shared_ptr<Object>> handles;
    std::uintptr_t nextHandle = 0x100;
    std::unordered_map<std::u16string, Object*> names;
};

// Never destroyed: threads may still use kernel objects while the process exits.
State& TheState() {
    static State* state = new State;
    return *state;
}

// Leaves the link pointing at itself, so unlinking it again does nothing.
void Unlink(WaitLink& link) {
    link.prev->next = link.next;
    link.next->prev = link.prev;
    link.prev = link.next = &link;
}

// The list is circular with the head as sentinel: head.prev is the newest link, or the head itself
// when the queue is empty.
void Append(WaitLink& head, WaitLink& link) {
    link.prev = head.prev;
    link.next = &head;
    head.prev->next = &link;
    head.prev = &link;
}

// Under the kernel lock: takes the signal(s) the block waits for when it can be satisfied now.
bool TrySatisfy(WaitBlock& block) {
    if (!block.waitAll) {
        // Lowest index wins and only that object is consumed: with 2 and 3 signalled, the result
        // is WAIT_OBJECT_0 + 2 and 3 keeps its signal.
        for (DWORD i = 0; i < block.count; ++i) {
            if (block.objects[i]->IsSignalledFor(block.threadId)) {
                const bool abandoned = block.objects[i]->Acquire(block.threadId);
                block.result = (abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + i;
                return true;
            }
        }
        return false;
    }
    // Check everything before taking anything, so a wait for all that fails consumes no signal.
    for (DWORD i = 0; i < block.count; ++i) {
        if (!block.objects[i]->IsSignalledFor(block.threadId)) {
            // Objects up to i were probed, and a probe can leave a mutex's lock file held; later
            // ones were not touched.
            for (DWORD j = 0; j <= i; ++j) block.objects[j]->DropProbe();
            return false;
        }
    }
    block.result = WAIT_OBJECT_0;
    for (DWORD i = 0; i < block.count; ++i) {
        // Acquire stands first in the condition because it must run for every object. Only the
        // first abandoned index is kept: 1 and 3 abandoned give WAIT_ABANDONED_0 + 1.
        if (block.objects[i]->Acquire(block.threadId) && block.result == WAIT_OBJECT_0)
            block.result = WAIT_ABANDONED_0 + i;
    }
    return true;
}

// Under the kernel lock: takes the block out of every queue and wakes its thread.
void Complete(WaitBlock& block) {
    // The block lives on the waiter's stack, so no queue may still refer to it once the waiter
    // returns; the waiter cannot proceed before the caller drops the lock.
    for (DWORD i = 0; i < block.count; ++i) Unlink(block.links[i]);
    block.done = true;
    block.cv.notify_one();
}

// One such object is enough to make the whole wait poll.
bool NeedsPolling(const WaitBlock& block) {
    for (DWORD i = 0; i < block.count; ++i)
        if (block.objects[i]->NeedsPolling()) return true;
    return false;
}

// How often a waiter re-checks an object that another process may release.
constexpr auto kPollInterval = std::chrono::milliseconds(10);

class EventObject : public Object {
public:
    EventObject(bool manualReset, bool initialState)
        : Object(Kind::Event), manualReset_(manualReset), signalled_(initialState) {}
    bool IsSignalledFor(DWORD) override { return signalled_; }
    bool Acquire(DWORD) override {
        // Auto reset lets one wait through per signal; a manual-reset event stays signalled until
        // Reset.
        if (!manualReset_) signalled_ = false;
        return false;
    }
    void Set() {
        signalled_ = true;
        // For an auto-reset event a queued waiter may consume the signal here, so signalled_ can
        // be false again on return.
        WakeWaiters();
    }
    void Reset() { signalled_ = false; }

private:
    const bool manualReset_;
    bool signalled_;
};

class SemaphoreObject : public Object {
public:
    SemaphoreObject(LONG initial, LONG maximum) : Object(Kind::Semaphore), count_(initial), maximum_(maximum) {}
    bool IsSignalledFor(DWORD) override { return count_ > 0; }
    bool Acquire(DWORD) override {
        // No check for zero: callers must have seen IsSignalledFor return true under the same hold
        // of the lock.
        --count_;
        return false;
    }
    bool Release(LONG n, LONG* previous) {
        // Subtracting avoids the overflow that count_ + n could cause. With maximum 10 and count
        // 8, releasing 3 fails and changes nothing.
        if (n <= 0 || n > maximum_ - count_) return false;
        if (previous) *previous = count_;
        count_ += n;
        WakeWaiters();
        return true;
    }

private:
    LONG count_;
    const LONG maximum_;
};

} // namespace

std::mutex& Lock() { return TheState().lock; }

Object::~Object() {
    if (name.empty()) return;
    State& state = TheState();
    std::lock_guard<std::mutex> guard(state.lock);
    auto it = state.names.find(name);
    // While this object was dying, a new one may have registered under the same name; its entry
    // must stay.
    if (it != state.names.end() && it->second == this) state.names.erase(it);
}

// Each success restarts from the oldest waiter, since Complete leaves the link pointing at itself
// and following it would never reach the head. A waiter that cannot be satisfied yet, such as one
// still lacking another object, is passed over. The loop ends after a full pass without success.
void Object::WakeWaiters() {
    bool again = true;
    while (again) {
        again = false;
        for (WaitLink* link = waiters.next; link != &waiters; link = link->next) {
            if (TrySatisfy(*link->block)) {
                Complete(*link->block);
                again = true;  // the queue changed under the iteration
                break;
            }
        }
    }
}

HANDLE AddHandle(std::shared_ptr<Object> object) {
    State& state = TheState();
    std::lock_guard<std::mutex> guard(state.lock);
    std::uintptr_t value = state.nextHandle;
    // Values are not handed out again after closing, so a stale handle does not start to name a
    // newer object: 0x100, 0x104, 0x108.
    state.nextHandle += 4;
    state.handles.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<Object> Resolve(HANDLE handle) {
    State& state = TheState();
    std::lock_guard<std::mutex> guard(state.lock);
    auto it = state.handles.find(reinterpret_cast<std::uintptr_t>(handle));
    // The returned reference keeps the object alive even if another thread closes the handle right
    // afterwards.
    return it == state.handles.end() ? nullptr : it->second;
}

std::shared_ptr<Object> FindNamed(const std::u16string& name) {
    State& state = TheState();
    auto it = state.names.find(name);
    if (it == state.names.end()) return nullptr;
    return it->second->weak_from_this().lock();  // null while the object is being destroyed
}

void AddNamed(Object& object, const std::u16string& name) {
    object.name = name;
    // Assignment, not insertion: it must replace an entry left by an object that is still being
    // destroyed. The raw pointer does not keep the object alive.
    TheState().names[name] = &object;
}

void SetProcessEnded(ProcessObject& process, DWORD exitCode) {
    std::lock_guard<std::mutex> guard(Lock());
    process.exitCode = exitCode;
    process.ended = true;
    process.WakeWaiters();
}

} // namespace kernel

using namespace kernel;

namespace {

// The wait itself, under the kernel lock; held keeps the objects alive beyond it.
DWORD WaitLocked(WaitBlock& block, const HANDLE* handles, std::shared_ptr<Object>* held, DWORD milliseconds) {
    // Taken before locking, so time spent waiting for the lock counts. With INFINITE the value is
    // never used.
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    State& state = TheState();
    std::unique_lock<std::mutex> lock(state.lock);
    for (DWORD i = 0; i < block.count; ++i) {
        // Looks in the table directly because Resolve would lock the same non-recursive mutex
        // again.
        auto it = state.handles.find(reinterpret_cast<std::uintptr_t>(handles[i]));
        if (it == state.handles.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        held[i] = it->second;
        block.objects[i] = held[i].get();
        if (block.waitAll) {
            for (DWORD j = 0; j < i; ++j) {
                // Compares objects, not handles, as duplicated handles share one object. A
                // semaphore with count 1 listed twice would pass both checks and drop to -1.
                if (block.objects[j] == block.objects[i]) {
                    SetLastError(ERROR_INVALID_PARAMETER);
                    return WAIT_FAILED;
                }
            }
        }
    }
    // Tried before the timeout test, so a timeout of 0 still takes an available signal.
    if (TrySatisfy(block)) return block.result;
    if (milliseconds == 0) return WAIT_TIMEOUT;

    // Queued under the same hold of the lock as the failed attempt, so no signal can slip in
    // between.
    for (DWORD i = 0; i < block.count; ++i) {
        block.links[i].block = &block;
        Append(block.objects[i]->waiters, block.links[i]);
    }
    while (!block.done) {
        const bool poll = NeedsPolling(block);
        if (milliseconds == INFINITE && !poll) {
            block.cv.wait(lock);
        } else {
            auto until = deadline;
            // With 25 ms left, a polling wait sleeps about 10, 10 and 5 ms.
            if (poll) until = milliseconds == INFINITE ? Clock::now() + kPollInterval
                                                      : std::min(deadline, Clock::now() + kPollInterval);
            block.cv.wait_until(lock, until);
        }
        // The signalling thread has already taken the signal and set the result; another attempt
        // would consume a second one.
        if (block.done) break;
        // Also serves as a last attempt before a timeout is reported.
        if (TrySatisfy(block)) {
            Complete(block);
            break;
        }
        if (milliseconds != INFINITE && Clock::now() >= deadline) {
            for (DWORD i = 0; i < block.count; ++i) Unlink(block.links[i]);
            return WAIT_TIMEOUT;
        }
    }
    return block.result;
}

} // namespace

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, bool waitAll, DWORD milliseconds) {
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    std::shared_ptr<Object> held[MAXIMUM_WAIT_OBJECTS];  // released after the lock
    WaitBlock block;
    block.count = count;
    block.waitAll = waitAll;
    block.threadId = GetCurrentThreadId();
    const DWORD result = WaitLocked(block, handles, held, milliseconds);
    const bool abandoned = result >= WAIT_ABANDONED_0 && result < WAIT_ABANDONED_0 + count;
    if (result < WAIT_OBJECT_0 + count || abandoned) {
        const DWORD place = result - (abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0);
        for (DWORD i = 0; i < count; ++i) {
            // Runs after the kernel lock is released because NoteOwnership takes it. A wait for
            // all took every mutex, a wait for any just the one at place.
            if (block.objects[i]->kind() == Kind::Mutex && (waitAll || i == place)) NoteOwnership(*block.objects[i]);
        }
    }
    return result;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    return WaitForMultipleObjects(1, &handle, false, milliseconds);
}

bool CloseHandle(HANDLE handle) {
    std::shared_ptr<Object> object;  // released after the lock
    State& state = TheState();
    std::lock_guard<std::mutex> guard(state.lock);
    auto it = state.handles.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == state.handles.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    // Moved out first, so that erasing the entry cannot destroy the object under the lock.
    object = std::move(it->second);
    state.handles.erase(it);
    return true;
}

HANDLE DuplicateHandle(HANDLE handle) {
    auto object = Resolve(handle);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return AddHandle(std::move(object));
}

HANDLE CreateEvent(bool manualReset, bool initialState, const char16_t* name) {
    // When the name already exists, the lambda is not run and both flags are ignored.
    return CreateNamed(name, Kind::Event,
                       [&] { return std::make_shared<EventObject>(manualReset, initialState); });
}

HANDLE OpenEvent(const char16_t* name) {
    std::shared_ptr<Object> object;  // released after the lock
    {
        std::lock_guard<std::mutex> guard(Lock());
        if (name && *name) object = FindNamed(name);
        // A name held by another kind is reported as not found, whereas CreateNamed fails with
        // ERROR_INVALID_HANDLE.
        if (!object || object->kind() != Kind::Event) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return nullptr;
        }
    }
    return AddHandle(std::move(object));
}

namespace {

// T must be the class that belongs to kind, as ResolveAs casts on the kind alone. fn runs under
// the kernel lock, so it must not call anything that locks it again.
template <typename T, typename Fn>
bool WithObject(HANDLE handle, Kind kind, Fn fn) {
    auto object = ResolveAs<T>(handle, kind);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    std::lock_guard<std::mutex> guard(Lock());
    return fn(*object);
}

} // namespace

bool SetEvent(HANDLE event) {
    return WithObject<EventObject>(event, Kind::Event, [](EventObject& e) {
        e.Set();
        return true;
    });
}

bool ResetEvent(HANDLE event) {
    return WithObject<EventObject>(event, Kind::Event, [](EventObject& e) {
        e.Reset();
        return true;
    });
}

HANDLE CreateSemaphore(LONG initialCount, LONG maximumCount) {
    // Establishes 0 <= count <= maximum, which the subtraction in Release relies on.
    if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return AddHandle(std::make_shared<SemaphoreObject>(initialCount, maximumCount));
}

bool ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LONG* previousCount) {
    return WithObject<SemaphoreObject>(semaphore, Kind::Semaphore, [&](SemaphoreObject& s) {
        if (s.Release(releaseCount, previousCount)) return true;
        // Release returns false for both failures, so the count is tested again to tell them
        // apart; previousCount stays unwritten.
        SetLastError(releaseCount <= 0 ? ERROR_INVALID_PARAMETER : ERROR_TOO_MANY_POSTS);
        return false;
    });
}

} // namespace plat
