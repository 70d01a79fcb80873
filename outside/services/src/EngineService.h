// The engine: accepts the UI's data records (checked and kept for the measurement that consumes
// them), names the current mode and owns the calculation module the UI reads its settings from.
#pragma once
#include "ServiceContext.h"
#include "ServiceObject.h"
#include "calc/CalculationModule.h"
#include "interfaces/QelEngine.h"
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

class EngineService final : public ServiceObject<QelEngine> {
public:
    // The mode value naming the empirical calibration of the calibration mode.
    static constexpr const char16_t* kEmpiricalCalNameValue = u"EmpiricalCalName";
    static constexpr std::size_t kMaxQueuedRecords = 256;

    explicit EngineService(ServiceContextPtr context)
        : ServiceObject(kQelEngineId), context_(std::move(context)) {}

    plat::HRESULT SendRecord(const void* record) override;
    // The module names the empirical calibration of the current mode.
    void* GetCalculationModule() override;
    void* GetCalibrationModule() override { return nullptr; }
    int GetActiveModeId() override;

    // The records received and not yet taken, oldest first (the oldest are dropped past the limit).
    std::vector<std::vector<std::uint8_t>> TakeRecords();

private:
    ServiceContextPtr context_;
    std::mutex mutex_;
    std::deque<std::vector<std::uint8_t>> records_;
    // Lives as long as the engine: callers keep the pointer.
    CCalculationModule calculation_;
};
