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
