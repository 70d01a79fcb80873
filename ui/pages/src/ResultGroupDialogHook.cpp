// Where the main dialog finds the result-group dialog.
#include "pages/ResultGroupDialogHook.h"

namespace {
ResultGroupDialogOpener& TheOpener() {
    static ResultGroupDialogOpener opener;
    return opener;
}
} // namespace

void SetResultGroupDialogOpener(ResultGroupDialogOpener opener) {
    TheOpener() = std::move(opener);
}

// False means that no opener is set and nothing was shown. True says only that the opener was
// called, not what came of the dialog.
bool OpenResultGroupDialog(const PageContext& context, QWidget* parent, QelObject* shown) {
    if (!TheOpener()) return false;
    TheOpener()(context, parent, shown);
    return true;
}
