// An event conduit: every subscriber gets its own downstream event interface with its own worker.
#pragma once
#include "framework/ConduitCore.h"
#include "framework/EventInterface.h"

class QUELVA_EXPORT CEventConduit : public CEventInterface {
public:
    static constexpr const char16_t* kId = u"{CBAA26B7-56F5-41e9-958C-4B9F2501E206}";

    explicit CEventConduit(const char16_t* instanceName = nullptr);
    ~CEventConduit() override;

    // True for every valid handler, also one already subscribed (it then gets each item twice).
    bool Subscribe(HandlerRecord handler) override;
    bool Unsubscribe(HandlerRecord handler) override;
    // Drops every downstream, then stops the conduit's own worker.
    void Stop() override;
    void Delete() override;

    std::size_t DownstreamCount() { return core_.DownstreamCount(); }

private:
    ConduitCore core_;
};
