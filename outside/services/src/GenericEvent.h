// An event of any class ID with named values only (what RaiseEvent posts).
#pragma once
#include "EventObject.h"
#include "interfaces/QelEvent.h"
#include <string>

class GenericEvent final : public EventObject<QelEvent> {
public:
    // The ID text is copied, so the event outlives its poster's text.
    explicit GenericEvent(std::u16string eventId)
        : EventObject<QelEvent>(nullptr), eventId_(std::move(eventId)) {}
    const char16_t* GetID() override { return eventId_.c_str(); }
    plat::HRESULT GetIDString(plat::BSTR* out) override {
        if (out) *out = plat::SysAllocString(eventId_.c_str());
        return 0;
    }

private:
    std::u16string eventId_;
};
