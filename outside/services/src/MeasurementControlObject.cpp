// The simulated instrument's vacuum switch and hardware status text.
#include "MeasurementControlObject.h"
#include "InstrumentService.h"
#include "interfaces/QelInstrument.h"
#include "interfaces/QelSystem.h"
#include "platform/Text.h"

plat::HRESULT MeasurementControlObject::GetCamera(QelObject** out) {
    if (!out) return plat::E_POINTER;
    *out = nullptr;
    return plat::S_FALSE;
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
