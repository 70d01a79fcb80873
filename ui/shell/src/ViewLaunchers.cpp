// The settings menu's launchers and the module-wide current setup page.
#include "shell/ExternalViewLauncher.h"
#include "shell/InternalViewLauncher.h"
#include "pages/SetupBaseFormView.h"
#include "pages/SetupContainer.h"
#include "platform/gui/Messages.h"

namespace {
// Set together with the index, but a QPointer clears itself when its widget is destroyed while the
// index keeps its last value.
QPointer<QWidget> gCurrentPage;
int gCurrentIndex = -1;
ExternalViewProvider gProvider = nullptr;
} // namespace

QWidget* GetCurrentSetupPage() { return gCurrentPage; }
int GetCurrentSetupPageIndex() { return gCurrentIndex; }

void SetCurrentSetupPage(QWidget* page, int index) {
    gCurrentPage = page;
    gCurrentIndex = index;
}

bool CInternalViewLauncher::Launch() {
    CSetupBaseFormView* page = container_.Page(index_);
    // A page that refuses entry leaves the current page visible and still recorded.
    if (!page || !page->EnterPage()) return false;
    page->show();
    // Launching the page already shown must not hide it.
    if (QWidget* current = GetCurrentSetupPage(); current && current != page) current->hide();
    SetCurrentSetupPage(page, index_);
    return true;
}

bool CExternalViewLauncher::Launch() {
    int state = 2;
    view_->ShowView(state);
    // Sent whatever state came back; only state 1 counts as success.
    if (notify_) plat::gui::SendMessage(notify_, kViewRanMessage, 0, 0);
    return state == 1;
}

void SetExternalViewProvider(ExternalViewProvider provider) { gProvider = provider; }

// Returns null without a provider or when the provider supplies no view.
CExternalViewLauncher* CreateExternalViewLauncher() {
    if (!gProvider) return nullptr;
    std::shared_ptr<ExternalView> view = gProvider();
    return view ? new CExternalViewLauncher(std::move(view)) : nullptr;
}
