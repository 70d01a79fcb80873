// QelUiRequest: request kinds as flags and three argument values.
#pragma once
#include "EventObject.h"
#include "interfaces/QelMessages.h"

// Keeps the flags and three argument values as named integer entries of the EventObject base, with
// no fields of its own. Value indexes run from 1 to 3; outside them GetValue gives 0 and SetValue
// refuses.
class UiRequest final : public EventObject<QelUiRequest> {
public:
    UiRequest() : EventObject(kUiRequestId) { SetFlags(0); }
    int GetFlags() override { return IntValue(u"Flags"); }
    void SetFlags(int flags) override { Set(u"Flags", plat::Variant::FromInt(flags)); }
    int GetValue(int index) override { return index >= 1 && index <= 3 ? IntValue(Name(index)) : 0; }
    plat::HRESULT SetValue(int index, int value) override {
        if (index < 1 || index > 3) return plat::E_INVALIDARG;
        Set(Name(index), plat::Variant::FromInt(value));
        return plat::S_OK;
    }

private:
    // Callers check the range first; index 3 reads names[2].
    static const char16_t* Name(int index) {
        static const char16_t* const names[] = {u"Value1", u"Value2", u"Value3"};
        return names[index - 1];
    }
};
