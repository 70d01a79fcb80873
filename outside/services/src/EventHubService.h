// The event hub: subscriptions by event class ID, and one delivery thread that hands every posted
// event to the handlers subscribed to its ID, in posting order.
#pragma once
#include "ServiceObject.h"
#include "interfaces/QelEventHub.h"
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class EventHubService final : public ServiceObject<QelEventHub> {
public:
    EventHubService();

    plat::HRESULT Subscribe(const char16_t* eventId, void* owner, QelEventCallback callback,
                            int flag) override;
    plat::HRESULT Unsubscribe(const char16_t* eventId, void* owner) override;
    plat::HRESULT UnsubscribeAll(void* owner) override;
    plat::HRESULT Post(QelObject* event, int flag, int reserved) override;
    plat::HRESULT RaiseEvent(const char16_t* eventId, int flag) override;
    plat::HRESULT SetMainWindow(void* window) override;
    void* GetMainWindow() override;
    plat::HRESULT Flush(plat::DWORD timeoutMs) override;

private:
    ~EventHubService() override;

    struct Subscription {
        std::uint64_t serial;
        std::u16string eventId;
        void* owner;
        QelEventCallback callback;
        int flag;
    };

    void Run();
    // Waits (unless on the delivery thread) until no callback of the owner is running.
    void WaitOwnerIdle(std::unique_lock<std::mutex>& lock, void* owner);
    bool OnDeliveryThread() const;

    std::mutex mutex_;
    std::condition_variable queueChanged_;
    std::condition_variable deliveryStep_;
    std::deque<QelObject*> queue_;
    std::vector<Subscription> subscriptions_;
    std::uint64_t nextSerial_ = 1;
    std::uint64_t posted_ = 0;
    std::uint64_t delivered_ = 0;
    void* ownerInCall_ = nullptr;
    bool inCall_ = false;
    bool stopping_ = false;
    std::thread thread_;
    std::atomic<std::thread::id> threadId_{};
    std::atomic<void*> mainWindow_{nullptr};
};
