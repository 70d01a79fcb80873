// Data records into the engine.
#include "EngineService.h"
#include "interfaces/QelModeManager.h"
#include <cstring>

plat::HRESULT EngineService::SendRecord(const void* record) {
    if (!record) return plat::E_POINTER;
    std::uint32_t length = 0;
    std::memcpy(&length, static_cast<const std::uint8_t*>(record) + kDataRecordLengthOffset, sizeof length);
    if (length < kDataRecordHeaderSize || length > kDataRecordMaxSize) return plat::E_INVALIDARG;
    const auto* bytes = static_cast<const std::uint8_t*>(record);
    std::lock_guard lock(mutex_);
    records_.emplace_back(bytes, bytes + length);
    if (records_.size() > kMaxQueuedRecords) records_.pop_front();
    return plat::S_OK;
}

std::vector<std::vector<std::uint8_t>> EngineService::TakeRecords() {
    std::lock_guard lock(mutex_);
    std::vector<std::vector<std::uint8_t>> out(std::make_move_iterator(records_.begin()),
                                               std::make_move_iterator(records_.end()));
    records_.clear();
    return out;
}

void* EngineService::GetCalculationModule() {
    std::u16string name;
    auto modes = context_->Get<QelModeManager>(kQelModeManagerId);
    QelPtr<QelMode> mode;
    if (modes && modes->GetCurrentMode(mode.Out()) == plat::S_OK && mode) {
        plat::Variant value;
        if (plat::Succeeded(mode->GetValue(kEmpiricalCalNameValue, &value))) value.ToString(name);
    }
    std::lock_guard lock(mutex_);
    calculation_.SetEmpiricalCalName(std::move(name));
    return &calculation_;
}

int EngineService::GetActiveModeId() {
    auto modes = context_->Get<QelModeManager>(kQelModeManagerId);
    if (!modes) return -1;
    QelPtr<QelMode> mode;
    if (modes->GetCurrentMode(mode.Out()) != plat::S_OK || !mode) return -1;
    return mode->GetModeId();
}
