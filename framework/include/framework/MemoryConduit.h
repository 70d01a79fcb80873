// A memory conduit: every subscriber gets its own downstream memory interface with its own worker.
#pragma once
#include "framework/ConduitCore.h"
#include "framework/MemoryInterface.h"

class QUELVA_EXPORT CMemoryConduit : public CMemoryInterface {
public:
    static constexpr const char16_t* kId = u"{3DE8C235-26F6-409b-BE4A-6176EA3AEB6E}";

    explicit CMemoryConduit(const char16_t* instanceName = nullptr);
    ~CMemoryConduit() override;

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
