// An event conduit: every subscriber gets its own downstream event interface with its own worker.
#pragma once
#include "framework/ConduitCore.h"
#include "framework/EventInterface.h"

class QUELVA_EXPORT CEventConduit : public TConduit<CEventInterface> {
public:
    static constexpr const char16_t* kId = u"{CBAA26B7-56F5-41e9-958C-4B9F2501E206}";

    explicit CEventConduit(const char16_t* instanceName = nullptr);
    ~CEventConduit() override;

    void Delete() override;
};
