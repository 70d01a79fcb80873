// InstrumentInfoEvent: the instrument's serial number, status flags and vacuum pressure.
#pragma once
#include "EventObject.h"
#include "interfaces/QelMessages.h"

// Carries one snapshot of the instrument's state as named properties: the constructor stores the
// values, and the getters read them back and convert them to the interface's types.
class InstrumentInfoEvent final : public EventObject<QelInstrumentInfoEvent> {
public:
    // The code of a complete report: the UI acts on codes of 100 and above.
    static constexpr int kInfoCodeComplete = 100;

    InstrumentInfoEvent(const std::u16string& serial, plat::DWORD flags, unsigned pressure, const std::u16string& text)
        : EventObject(kInstrumentInfoEventId) {
        Set(u"InfoCode", plat::Variant::FromInt(kInfoCodeComplete));
        Set(u"SerialNumber", plat::Variant::FromString(serial));
        // Stored as a signed int and cast back by the getter, which keeps the bits.
        Set(u"StatusFlags", plat::Variant::FromInt(static_cast<int>(flags)));
        // Only the low 16 bits are kept, to fit the getter's unsigned short: 0x12345 would become
        // 0x2345.
        Set(u"VacuumPressure", plat::Variant::FromInt(static_cast<int>(pressure & 0xFFFFu)));
        Set(u"InfoText", plat::Variant::FromString(text));
    }
    unsigned short GetInfoCode() override { return static_cast<unsigned short>(IntValue(u"InfoCode")); }
    std::u16string GetSerialNumber() override { return TextValue(u"SerialNumber"); }
    plat::DWORD GetStatusFlags() override { return static_cast<plat::DWORD>(IntValue(u"StatusFlags")); }
    unsigned short GetVacuumPressure() override {
        // The fallback is 0xFFFF, so that a missing property is not read as a pressure of 0.
        return static_cast<unsigned short>(IntValue(u"VacuumPressure", 0xFFFF));
    }
    std::u16string GetInfoText() override { return TextValue(u"InfoText"); }
};
