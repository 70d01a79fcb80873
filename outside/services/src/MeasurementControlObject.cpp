// The simulated instrument's vacuum switch and hardware status text.
#include "MeasurementControlObject.h"
#include "CameraService.h"
#include "InstrumentService.h"
#include "interfaces/QelInstrument.h"
#include "interfaces/QelSystem.h"
#include "platform/Text.h"

namespace {
QelPtr<CameraService> CameraOf(ServiceContext& context) { return context.Get<CameraService>(kQelCameraId); }
} // namespace

plat::HRESULT MeasurementControlObject::GetCamera(QelObject** out) {
    if (!out) return plat::E_POINTER;
    *out = nullptr;
    auto camera = CameraOf(*context_);
    if (!camera || !camera->CameraPresent()) return plat::S_FALSE;
    *out = static_cast<QelCamera*>(camera.Detach());
    return plat::S_OK;
}

bool MeasurementControlObject::HasCamera() {
    auto camera = CameraOf(*context_);
    return camera && camera->CameraPresent();
}

bool MeasurementControlObject::HasCollimator() {
    auto camera = CameraOf(*context_);
    return camera && camera->CollimatorPresent();
}

plat::HRESULT MeasurementControlObject::SetLiveVideo(bool on) {
    auto camera = CameraOf(*context_);
    if (!camera) return plat::S_FALSE;
    camera->SetLed(on);
    return plat::S_OK;
}

plat::HRESULT MeasurementControlObject::SetLiveVideoSetting(int setting) {
    auto camera = CameraOf(*context_);
    if (!camera) return plat::S_FALSE;
    camera->SetLedLevel(setting);
    return plat::S_OK;
}

plat::HRESULT MeasurementControlObject::SetCameraLed(bool on) {
    auto camera = CameraOf(*context_);
    if (!camera) return plat::S_FALSE;
    camera->SetLed(on);
    return plat::S_OK;
}

plat::HRESULT MeasurementControlObject::SetCameraLedLevel(int level) {
    if (level < 0 || level > 100) return plat::E_INVALIDARG;
    auto camera = CameraOf(*context_);
    if (!camera) return plat::S_FALSE;
    camera->SetLedLevel(level);
    return plat::S_OK;
}

std::uint8_t MeasurementControlObject::GetImageFlag() {
    auto camera = CameraOf(*context_);
    return camera ? camera->ImageFlag() : 0;
}

plat::HRESULT MeasurementControlObject::SetCollimator(bool on, int positionId, double value) {
    if (!HasCollimator()) return plat::S_FALSE;
    CameraOf(*context_)->SetCollimator(on, positionId, value);
    return plat::S_OK;
}

bool MeasurementControlObject::IsVacuumEnabled() {
    auto system = context_->Get<QelSystem>(kQelSystemId);
    if (!system) return false;
    std::u16string value;
    if (!system->GetSettingWString(InstrumentService::kSection, InstrumentService::kProfile, kVacuumKey, value))
        return false;
    const std::u16string trimmed = plat::Trim(value);
    return !trimmed.empty() && trimmed != u"0";
}

std::u16string MeasurementControlObject::GetStatusText() {
    auto instrument = context_->Get<QelInstrument>(kQelInstrumentId);
    if (!instrument) return u"Прибор не подключён";
    std::u16string text = u"SN: " + instrument->GetSerialNumber() + u"\n";
    text += instrument->IsSimulated() ? u"Имитация прибора\n" : u"Прибор\n";
    text += (instrument->GetStatusFlags() & kInstrumentLidOpen) ? u"Крышка открыта\n" : u"Крышка закрыта\n";
    if (IsVacuumEnabled()) {
        const unsigned pressure = instrument->GetVacuumPressure();
        text += pressure == kNoVacuumReading ? std::u16string(u"Вакуум: нет данных\n")
                                             : plat::Format(u"Вакуум: %u\n", pressure);
    }
    return text;
}
