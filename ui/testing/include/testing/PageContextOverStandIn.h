// The context a page is given in a test: the stand-in's system and mode manager, the string
// table, and the test's own prompter and main-dialog link (none: the process's own).
#pragma once
#include "pages/PageContext.h"
#include "pages/SystemAccess.h"
#include "platform/gui/StringTable.h"

namespace uitest {

inline PageContext PageContextOverStandIn(plat::gui::Prompter* prompter = nullptr, MainDialogLink* link = nullptr) {
    PageContext context;
    context.system = GetSystem(true);
    context.modeManager = GetModeManager(true);
    context.strings = &plat::gui::StringTable::Instance();
    context.prompter = prompter;
    context.mainDialog = link;
    return context;
}

} // namespace uitest
