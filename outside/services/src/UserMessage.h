// QelUserMessage: a code and a text the UI posts to the system (the test command among them).
#pragma once
#include "EventObject.h"
#include "interfaces/QelMessages.h"

class UserMessage final : public EventObject<QelUserMessage> {
public:
    UserMessage() : EventObject(kUserMessageId) {}
    int GetCode() override { return IntValue(u"Code"); }
    void SetCode(int code) override { Set(u"Code", plat::Variant::FromInt(code)); }
    std::u16string GetText() override { return TextValue(u"Text"); }
    void SetText(const char16_t* text) override {
        Set(u"Text", plat::Variant::FromString(text ? text : u""));
    }
};
