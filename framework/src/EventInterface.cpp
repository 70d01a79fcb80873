// The event interface: queue, subscribers and the dispatch on its worker.
#include "framework/EventInterface.h"

#include "framework/QuelvaComponent.h"

#include <algorithm>

// Decouples posting from delivery. Post appends an item under queueLock_ and triggers the dispatch
// event; the worker then runs DispatchQueue, which hands the front item to the subscribers in turn
// and pops it. Subscribers are guarded by a separate lock that is held during delivery, so posting
// does not wait for a slow subscriber. Start has to register the dispatch event before a post can
// wake the worker.
CEventInterface::CEventInterface(const char16_t* instanceName)
    : CQuelvaThread(kId, VersionRecord::Of(1, 0, 0, 28, 3, 2006), u"CEventInterface", instanceName) {}

CEventInterface::CEventInterface(const char16_t* id, const VersionRecord& version, const char16_t* className,
                                 const char16_t* instanceName)
    : CQuelvaThread(id, version, className, instanceName) {}

// The worker uses the queue and the subscriber list, so it must end before they are destroyed.
CEventInterface::~CEventInterface() { StopAndWait(); }

void CEventInterface::Delete() { delete this; }

plat::HRESULT CEventInterface::Initialize(std::intptr_t text) {
    SetName(reinterpret_cast<const char16_t*>(text));
    return plat::S_OK;
}

bool CEventInterface::Start(int priority, std::intptr_t reserved) {
    // One dispatch event serves every start: registering one per start would use up the
    // thread's user events after a few dozen restarts.
    if (dispatchEvent_.load() == 0) {
        // User events are numbered from 3, which leaves 0 free to mean "not registered yet". After
        // kNoEvent the field stays 0 and the next Start tries again.
        const int number = AddEventHandler(this, &CEventInterface::DispatchEventHandler);
        if (number != kNoEvent)
            dispatchEvent_.store(number);
    }
    return CQuelvaThread::Start(priority, reserved);
}

int CEventInterface::DispatchEventHandler(void* context, int a, int b) {
    return static_cast<CEventInterface*>(context)->DispatchQueue(a, b);
}

int CEventInterface::OnItem(int, int) { return 0; }

bool CEventInterface::Post(void* item, std::int32_t size) {
    // The item goes in before the trigger; the other way round, the worker could wake, find
    // nothing and leave the item waiting for a later post.
    QueueOperation(kPush, reinterpret_cast<std::intptr_t>(item), size);
    return TriggerEvent(dispatchEvent_.load());
}

bool CEventInterface::PostSelfTo(CEventInterface* target) { return target && target->Post(this, 0); }

// Takes no lock itself: the caller must hold subscriberLock_.
bool CEventInterface::IsSubscribed(const HandlerRecord& handler) const {
    return std::any_of(subscribers_.begin(), subscribers_.end(),
                       [&](const HandlerRecord& s) { return s.IsSame(handler); });
}

bool CEventInterface::Subscribe(HandlerRecord handler) {
    if (!handler.IsValid())
        return false;
    plat::CriticalSectionLock guard(subscriberLock_);
    if (IsSubscribed(handler))
        return false;
    subscribers_.push_back(handler);
    return true;
}

bool CEventInterface::Unsubscribe(HandlerRecord handler) {
    // DispatchQueue holds this lock while it calls subscribers, so another thread waits here until
    // the current item's pass is over.
    plat::CriticalSectionLock guard(subscriberLock_);
    auto it = std::find_if(subscribers_.begin(), subscribers_.end(),
                           [&](const HandlerRecord& s) { return s.IsSame(handler); });
    if (it == subscribers_.end())
        return false;
    subscribers_.erase(it);
    return true;
}

bool CEventInterface::Connect(CQuelvaComponent* component) {
    if (!component)
        return false;
    const char16_t* name = GetName();
    // The instance name wins over the ID. If the component has no valid handler for it, an empty
    // record comes back and Subscribe refuses it.
    CQuelvaID id(name[0] != 0 ? name : IdText(), VersionRecord{});
    return Subscribe(component->GetInterfaceHandler(id));
}

int CEventInterface::ForwardToPost(std::intptr_t recordAddress, std::intptr_t) {
    // The first value is read as the address of a HandlerRecord that holds the target interface,
    // the item and its size.
    const auto* record = reinterpret_cast<const HandlerRecord*>(recordAddress);
    record->eventInterface->Post(reinterpret_cast<void*>(record->userData), static_cast<std::int32_t>(record->argument));
    return 0;
}

// The record keeps a bare pointer to this interface, so unsubscribe it before deletion, as
// ConduitCore::Dispose does.
HandlerRecord CEventInterface::GetSubscriber() { return HandlerRecord(&CEventInterface::ForwardToPost, 0, 0, this); }

int CEventInterface::DispatchQueue(int, int) {
    // One wake-up drains the queue, so a later one may find it empty. The subscriber lock is
    // released between items.
    while (QueueOperation(kCount, 0, 0) != 0) {
        plat::CriticalSectionLock guard(subscriberLock_);
        if (!subscribers_.empty()) {
            void* item = nullptr;
            std::int32_t size = 0;
            QueueOperation(kPeek, reinterpret_cast<std::intptr_t>(&item), reinterpret_cast<std::intptr_t>(&size));
            // A pass over a copy: a subscriber may unsubscribe (itself or another) while it is called.
            std::vector<HandlerRecord> pass = subscribers_;
            for (HandlerRecord& subscriber : pass) {
                if (IsSubscribed(subscriber))
                    subscriber.Invoke(reinterpret_cast<std::intptr_t>(item), size);
            }
        }
        // Popping comes after the pass because a derived QueueStore may free the item's bytes
        // here. Without subscribers the item is dropped undelivered.
        QueueOperation(kPop, 0, 0);
    }
    return 0;
}

int CEventInterface::QueueOperation(int operation, std::intptr_t a, std::intptr_t b) {
    plat::CriticalSectionLock guard(queueLock_);
    switch (operation) {
    case kPeek: {
        auto* item = reinterpret_cast<void**>(a);
        auto* size = reinterpret_cast<std::int32_t*>(b);
        if (item)
            *item = items_.empty() ? nullptr : items_.front();
        if (size)
            *size = sizes_.empty() ? 0 : sizes_.front();
        return 0;
    }
    case kCount:
        return static_cast<int>(items_.size());
    default:
        QueueStore(operation, reinterpret_cast<void*>(a), static_cast<std::int32_t>(b));
        return 0;
    }
}

// Runs under queueLock_ through QueueOperation. Both queues must change together, since an item
// and its size are matched only by position. This base stores the bare pointer, so the item must
// stay valid until it is delivered.
void CEventInterface::QueueStore(int operation, void* item, std::int32_t size) {
    if (operation == kPush) {
        items_.push_back(item);
        sizes_.push_back(size);
    } else if (operation == kPop && !items_.empty()) {
        items_.pop_front();
        sizes_.pop_front();
    }
}
