// A data conduit: every subscriber gets its own downstream data interface (filter off) with its own worker.
#pragma once
#include "framework/ConduitCore.h"
#include "framework/DataInterface.h"

class QUELVA_EXPORT CDataConduit : public TConduit<CDataInterface> {
public:
    static constexpr const char16_t* kId = u"{861DCBC5-6ACD-43b7-848F-B811235300CF}";

    explicit CDataConduit(const char16_t* instanceName = nullptr);
    ~CDataConduit() override;

    void Delete() override;

protected:
    // Every record the conduit accepted goes on, whatever its type text.
    void PrepareDownstream(CDataInterface& downstream) override { downstream.SetNameFilter(false); }
};
