// Built-in passwords as settings with their defaults.
#include "shell/BuiltInPasswords.h"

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

const char16_t* CBuiltInPasswords::Default(BuiltInPassword which) {
    switch (which) {
    case BuiltInPassword::Service: return u"7pq3tr";
    case BuiltInPassword::Factory: return u"5968";
    case BuiltInPassword::User: return u"3092";
    case BuiltInPassword::Engineer: return u"2481";
    case BuiltInPassword::AdminFallback: return u"a";
    case BuiltInPassword::OperatorFallback: return u"o";
    }
    return u"";
}

int CBuiltInPasswords::MatchesStored(QelSystem* system, const char16_t* key, const std::u16string& typed) {
    if (!system) return -1;
    return system->CheckPasswordSetting(kStore, key, typed.c_str());
}

bool CBuiltInPasswords::Matches(QelSystem* system, BuiltInPassword which, const std::u16string& typed) {
    const int stored = MatchesStored(system, Key(which), typed);
    if (stored >= 0) return stored == 1;
    return typed == Default(which);
}

std::u16string CBuiltInPasswords::ClearTextWhileDefault(QelSystem* system, BuiltInPassword which) {
    // A probe that cannot match tells "stored" (0) from "none stored" (-1).
    if (MatchesStored(system, Key(which), u"\x1F") >= 0) return {};
    return Default(which);
}
