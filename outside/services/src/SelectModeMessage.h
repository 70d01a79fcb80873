// QelSelectModeMessage and QelModeRefreshMessage: a mode id for the mode manager to make current.
#pragma once
#include "EventObject.h"
#include "interfaces/QelMessages.h"

template <typename Interface> class ModeIdMessage final : public EventObject<Interface> {
public:
    explicit ModeIdMessage(const char16_t* classId) : EventObject<Interface>(classId) {
        this->Set(u"ModeId", plat::Variant::FromInt(-1));
    }
    int GetModeId() override { return this->IntValue(u"ModeId", -1); }
    void SetModeId(int modeId) override { this->Set(u"ModeId", plat::Variant::FromInt(modeId)); }
};

using SelectModeMessage = ModeIdMessage<QelSelectModeMessage>;
using ModeRefreshMessage = ModeIdMessage<QelModeRefreshMessage>;
