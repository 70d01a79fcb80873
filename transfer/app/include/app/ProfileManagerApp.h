// The transfer tool's application: one instance at a time, the remote API loaded at start, and
// the main dialog run modally.
#pragma once
#include "app/ProfileManagerDlg.h"
#include "guard/SingleInstanceGuard.h"
#include "transfer/RemoteApiLibrary.h"

namespace app {

class CProfileManagerApp {
public:
    explicit CProfileManagerApp(DialogOptions options = {});
    // Runs the dialog; false always (the program ends when the dialog ends).
    bool InitInstance();
    int DialogResult() const { return dialogResult_; }

private:
    guard::CSingleInstanceGuard guard_;
    transfer::RemoteApiLibrary library_;
    DialogOptions options_;
    int dialogResult_ = -1;
};

} // namespace app
