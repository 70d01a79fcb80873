// The event hub's subscriptions and delivery thread.
#include "EventHubService.h"
#include "GenericEvent.h"
#include "platform/Kernel.h"
#include "platform/Text.h"
#include <algorithm>
#include <chrono>

// Queues posted events and calls the matching subscribers one after another on a single thread,
// which the first Post starts. One mutex guards the queue, the subscriptions and the counters; it
// is released while a callback runs, so handlers may post, subscribe or unsubscribe. Unsubscribing
// from another thread waits for a running callback of that owner, and Flush compares the posted
// and delivered counts to learn when earlier events are done.
EventHubService::EventHubService() : ServiceObject(kQelEventHubId) {}

EventHubService::~EventHubService() {
    std::deque<QelObject*> left;
    {
        std::lock_guard lock(mutex_);
        // Set under the lock, so the delivery thread cannot miss it between testing its wait
        // condition and going to sleep.
        stopping_ = true;
    }
    queueChanged_.notify_all();
    if (thread_.joinable()) {
        // The last reference may be dropped by a handler on the delivery thread itself.
        if (OnDeliveryThread())
            thread_.detach();
        else
            thread_.join();
    }
    {
        std::lock_guard lock(mutex_);
        left.swap(queue_);
    }
    // Events never delivered still hold the reference Post took; it is given back here, outside
    // the lock.
    for (QelObject* event : left)
        event->Release();
}

bool EventHubService::OnDeliveryThread() const {
    return threadId_.load() == std::this_thread::get_id();
}

plat::HRESULT EventHubService::Subscribe(const char16_t* eventId, void* owner, QelEventCallback callback,
                                         int flag) {
    if (!eventId || !*eventId || !callback) return plat::E_INVALIDARG;
    std::lock_guard lock(mutex_);
    // The same owner, callback and ID twice would deliver each event twice; the repeat is refused
    // with S_FALSE. Another callback of the same owner is accepted.
    for (const Subscription& s : subscriptions_)
        if (s.owner == owner && s.callback == callback && plat::EqualsNoCase(s.eventId, eventId))
            return plat::S_FALSE;
    subscriptions_.push_back({nextSerial_++, eventId, owner, callback, flag});
    return plat::S_OK;
}

void EventHubService::WaitOwnerIdle(std::unique_lock<std::mutex>& lock, void* owner) {
    // On the delivery thread the running callback is the caller: returning is enough, because the
    // removed subscriptions are never called again.
    if (OnDeliveryThread()) return;
    // Waits for any callback of this owner, whatever event it handles. The caller must hold no
    // lock that the callback needs, or both wait forever.
    deliveryStep_.wait(lock, [&] { return !inCall_ || ownerInCall_ != owner; });
}

plat::HRESULT EventHubService::Unsubscribe(const char16_t* eventId, void* owner) {
    if (!eventId) return plat::E_INVALIDARG;
    std::unique_lock lock(mutex_);
    const auto removed = std::erase_if(subscriptions_, [&](const Subscription& s) {
        return s.owner == owner && plat::EqualsNoCase(s.eventId, eventId);
    });
    WaitOwnerIdle(lock, owner);
    return removed ? plat::S_OK : plat::S_FALSE;
}

plat::HRESULT EventHubService::UnsubscribeAll(void* owner) {
    std::unique_lock lock(mutex_);
    const auto removed =
        std::erase_if(subscriptions_, [&](const Subscription& s) { return s.owner == owner; });
    WaitOwnerIdle(lock, owner);
    return removed ? plat::S_OK : plat::S_FALSE;
}

plat::HRESULT EventHubService::Post(QelObject* event, int, int) {
    if (!event) return plat::E_POINTER;
    const char16_t* id = event->GetID();
    if (!id || !*id) return plat::E_INVALIDARG;
    // The queue's own reference, taken before the event becomes visible to the delivery thread;
    // Run releases it after the last handler.
    event->AddRef();
    {
        std::lock_guard lock(mutex_);
        if (stopping_) {
            event->Release();
            return plat::E_ABORT;
        }
        queue_.push_back(event);
        // Counted under the same lock as the push, so Flush sees a total that matches the queue.
        ++posted_;
        if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    }
    queueChanged_.notify_one();
    return plat::S_OK;
}

plat::HRESULT EventHubService::RaiseEvent(const char16_t* eventId, int flag) {
    if (!eventId || !*eventId) return plat::E_INVALIDARG;
    auto* event = new GenericEvent(eventId);
    const plat::HRESULT hr = Post(event, flag, 0);
    // Drops the creator's reference; after a successful Post the queue's reference keeps the event
    // alive, otherwise the event ends here.
    event->Release();
    return hr;
}

plat::HRESULT EventHubService::SetMainWindow(void* window) {
    mainWindow_.store(window);
    return plat::S_OK;
}

void* EventHubService::GetMainWindow() {
    return mainWindow_.load();
}

plat::HRESULT EventHubService::Flush(plat::DWORD timeoutMs) {
    // A handler that flushed would wait for the very event it is handling.
    if (OnDeliveryThread()) return plat::E_UNEXPECTED;
    std::unique_lock lock(mutex_);
    // Only events posted up to now are awaited: with 7 posted and 5 delivered the wait ends at 7,
    // even if more arrive meanwhile.
    const std::uint64_t target = posted_;
    auto done = [&] { return delivered_ >= target || stopping_; };
    if (timeoutMs == plat::INFINITE) {
        deliveryStep_.wait(lock, done);
        return plat::S_OK;
    }
    return deliveryStep_.wait_for(lock, std::chrono::milliseconds(timeoutMs), done) ? plat::S_OK
                                                                                    : plat::E_ABORT;
}

void EventHubService::Run() {
    threadId_.store(std::this_thread::get_id());
    std::unique_lock lock(mutex_);
    for (;;) {
        queueChanged_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (stopping_) break;
        QelObject* event = queue_.front();
        queue_.pop_front();
        const std::u16string id = event->GetID() ? event->GetID() : u"";

        // Subscriptions are re-checked before every call, so one removed meanwhile is skipped.
        std::vector<std::uint64_t> targets;
        // Serials are collected instead of iterators, because the vector can change whenever the
        // lock is released. A handler subscribed during this delivery first gets the next event.
        for (const Subscription& s : subscriptions_)
            if (plat::EqualsNoCase(s.eventId, id)) targets.push_back(s.serial);
        for (std::uint64_t serial : targets) {
            auto it = std::find_if(subscriptions_.begin(), subscriptions_.end(),
                                   [&](const Subscription& s) { return s.serial == serial; });
            if (it == subscriptions_.end() || stopping_) continue;
            const Subscription call = *it;
            // Marked before the lock is released, so an Unsubscribe that gets in during the call
            // knows whom to wait for.
            ownerInCall_ = call.owner;
            inCall_ = true;
            lock.unlock();
            try {
                call.callback(call.owner, event);
            } catch (...) {
                // A failing handler must not stop the delivery to the others.
            }
            lock.lock();
            inCall_ = false;
            ownerInCall_ = nullptr;
            deliveryStep_.notify_all();
        }
        lock.unlock();
        event->Release();
        lock.lock();
        ++delivered_;
        deliveryStep_.notify_all();
    }
}
