// The closing program's start-up.
#include "CloseNimboApp.h"
#include "CloseNimboDlg.h"
#include <QTimer>

// Queues OnInitDialog for exec's event loop, because it calls done, which could not end a loop not
// yet started.
int CCloseNimboApp::InitInstance() {
    CCloseNimboDlg dialog;
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.OnInitDialog(); });
    return dialog.exec();
}
