// Login state and access level names.
#include "shell/LoginState.h"
#include <QString>

// Keeps the level and name of the logged-in user and the system the login pages work on, shared by
// the whole program, and converts levels to names and back.
int g_LoginLevel = kLevelUser;
std::u16string g_LoginUserName;

namespace {
QelSystem* gLoginSystem = nullptr;
}

void ResetLogin() {
    g_LoginLevel = kLevelUser;
    g_LoginUserName.clear();
}

std::u16string UserLevelToName(int level) {
    switch (level) {
    case kLevelFactory: return u"Factory";
    case kLevelAdmin: return u"Admin";
    case kLevelUser: return u"User";
    default: return u"Unknown";
    }
}

// Case is ignored, so "admin" gives kLevelAdmin; a name that matches none gives 3.
int UserLevelFromName(const std::u16string& name) {
    const QString text = QString::fromStdU16String(name);
    for (int level : {kLevelFactory, kLevelAdmin, kLevelUser})
        if (text.compare(QString::fromStdU16String(UserLevelToName(level)), Qt::CaseInsensitive) == 0) return level;
    return 3;
}

QelSystem* LoginSystem() { return gLoginSystem; }

void SetLoginSystem(QelSystem* system) { gLoginSystem = system; }
