// SystemStatusEvent: the status word and the progress of the system.
#pragma once
#include "EventObject.h"
#include "interfaces/QelMessages.h"

class SystemStatusEvent final : public EventObject<QelSystemStatusEvent> {
public:
    SystemStatusEvent(plat::DWORD status, int progress) : EventObject(kSystemStatusEventId) {
        Set(u"Status", plat::Variant::FromUInt(status));
        Set(u"Progress", plat::Variant::FromInt(progress));
    }
    plat::DWORD GetStatusWord() override { return static_cast<plat::DWORD>(IntValue(u"Status")); }
    int GetProgress() override { return IntValue(u"Progress"); }
};
