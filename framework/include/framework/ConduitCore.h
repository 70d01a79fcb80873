// What the three conduits share: a private downstream interface per subscriber, so that a slow
// subscriber delays nobody else.
#pragma once
#include "framework/EventInterface.h"

#include <vector>

class QUELVA_EXPORT ConduitCore {
public:
    ConduitCore() = default;
    // Deletes downstreams that were left to end on their own workers.
    ~ConduitCore();
    ConduitCore(const ConduitCore&) = delete;
    ConduitCore& operator=(const ConduitCore&) = delete;

    // Chains the new downstream (owned from here on) into the conduit and subscribes the handler
    // to it, then starts it.
    bool Subscribe(CEventInterface& conduit, const HandlerRecord& handler, CEventInterface* downstream);
    // Drops the first downstream that holds the handler; false when none does.
    bool Unsubscribe(CEventInterface& conduit, const HandlerRecord& handler);
    // Drops every downstream.
    void StopAll(CEventInterface& conduit);
    std::size_t DownstreamCount();

private:
    struct Downstream {
        CEventInterface* iface;
        HandlerRecord handler;
    };
    // Stops and deletes a downstream taken off the list; one whose own worker is calling (the
    // subscriber unsubscribed during its delivery) is kept until it has ended.
    void Dispose(CEventInterface& conduit, CEventInterface* downstream);
    void DeleteRetired();

    plat::CriticalSection lock_;
    std::vector<Downstream> downstreams_;
    std::vector<CEventInterface*> retired_;
};

// The conduit classes over their interface: each subscriber's downstream is a new Iface.
template <class Iface>
class QUELVA_EXPORT TConduit : public Iface {
public:
    // True for every valid handler, also one already subscribed (it then gets each item twice).
    bool Subscribe(HandlerRecord handler) override {
        if (!handler.IsValid())
            return false;
        auto* downstream = new Iface();
        PrepareDownstream(*downstream);
        return core_.Subscribe(*this, handler, downstream);
    }
    bool Unsubscribe(HandlerRecord handler) override { return core_.Unsubscribe(*this, handler); }
    // Drops every downstream, then stops the conduit's own worker.
    void Stop() override {
        core_.StopAll(*this);
        Iface::Stop();
    }

    std::size_t DownstreamCount() { return core_.DownstreamCount(); }

protected:
    TConduit(const char16_t* id, const VersionRecord& version, const char16_t* className, const char16_t* instanceName)
        : Iface(id, version, className, instanceName) {}
    // For the conduit class's own destructor, while it is whole: no downstream and no worker after.
    void StopConduit() {
        core_.StopAll(*this);
        this->StopAndWait();
    }
    virtual void PrepareDownstream(Iface&) {}

private:
    ConduitCore core_;
};
