// The built-in passwords of the service accounts and the password prompts. Each is a password
// setting of the store "user" (kept hashed by the system service) with a default that holds
// while none is stored; the texts are never logged or shown.
#pragma once
#include "interfaces/QelSystem.h"
#include <string>

enum class BuiltInPassword {
    Service,         // "quelva", level 0
    Factory,         // "Factory", the default administrator, the factory prompt
    User,            // "quelva", level 2
    Engineer,        // the engineer prompt
    AdminFallback,   // the administrator prompt while no administrator password is stored
    OperatorFallback // the operator prompt while no operator password is stored
};

class CBuiltInPasswords {
public:
    static constexpr const char16_t* kStore = u"user";

    // The setting's key, e.g. "BuiltInServicePassword".
    static const char16_t* Key(BuiltInPassword which);
    // Whether typed equals the password (letter case counts): the stored one, else the default.
    static bool Matches(QelSystem* system, BuiltInPassword which, const std::u16string& typed);
    // A password stored under key (section "password" of the store "user"): 1 matches, 0 differs,
    // -1 none stored (also without a system).
    static int MatchesStored(QelSystem* system, const char16_t* key, const std::u16string& typed);
    // The default text while no password is stored for it; empty once one is stored (its text
    // cannot be read back).
    static std::u16string ClearTextWhileDefault(QelSystem* system, BuiltInPassword which);

private:
    static const char16_t* Default(BuiltInPassword which);
};
