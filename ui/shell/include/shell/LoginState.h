// Who is logged in: the access level and name of the last login, read by the user pages and the
// option pages, and the system service the login and user pages use.
#pragma once
#include "interfaces/QelSystem.h"
#include <string>

// 0 Factory, 1 Admin, 2 User.
inline constexpr int kLevelFactory = 0;
inline constexpr int kLevelAdmin = 1;
inline constexpr int kLevelUser = 2;

extern int g_LoginLevel;
extern std::u16string g_LoginUserName;

// Back to a User with no name (logout).
void ResetLogin();

// "Factory", "Admin", "User", any other level "Unknown".
std::u16string UserLevelToName(int level);
// Ignores letter case; anything else gives 3.
int UserLevelFromName(const std::u16string& name);

// The system service of the login and user pages: the main dialog's context's, or the one a
// test put in.
QelSystem* LoginSystem();
void SetLoginSystem(QelSystem* system);
