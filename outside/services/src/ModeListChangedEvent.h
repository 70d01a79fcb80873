// The mode-page event: the modes or their methods changed; carries the new mode collection.
#pragma once
#include "EventObject.h"
#include "interfaces/QelMessages.h"
#include "interfaces/QelModeManager.h"

class ModeListChangedEvent final : public EventObject<QelModeListChangedEvent> {
public:
    explicit ModeListChangedEvent(QelModeCollection* modes) : EventObject(kModeListChangedEventId) {
        plat::Variant v;
        v.vt = plat::VT_UNKNOWN;
        v.punkVal = modes;
        if (modes) modes->AddRef();
        Set(u"Modes", std::move(v));
    }
    plat::HRESULT GetModeCollection(QelModeCollection** out) override {
        if (!out) return plat::E_POINTER;
        *out = nullptr;
        plat::VARIANT v;
        if (plat::Failed(GetProperty(u"Modes", &v)) || v.vt != plat::VT_UNKNOWN || !v.punkVal) {
            plat::VariantClear(&v);
            return plat::E_FAIL;
        }
        // The copy's reference goes to the caller.
        *out = static_cast<QelModeCollection*>(static_cast<QelObject*>(v.punkVal));
        return plat::S_OK;
    }
};
