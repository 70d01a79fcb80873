// An event interface that queues a private copy of each item's bytes and frees it after delivery.
#pragma once
#include "framework/EventInterface.h"

class QUELVA_EXPORT CMemoryInterface : public CEventInterface {
public:
    static constexpr const char16_t* kId = u"{6BC60DD1-C7FC-4d3b-8CC5-8C18F906A72E}";

    explicit CMemoryInterface(const char16_t* instanceName = nullptr);
    ~CMemoryInterface() override;

    // Push copies size bytes (nothing is queued for a size below 1 or a failed allocation); pop frees.
    void QueueStore(int operation, void* item, std::int32_t size) override;
    void Delete() override;

protected:
    CMemoryInterface(const char16_t* id, const VersionRecord& version, const char16_t* className,
                     const char16_t* instanceName);
    void FreeQueued();
};
