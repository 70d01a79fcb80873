// A data conduit: every subscriber gets its own downstream data interface (filter off) with its own worker.
#pragma once
#include "framework/ConduitCore.h"
#include "framework/DataInterface.h"

class QUELVA_EXPORT CDataConduit : public CDataInterface {
public:
    static constexpr const char16_t* kId = u"{861DCBC5-6ACD-43b7-848F-B811235300CF}";

    explicit CDataConduit(const char16_t* instanceName = nullptr);
    ~CDataConduit() override;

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
