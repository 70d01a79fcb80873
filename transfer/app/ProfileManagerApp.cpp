// The transfer tool's start-up.
#include "app/ProfileManagerApp.h"
#include "app/TransferToolStrings.h"
#include "platform/Sockets.h"
#include "platform/gui/MessageBox.h"

namespace app {

// Runs the tool's single dialog between socket start-up and cleanup. The instance guard is set up
// in the constructor, so a second copy stops in InitInstance before it touches sockets or the
// handheld. InitInstance returns false on every path; the dialog's own result is kept in
// dialogResult_.
CProfileManagerApp::CProfileManagerApp(DialogOptions options)
    : guard_(guard::kHostdeskMutexName), options_(std::move(options)) {}

bool CProfileManagerApp::InitInstance() {
    if (!guard_.IsFirstInstance()) {
        plat::gui::MessageBox(nullptr, kAlreadyRunning, u"", plat::gui::MB_OK);
        return false;
    }
    if (plat::WSAStartup() != 0) {
        plat::gui::MessageBox(nullptr, LoadTransferToolString(kStringSocketsFailed), u"", plat::gui::MB_OK);
        return false;
    }
    CProfileManagerDlg dialog(library_, options_);
    if (dialog.OnInitDialog()) {
        dialog.show();
        dialogResult_ = dialog.exec();
    } else {
        dialogResult_ = 0;
    }
    // Reached only after a successful WSAStartup, so the two calls stay paired.
    plat::WSACleanup();
    return false;
}

} // namespace app
