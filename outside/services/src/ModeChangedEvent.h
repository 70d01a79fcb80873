// ModeChangedEvent: carries the new current mode.
#pragma once
#include "EventObject.h"
#include "interfaces/QelMessages.h"

// Stores the mode id and object as named properties, so listeners can use GetProperty or the typed
// getters; an absent id reads as -1.
class ModeChangedEvent final : public EventObject<QelModeChangedEvent> {
public:
    ModeChangedEvent(int modeId, QelMode* mode) : EventObject(kModeChangedEventId) {
        Set(u"ModeId", plat::Variant::FromInt(modeId));
        SetObject(u"Mode", mode);
    }
    int GetModeId() override { return IntValue(u"ModeId", -1); }
    plat::HRESULT GetMode(QelMode** out) override { return ObjectValue(u"Mode", out); }
};
