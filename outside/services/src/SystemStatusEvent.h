// SystemStatusEvent: the status word, the progress, the kind (1), the status text ("Text") and the ID of the
// component it is about ("SourceId").
#pragma once
#include "EventObject.h"
#include "interfaces/QelMessages.h"

class SystemStatusEvent final : public EventObject<QelSystemStatusEvent> {
public:
    // text: the status line's text; source: the ID of the component the status is about.
    SystemStatusEvent(plat::DWORD status, int progress, const std::u16string& text = {},
                      const char16_t* source = nullptr)
        : EventObject(kSystemStatusEventId) {
        Set(u"Status", plat::Variant::FromUInt(status));
        Set(u"Progress", plat::Variant::FromInt(progress));
        Set(u"Text", plat::Variant::FromString(text));
        Set(u"SourceId", plat::Variant::FromString(source ? source : u""));
        Set(u"Kind", plat::Variant::FromInt(1));
    }
    plat::DWORD GetStatusWord() override { return static_cast<plat::DWORD>(IntValue(u"Status")); }
    int GetProgress() override { return IntValue(u"Progress"); }
    int GetKind() override { return IntValue(u"Kind"); }
};
