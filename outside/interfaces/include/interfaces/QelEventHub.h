// The measuring system's event hub: handlers subscribe by event class ID; posted events are
// delivered on the hub's own thread, in posting order.
#pragma once
#include "framework/QelObject.h"

inline constexpr const char16_t* kQelEventHubId = u"{C0AA9426-4AA9-42b9-9993-C34712DB44E3}";

// A handler: the owner given at subscription and the event object (valid during the call; add a
// reference to keep it).
using QelEventCallback = void (*)(void* owner, QelObject* event);

class QelEventHub : public QelObject {
public:
    // One subscription per (event ID, owner, callback); subscribing again changes nothing. The
    // flag is kept but does not change delivery (every delivery runs on the hub's thread).
    virtual plat::HRESULT Subscribe(const char16_t* eventId, void* owner, QelEventCallback callback,
                                    int flag) = 0;
    // After either returns, no callback of that owner (for that event) runs or starts — also when
    // called from inside a callback, where the running callback is the caller itself. From another
    // thread the call waits for a running callback of the owner: hold no lock that it takes.
    virtual plat::HRESULT Unsubscribe(const char16_t* eventId, void* owner) = 0;
    virtual plat::HRESULT UnsubscribeAll(void* owner) = 0;
    // Queues the event (a reference is added and dropped after delivery); its GetID() is the
    // event ID. The two values are accepted and not used.
    virtual plat::HRESULT Post(QelObject* event, int flag = 1, int reserved = 0) = 0;
    // Posts a new event object of that class ID without values.
    virtual plat::HRESULT RaiseEvent(const char16_t* eventId, int flag = 1) = 0;
    // Kept for the system's message-box requests; null clears it.
    virtual plat::HRESULT SetMainWindow(void* window) = 0;
    virtual void* GetMainWindow() = 0;
    // Waits until every event posted before the call has been delivered (S_OK); E_ABORT when the
    // time-out passed first, E_UNEXPECTED when called from inside a callback.
    virtual plat::HRESULT Flush(plat::DWORD timeoutMs) = 0;

protected:
    ~QelEventHub() = default;
};
