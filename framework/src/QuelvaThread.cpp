// The component thread: handle table, wait loop, user events and the worker's start and stop.
#include "framework/QuelvaThread.h"

#include "framework/SystemControlAccessor.h"
#include "platform/Time.h"

using namespace plat;

namespace {
// Limit in milliseconds for each wait around a table edit: 10 seconds for the worker to stop, and
// 10 for it to start again.
constexpr DWORD kEditWaitMs = 10000;
constexpr DWORD kWaitFailureSleepMs = 50;
constexpr DWORD kStopPollMs = 10;
} // namespace

CQuelvaThread::CQuelvaThread(const char16_t* instanceName)
    : CQuelva(kId, VersionRecord::Of(1, 0, 0, 24, 3, 2006), u"QuelvaThread", instanceName) {
    Construct();
}

CQuelvaThread::CQuelvaThread(const char16_t* id, const VersionRecord& version, const char16_t* className,
                             const char16_t* instanceName)
    : CQuelva(id, version, className, instanceName) {
    Construct();
}

// Lays out the wait table: place 0 is the system stop, filled in by Run, place 1 this thread's own
// stop, place 2 the timer, and user events start at kFirstUserEvent. Callers hold event numbers,
// which placeOfNumber_ maps to places, so a place can move while its number stays valid.
void CQuelvaThread::Construct() {
    for (int i = 0; i < kPlaces; ++i) {
        placeOfNumber_[i] = kNoEvent;
        eventOfNumber_[i].store(nullptr);
    }
    count_ = kFirstUserEvent;
    handles_[1] = CreateEvent(false, false);
    handles_[2] = CreateWaitableTimer(true);
    places_[2].dueTime = kTickDueTime;
    SetWaitableTimer(handles_[2], kTickDueTime, 0);
    running_ = CreateEvent(true, false);
    // Starts signalled, so waiting for the stop of a thread that was never started succeeds at
    // once.
    stopped_ = CreateEvent(true, true);
    noSystemStop_ = CreateEvent(true, false);
}

CQuelvaThread::~CQuelvaThread() {
    StopAndWait();
    CancelWaitableTimer(handles_[2]);
    // Place 0 is left out: it holds either a handle obtained from the system control or
    // noSystemStop_, which is closed separately below.
    for (int p = 1; p < count_; ++p)
        CloseHandle(handles_[p]);
    CloseHandle(running_);
    CloseHandle(stopped_);
    CloseHandle(noSystemStop_);
    if (worker_)
        CloseHandle(worker_);
}

void CQuelvaThread::Delete() { delete this; }

bool CQuelvaThread::OnWorker() const {
    const DWORD id = workerId_.load();
    return id != 0 && id == GetCurrentThreadId();
}

// Waits for the thread handle rather than the stopped event, because the worker still has to
// return after setting that event. Derived destructors call this first, while the members and
// overrides their handlers use still exist. On the worker itself the wait is skipped, as it could
// not end.
void CQuelvaThread::StopAndWait() {
    CQuelvaThread::Stop();
    // No lock: a handler on the worker may be waiting for it.
    if (worker_ && !OnWorker())
        WaitForSingleObject(worker_, INFINITE);
}

DWORD CQuelvaThread::QuelvaThreadProc(void* object) {
    auto* self = static_cast<CQuelvaThread*>(object);
    // Published before Run, so that OnWorker already answers correctly inside the handlers.
    self->workerId_.store(GetCurrentThreadId());
    ResetEvent(self->stopped_);
    SetEvent(self->running_);
    self->Run();
    self->OnThreadEnd();
    self->workerId_.store(0);
    ResetEvent(self->running_);
    // The last access to the object: WorkerLive takes this event as the sign that the worker is
    // done.
    SetEvent(self->stopped_);
    return 0;
}

int CQuelvaThread::Run() {
    // A Stop that came just before this store is not lost: its signal on place 1 stays pending and
    // ends the first wait.
    run_.store(true);
    const DWORD threadId = GetCurrentThreadId();
    QelSystemControl* control = GetSystemControl(true);
    HANDLE systemStop = control ? control->RegisterThread(threadId) : nullptr;
    // The wait needs a valid handle in place 0 even when no system stop is available.
    handles_[0] = systemStop ? systemStop : noSystemStop_;

    for (;;) {
        if (!run_.load())
            break;
        // With several handles signalled, the lowest index is returned, so both stops go before
        // the timer and the timer before user events. The first count_ places must hold valid
        // handles.
        const DWORD result = WaitForMultipleObjects(static_cast<DWORD>(count_), handles_, false, INFINITE);
        if (result == WAIT_FAILED) {
            GetLastError();
            // Keeps a wait that fails repeatedly from spinning at full speed.
            Sleep(kWaitFailureSleepMs);
            continue;
        }
        if (result == WAIT_OBJECT_0 || result == WAIT_OBJECT_0 + 1 || !run_.load()) {
            OnLoopExit();
            break;
        }
        if (result == WAIT_OBJECT_0 + 2) {
            // Setting the timer again also clears its signal. It is manual-reset with no period,
            // so without this it would stay signalled and keep user events from being reached.
            SetWaitableTimer(handles_[2], places_[2].dueTime, 0);
            continue;
        }
        const int place = static_cast<int>(result - WAIT_OBJECT_0);
        if (place >= kFirstUserEvent && place < count_) {
            const Place& slot = places_[place];
            if (slot.function)
                slot.function(slot.context, 0, 0);
            // OnEvent gets the stable number, not the place, which a removal may shift.
            OnEvent(NumberAtPlace(place));
        }
    }

    if (control)
        control->UnregisterThread(threadId);
    return 0;
}

bool CQuelvaThread::WorkerLive() {
    // The stopped event is reset before a worker is created and set as its last step.
    return worker_ && WaitForSingleObject(stopped_, 0) != WAIT_OBJECT_0;
}

// Both arguments go unused; the priority applied is the one stored by SetPriority. A worker that
// is still live counts as success.
bool CQuelvaThread::Start(int, std::intptr_t) {
    CriticalSectionLock guard(lock_);
    if (WorkerLive())
        return true;
    if (worker_) {
        // The previous worker has set its stopped event and is returning; let it finish.
        WaitForSingleObject(worker_, INFINITE);
        CloseHandle(worker_);
        worker_ = nullptr;
    }
    // Clears a stop signal that no worker consumed; otherwise the new worker would leave at its
    // first wait.
    ResetEvent(handles_[1]);
    stopRequested_.store(false);
    // Done before the thread is created, so WorkerLive is true at once and a second Start does not
    // create another worker.
    ResetEvent(stopped_);
    worker_ = CreateThread(&CQuelvaThread::QuelvaThreadProc, this);
    if (!worker_) {
        SetEvent(stopped_);
        return false;
    }
    SetThreadPriority(worker_, priority_);
    return true;
}

// Requests the stop and waits briefly at most, so the worker may still be running on return. Code
// that needs it gone uses StopAndWait or a longer WaitStopped.
void CQuelvaThread::Stop() {
    run_.store(false);
    stopRequested_.store(true);
    SetEvent(handles_[1]);
    SwitchToThread();
    WaitStopped(0);
}

bool CQuelvaThread::WaitStarted(DWORD milliseconds) {
    // Waiting on the auto-reset stop event here would take a pending stop away from the worker;
    // with a stop pending, report the present state instead.
    if (stopRequested_.load())
        milliseconds = 0;
    return WaitForSingleObject(running_, milliseconds) == WAIT_OBJECT_0;
}

// The worker resets running_ shortly before it sets stopped_. To bridge that gap, a wait under 100
// ms is raised to 100 once running_ is clear: 0 becomes 100, while 5000 stays.
bool CQuelvaThread::WaitStopped(DWORD milliseconds) {
    if (!IsRunning() && milliseconds < 100)
        milliseconds = 100;
    return WaitForSingleObject(stopped_, milliseconds) == WAIT_OBJECT_0;
}

bool CQuelvaThread::IsRunning() { return WaitStarted(0); }

bool CQuelvaThread::IsStopped() { return WaitStopped(0); }

void CQuelvaThread::OnThreadEnd() {}

void CQuelvaThread::OnLoopExit() {}

// With nothing signalled, a call takes about 20 ms, 10 for each stop handle.
bool CQuelvaThread::IsStopRequested() {
    if (handles_[0] && WaitForSingleObject(handles_[0], kStopPollMs) == WAIT_OBJECT_0)
        return true;
    if (WaitForSingleObject(handles_[1], kStopPollMs) == WAIT_OBJECT_0) {
        // The poll took the auto-reset signal; give it back so the wait loop still ends.
        SetEvent(handles_[1]);
        return true;
    }
    return false;
}

void CQuelvaThread::OnEvent(int) {}

int CQuelvaThread::NumberAtPlace(int place) const {
    for (int n = kFirstUserEvent; n < kPlaces; ++n)
        if (placeOfNumber_[n] == place)
            return n;
    return kNoEvent;
}

// True means that no worker is using the wait table, so it may be edited. The caller holds lock_,
// which keeps another thread from starting a worker meanwhile.
bool CQuelvaThread::PauseForEdit(bool& wasRunning) {
    wasRunning = WorkerLive();
    if (!wasRunning)
        return true;
    if (OnWorker())
        return false;  // the worker cannot wait for its own end
    // The thread's own stop: a conduit's Stop would also drop its downstreams.
    CQuelvaThread::Stop();
    if (!WaitStopped(kEditWaitMs))
        return false;
    return true;
}

void CQuelvaThread::ResumeAfterEdit(bool wasRunning) {
    if (!wasRunning)
        return;
    // The thread's own start: an override's start-up work (an event interface registering its
    // dispatch event) already ran for this worker.
    CQuelvaThread::Start();
    WaitStarted(kEditWaitMs);
}

// Stops a live worker, fills a free number and a free place, and starts the worker again. kNoEvent
// comes back when called on the worker, when the table is full, or when the stop or the event
// creation fails.
int CQuelvaThread::AddEventHandler(void* context, Handler function) {
    CriticalSectionLock guard(lock_);
    bool wasRunning = false;
    if (!PauseForEdit(wasRunning))
        return kNoEvent;

    int number = kNoEvent;
    for (int n = kFirstUserEvent; n < kPlaces && number == kNoEvent; ++n)
        if (placeOfNumber_[n] == kNoEvent)
            number = n;
    int place = kNoEvent;
    for (int p = kFirstUserEvent; p < kPlaces && place == kNoEvent; ++p)
        if (handles_[p] == nullptr)
            place = p;

    int added = kNoEvent;
    if (number != kNoEvent && place != kNoEvent) {
        HANDLE event = CreateEvent(false, false);
        if (event) {
            handles_[place] = event;
            places_[place] = Place{0, context, function};
            placeOfNumber_[number] = place;
            eventOfNumber_[number].store(event);
            ++count_;
            added = number;
        }
    }
    ResumeAfterEdit(wasRunning);
    return added;
}

// Like adding, this pauses a live worker and therefore returns false when called from one of its
// handlers.
bool CQuelvaThread::RemoveEvent(int number) {
    if (number < kFirstUserEvent || number >= kPlaces)
        return false;
    CriticalSectionLock guard(lock_);
    if (placeOfNumber_[number] == kNoEvent)
        return false;
    bool wasRunning = false;
    if (!PauseForEdit(wasRunning))
        return false;

    bool removed = false;
    HANDLE event = handles_[placeOfNumber_[number]];
    int found = kNoEvent;
    for (int p = kFirstUserEvent; p < kPlaces && found == kNoEvent; ++p)
        if (handles_[p] == event)
            found = p;
    if (found != kNoEvent) {
        int p = found;
        // Closes the gap so that the used places stay contiguous for the wait. If the first of
        // three user events goes, the other two move down one place and their numbers are remapped
        // below.
        while (p + 1 < kPlaces && handles_[p + 1] != nullptr) {
            handles_[p] = handles_[p + 1];
            places_[p] = places_[p + 1];
            ++p;
        }
        handles_[p] = nullptr;
        places_[p] = Place{};
        for (int n = kFirstUserEvent; n < kPlaces; ++n)
            if (placeOfNumber_[n] != kNoEvent && placeOfNumber_[n] > found)
                --placeOfNumber_[n];
        placeOfNumber_[number] = kNoEvent;
        eventOfNumber_[number].store(nullptr);
        CloseHandle(event);
        --count_;
        removed = true;
    }
    ResumeAfterEdit(wasRunning);
    return removed;
}

// Takes no lock, so a handler can trigger events while another thread holds lock_ and waits for
// the worker to stop. Triggers that arrive before the worker wakes merge into one.
bool CQuelvaThread::TriggerEvent(int number) {
    if (number < kFirstUserEvent || number >= kPlaces)
        return false;
    HANDLE event = eventOfNumber_[number].load();
    return event != nullptr && SetEvent(event);
}

// The priority is stored even when false is returned for lack of a worker, and the next Start
// applies it.
bool CQuelvaThread::SetPriority(int priority) {
    CriticalSectionLock guard(lock_);
    priority_ = priority;
    return worker_ != nullptr && SetThreadPriority(worker_, priority);
}
