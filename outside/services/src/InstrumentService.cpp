// The simulated instrument's state and its announcements.
#include "InstrumentService.h"
#include "InstrumentInfoEvent.h"
#include "interfaces/QelEventHub.h"
#include "interfaces/QelSystem.h"
#include "platform/Text.h"

// Keeps the simulated instrument's state in memory behind one mutex and posts an information event
// when the lid, pressure or serial number changes. The serial number is read from the settings on
// first use and then remembered, with the shipped value standing in for a missing or blank one.
// Setters that announce must let go of the mutex first, because the announcement reads the state
// back through the locking getters. Tube, beam and position values are stored without an event.
std::u16string InstrumentService::GetSerialNumber() {
    {
        std::lock_guard lock(mutex_);
        if (serial_) return *serial_;
    }
    std::u16string serial;
    auto system = context_->Get<QelSystem>(kQelSystemId);
    if (!system || !system->GetSettingWString(kSection, kProfile, kSerialKey, serial) || plat::Trim(serial).empty())
        serial = kShippedSerial;
    std::lock_guard lock(mutex_);
    serial_ = plat::Trim(serial);
    return *serial_;
}

plat::DWORD InstrumentService::GetStatusFlags() {
    std::lock_guard lock(mutex_);
    return lidOpen_ ? kInstrumentLidOpen : 0;
}

unsigned InstrumentService::GetVacuumPressure() {
    std::lock_guard lock(mutex_);
    return pressure_;
}

// S_FALSE means the lid was already so, and no event is posted.
plat::HRESULT InstrumentService::SetLidOpen(bool open) {
    {
        std::lock_guard lock(mutex_);
        if (lidOpen_ == open) return plat::S_FALSE;
        lidOpen_ = open;
    }
    // Outside the block above on purpose: AnnounceInfo locks mutex_ again, and a std::mutex must
    // not be locked twice by one thread.
    return AnnounceInfo();
}

plat::HRESULT InstrumentService::SetVacuumPressure(unsigned pressure) {
    if (pressure > kNoVacuumReading) return plat::E_INVALIDARG;
    {
        std::lock_guard lock(mutex_);
        if (pressure_ == pressure) return plat::S_FALSE;
        pressure_ = pressure;
    }
    return AnnounceInfo();
}

plat::HRESULT InstrumentService::SetSerialNumber(const char16_t* serial) {
    const std::u16string text = plat::Trim(serial ? serial : u"");
    if (text.empty()) return plat::E_INVALIDARG;
    auto system = context_->Get<QelSystem>(kQelSystemId);
    // Saved before the value in memory changes, so after a failed save the instrument still
    // reports its former number.
    if (!system || plat::Failed(system->SetSettingWString(kSection, kProfile, kSerialKey, text.c_str())))
        return plat::E_FAIL;
    {
        std::lock_guard lock(mutex_);
        // Before the first read serial_ is empty and equals no text, so the number is announced
        // even if the settings already held it.
        if (serial_ == text) return plat::S_FALSE;
        serial_ = text;
    }
    return AnnounceInfo();
}

plat::HRESULT InstrumentService::AnnounceInfo() {
    auto hub = context_->Get<QelEventHub>(kQelEventHubId);
    if (!hub) return plat::E_FAIL;
    // Each getter locks for itself, so the mutex is free again by the time the event is posted.
    auto* info = new InstrumentInfoEvent(GetSerialNumber(), GetStatusFlags(), GetVacuumPressure(), u"");
    const plat::HRESULT posted = hub->Post(info, 1, 0);
    // Drops the reference from new, whether or not the post succeeded.
    info->Release();
    return posted;
}

plat::HRESULT InstrumentService::SetFirstTubeValue(int value) {
    std::lock_guard lock(mutex_);
    tube_.first = value;
    return plat::S_OK;
}

plat::HRESULT InstrumentService::SetSecondTubeValue(int value) {
    std::lock_guard lock(mutex_);
    tube_.second = value;
    return plat::S_OK;
}

plat::HRESULT InstrumentService::SetNormalOperation(int on) {
    std::lock_guard lock(mutex_);
    tube_.normalOperation = on;
    return plat::S_OK;
}

plat::HRESULT InstrumentService::SetBeamOn(int on) {
    std::lock_guard lock(mutex_);
    tube_.beamOn = on != 0;
    return plat::S_OK;
}

bool InstrumentService::IsBeamOn() {
    std::lock_guard lock(mutex_);
    return tube_.beamOn;
}

plat::HRESULT InstrumentService::SelectPosition(int position) {
    // Position 0 is accepted here, though GetPositionId gives 0 for it just as for a position out
    // of range.
    if (position < 0 || position > 7) return plat::E_INVALIDARG;
    std::lock_guard lock(mutex_);
    position_ = position;
    return plat::S_OK;
}

int InstrumentService::GetPosition() {
    std::lock_guard lock(mutex_);
    return position_;
}

// Read from the settings on each call, unlike the serial number, so a changed type code counts at
// once.
std::u16string InstrumentService::GetTypeCode() {
    std::u16string code;
    auto system = context_->Get<QelSystem>(kQelSystemId);
    if (system) system->GetSettingWString(kSection, kProfile, kTypeCodeKey, code);
    return plat::Trim(code);
}

plat::HRESULT InstrumentService::SetCollimator(bool on, int positionId, double value) {
    std::lock_guard lock(mutex_);
    tube_.collimatorOn = on;
    tube_.collimatorId = positionId;
    tube_.collimatorValue = value;
    return plat::S_OK;
}

// Returns a copy made under the lock, so the values belong together and later changes do not reach
// the caller.
InstrumentService::Tube InstrumentService::TubeState() {
    std::lock_guard lock(mutex_);
    return tube_;
}

// Without the system service or the query's rows it fails early and the previous delay stays in
// force.
plat::HRESULT InstrumentService::Refresh() {
    auto system = context_->Get<QelSystem>(kQelSystemId);
    if (!system) return plat::E_FAIL;
    QelRecordSet* rows = nullptr;
    if (!system->QueryTable(0, u"SELECT FirstDataDelay, DPPAcquisitionDelay FROM GeneralSettings WHERE NAME = 'HH'", &rows))
        return plat::E_FAIL;
    double total = 0.0;
    for (const char16_t* column : {u"FirstDataDelay", u"DPPAcquisitionDelay"}) {
        plat::Variant cell;
        double ms = 0.0;
        // A delay counts only when exactly one row was found and the cell is a number above 0;
        // otherwise it adds nothing. Delays of 300 and 200 ms give 0.5 s.
        if (rows->GetRowCount() == 1 && plat::Succeeded(rows->GetCell(0, column, &cell)) && cell.ToDouble(ms) && ms > 0.0)
            total += ms / 1000.0;
    }
    rows->Release();
    // Locked only now, so the query does not hold up the other methods.
    std::lock_guard lock(mutex_);
    delaySeconds_ = total;
    return plat::S_OK;
}

double InstrumentService::AcquisitionDelaySeconds() {
    std::lock_guard lock(mutex_);
    return delaySeconds_;
}
