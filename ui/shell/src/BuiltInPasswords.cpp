// Built-in passwords as settings of the system.
#include "shell/BuiltInPasswords.h"

// Names the setting behind each built-in password and checks typed text against it. Matches turns
// the enum value into a setting name through Key and hands it, with kStore, to MatchesStored. The
// comparison itself is left to the system's CheckPasswordSetting, so no stored value passes
// through this code.
const char16_t* CBuiltInPasswords::Key(BuiltInPassword which) {
    switch (which) {
    case BuiltInPassword::Service: return u"BuiltInServicePassword";
    case BuiltInPassword::Factory: return u"BuiltInFactoryPassword";
    case BuiltInPassword::User: return u"BuiltInUserPassword";
    case BuiltInPassword::Engineer: return u"EngineerPassword";
    case BuiltInPassword::AdminFallback: return u"AdminFallbackPassword";
    case BuiltInPassword::OperatorFallback: return u"OperatorFallbackPassword";
    }
    return u"";
}

int CBuiltInPasswords::MatchesStored(QelSystem* system, const char16_t* store, const char16_t* key,
                                     const std::u16string& typed) {
    // Without a system the answer is -1. Matches takes nothing but 1 as a match, so it returns
    // false in that case.
    if (!system) return -1;
    return system->CheckPasswordSetting(store, key, typed.c_str());
}

bool CBuiltInPasswords::Matches(QelSystem* system, BuiltInPassword which, const std::u16string& typed) {
    return MatchesStored(system, kStore, Key(which), typed) == 1;
}
