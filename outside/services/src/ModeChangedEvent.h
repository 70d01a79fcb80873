// ModeChangedEvent: carries the new current mode.
#pragma once
#include "EventObject.h"
#include "interfaces/QelMessages.h"

class ModeChangedEvent final : public EventObject<QelModeChangedEvent> {
public:
    ModeChangedEvent(int modeId, QelMode* mode) : EventObject(kModeChangedEventId) {
        Set(u"ModeId", plat::Variant::FromInt(modeId));
        plat::Variant v;
        v.vt = plat::VT_UNKNOWN;
        v.punkVal = mode;
        if (mode) mode->AddRef();
        Set(u"Mode", std::move(v));
    }
    int GetModeId() override { return IntValue(u"ModeId", -1); }
    plat::HRESULT GetMode(QelMode** out) override {
        if (!out) return plat::E_POINTER;
        *out = nullptr;
        plat::VARIANT v;
        if (plat::Failed(GetProperty(u"Mode", &v)) || v.vt != plat::VT_UNKNOWN || !v.punkVal) {
            plat::VariantClear(&v);
            return plat::E_FAIL;
        }
        *out = static_cast<QelMode*>(
            static_cast<QelObject*>(v.punkVal)); // the copy's reference goes to the caller
        return plat::S_OK;
    }
};
