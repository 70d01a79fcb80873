// SystemStateChangedEvent: carries the new system state.
#pragma once
#include "EventObject.h"
#include "interfaces/QelMessages.h"

// Stores the state as the named value State when constructed; GetState reads it back and answers
// -1 if it is not there.
class SystemStateChangedEvent final : public EventObject<QelSystemStateChangedEvent> {
public:
    explicit SystemStateChangedEvent(int state) : EventObject(kSystemStateChangedEventId) {
        Set(u"State", plat::Variant::FromInt(state));
    }
    int GetState() override { return IntValue(u"State", -1); }
};
