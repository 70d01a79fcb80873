// A publish-and-subscribe channel with its own worker: producers post items from any thread and the
// worker hands each queued item, in order, to every subscriber.
#pragma once
#include "framework/HandlerRecord.h"
#include "framework/QuelvaThread.h"

#include <deque>
#include <vector>

class CQuelvaComponent;

class QUELVA_EXPORT CEventInterface : public CQuelvaThread {
public:
    static constexpr const char16_t* kId = u"{F0CFE666-4929-4189-9D11-1AC9EE3C1EA0}";

    // Queue operations of QueueOperation and QueueStore.
    enum QueueOp { kPeek = 0, kPush = 1, kPop = 2, kCount = 3 };

    explicit CEventInterface(const char16_t* instanceName = nullptr);
    ~CEventInterface() override;

    virtual int OnItem(int, int);
    // Queues the item (not owned: the poster keeps it alive until delivered) and signals the
    // dispatch; returns whether the signal was given. Before the first start the item stays queued.
    virtual bool Post(void* item, std::int32_t size);
    virtual bool PostSelfTo(CEventInterface* target);
    // False for an invalid handler or one already subscribed (same callback and interface).
    virtual bool Subscribe(HandlerRecord handler);
    // Subscribes the component's inbound handler for this interface's name (else its ID).
    virtual bool Connect(CQuelvaComponent* component);
    virtual bool Unsubscribe(HandlerRecord handler);
    // A record that posts every item it is invoked with to this interface.
    virtual HandlerRecord GetSubscriber();
    // Delivers the whole queue (on the worker).
    virtual int DispatchQueue(int, int);
    // kPeek: a is a void** and b an int32_t* for the first item; kCount: the number queued; others go
    // to QueueStore.
    virtual int QueueOperation(int operation, std::intptr_t a, std::intptr_t b);
    virtual void QueueStore(int operation, void* item, std::int32_t size);

    // Sets the instance name to the text (a const char16_t*); returns 0.
    plat::HRESULT Initialize(std::intptr_t text) override;
    // Registers the dispatch event on the first start, then starts the worker.
    bool Start(int priority = 0, std::intptr_t reserved = 0) override;
    void Delete() override;

    int DispatchEventNumber() const { return dispatchEvent_.load(); }
    // True when the calling thread is this interface's worker.
    bool IsCurrentWorker() const { return OnWorker(); }

protected:
    CEventInterface(const char16_t* id, const VersionRecord& version, const char16_t* className,
                    const char16_t* instanceName);

    plat::CriticalSection subscriberLock_;
    plat::CriticalSection queueLock_;
    std::deque<void*> items_;
    std::deque<std::int32_t> sizes_;

private:
    static int DispatchEventHandler(void* context, int, int);
    static int ForwardToPost(std::intptr_t recordAddress, std::intptr_t);
    bool IsSubscribed(const HandlerRecord& handler) const;

    std::vector<HandlerRecord> subscribers_;
    std::atomic<int> dispatchEvent_{0};
};
