// The worker-thread base of every framework component: one thread per object waiting on the system
// stop handle, its own stop event, a one-second tick and up to 61 user events.
#pragma once
#include "framework/Quelva.h"
#include "platform/Kernel.h"

#include <atomic>

class QUELVA_EXPORT CQuelvaThread : public CQuelva {
public:
    static constexpr const char16_t* kId = u"{5039AF55-9D1D-47f0-AFA0-A62FDC4924E0}";
    static constexpr int kPlaces = 64;
    static constexpr int kFirstUserEvent = 3;
    // Returned by AddEventHandler when no event was added; marks a free number.
    static constexpr int kNoEvent = 64;
    // Relative due time of the tick timer, 100 ns units.
    static constexpr std::int64_t kTickDueTime = -10'000'000;

    // A user event's handler, run on the worker with (context, 0, 0).
    using Handler = int (*)(void* context, int, int);

    explicit CQuelvaThread(const char16_t* instanceName = nullptr);
    // The worker must have ended; derived classes stop it at the start of their own destruction
    // (StopAndWait).
    ~CQuelvaThread() override;
    CQuelvaThread(const CQuelvaThread&) = delete;
    CQuelvaThread& operator=(const CQuelvaThread&) = delete;

    virtual int Run();
    // Starts the worker unless it runs; true when a worker exists afterwards.
    virtual bool Start(int = 0, std::intptr_t = 0);
    // Asks the worker to end; does not wait for it.
    virtual void Stop();
    virtual bool WaitStarted(plat::DWORD milliseconds);
    virtual bool WaitStopped(plat::DWORD milliseconds);
    virtual bool IsRunning();
    virtual bool IsStopped();
    virtual void OnThreadEnd();
    virtual void OnLoopExit();
    // For handlers on the worker: true when the system stop handle or the own stop event is set.
    virtual bool IsStopRequested();
    virtual void OnEvent(int number);
    virtual bool RemoveEvent(int number);
    // Signals a user event; false for a number outside 3..63 or a free one. Any thread, no lock.
    virtual bool TriggerEvent(int number);
    // Stores the priority; true only when a worker exists and it was applied.
    virtual bool SetPriority(int priority);

    void Delete() override;

    // Adds a user event; returns its number 3..63, or kNoEvent when nothing was added. A running
    // worker is stopped for the edit and started again.
    int AddEventHandler(void* context, Handler function);

    // The worker's thread ID, 0 when none runs.
    plat::DWORD WorkerThreadId() const { return workerId_.load(); }

protected:
    CQuelvaThread(const char16_t* id, const VersionRecord& version, const char16_t* className,
                  const char16_t* instanceName);
    // Stops the worker and waits until it has ended (never from the worker itself).
    void StopAndWait();
    bool OnWorker() const;

private:
    struct Place {
        std::int64_t dueTime = 0;
        void* context = nullptr;
        Handler function = nullptr;
    };

    void Construct();
    bool WorkerLive();
    // Stops a running worker for a table edit; false when it did not stop in time.
    bool PauseForEdit(bool& wasRunning);
    void ResumeAfterEdit(bool wasRunning);
    int NumberAtPlace(int place) const;
    static plat::DWORD QuelvaThreadProc(void* object);

    plat::HANDLE handles_[kPlaces] = {};
    Place places_[kPlaces];
    int count_ = kFirstUserEvent;
    int placeOfNumber_[kPlaces];
    std::atomic<plat::HANDLE> eventOfNumber_[kPlaces];
    plat::HANDLE running_ = nullptr;
    plat::HANDLE stopped_ = nullptr;
    // Stands in at place 0 when no system-control service answers, so the wait table stays valid.
    plat::HANDLE noSystemStop_ = nullptr;
    plat::HANDLE worker_ = nullptr;
    std::atomic<plat::DWORD> workerId_{0};
    int priority_ = 0;
    std::atomic<bool> run_{false};
    std::atomic<bool> stopRequested_{false};
    plat::CriticalSection lock_;
};
