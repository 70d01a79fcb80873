// The built-in passwords of the service accounts and the password prompts. Each is a password
// setting of the store "UI" (kept hashed by the system, which ships them with their values); the
// UI knows no password text of its own, so without the setting nothing matches.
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
    static constexpr const char16_t* kStore = u"UI";
    // The store of the passwords an administrator sets for the prompts ("admin", "operator").
    static constexpr const char16_t* kPromptStore = u"user";

    // The setting's key, e.g. "BuiltInServicePassword".
    static const char16_t* Key(BuiltInPassword which);
    // Whether typed equals the stored password (letter case counts); false when none is stored.
    static bool Matches(QelSystem* system, BuiltInPassword which, const std::u16string& typed);
    // A password stored under key in store: 1 matches, 0 differs, -1 none stored (also without a
    // system).
    static int MatchesStored(QelSystem* system, const char16_t* store, const char16_t* key, const std::u16string& typed);
};
