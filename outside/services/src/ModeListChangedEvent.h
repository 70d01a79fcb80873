// The mode-page event: the modes or their methods changed; carries the new mode collection.
#pragma once
#include "EventObject.h"
#include "interfaces/QelMessages.h"
#include "interfaces/QelModeManager.h"

class ModeListChangedEvent final : public EventObject<QelModeListChangedEvent> {
public:
    explicit ModeListChangedEvent(QelModeCollection* modes) : EventObject(kModeListChangedEventId) {
        SetObject(u"Modes", modes);
    }
    plat::HRESULT GetModeCollection(QelModeCollection** out) override { return ObjectValue(u"Modes", out); }
};
