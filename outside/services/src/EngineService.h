// The engine: accepts the UI's data records (checked and kept for the measurement that consumes
// them) and names the current mode. The calculation library's modules are not part of it yet.
#pragma once
#include "ServiceContext.h"
#include "ServiceObject.h"
#include "interfaces/QelEngine.h"
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

class EngineService final : public ServiceObject<QelEngine> {
public:
    static constexpr std::size_t kMaxQueuedRecords = 256;

    explicit EngineService(ServiceContextPtr context)
        : ServiceObject(kQelEngineId), context_(std::move(context)) {}

    plat::HRESULT SendRecord(const void* record) override;
    void* GetCalculationModule() override { return nullptr; }
    void* GetCalibrationModule() override { return nullptr; }
    int GetActiveModeId() override;

    // The records received and not yet taken, oldest first (the oldest are dropped past the limit).
    std::vector<std::vector<std::uint8_t>> TakeRecords();

private:
    ServiceContextPtr context_;
    std::mutex mutex_;
    std::deque<std::vector<std::uint8_t>> records_;
};
