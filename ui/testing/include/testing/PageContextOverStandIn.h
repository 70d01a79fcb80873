// The context a page is given in a test: every service of the stand-in as the program fills it,
// the string table, and the test's own prompter and main-dialog link (none: the process's own).
#pragma once
#include "pages/PageContext.h"
#include "pages/ServiceContext.h"
#include "platform/gui/StringTable.h"

namespace uitest {

inline PageContext PageContextOverStandIn(plat::gui::Prompter* prompter = nullptr, MainDialogLink* link = nullptr) {
    PageContext context = ServiceContext();
    context.strings = &plat::gui::StringTable::Instance();
    context.prompter = prompter;
    context.mainDialog = link;
    return context;
}

} // namespace uitest
