// A memory conduit: every subscriber gets its own downstream memory interface with its own worker.
#pragma once
#include "framework/ConduitCore.h"
#include "framework/MemoryInterface.h"

class QUELVA_EXPORT CMemoryConduit : public TConduit<CMemoryInterface> {
public:
    static constexpr const char16_t* kId = u"{3DE8C235-26F6-409b-BE4A-6176EA3AEB6E}";

    explicit CMemoryConduit(const char16_t* instanceName = nullptr);
    ~CMemoryConduit() override;

    void Delete() override;
};
