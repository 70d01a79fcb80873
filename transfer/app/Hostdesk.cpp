// The transfer tool program.
#include "app/ProfileManagerApp.h"
#include "app/VersionResource.h"
#include "platform/gui/FontSubstitutes.h"
#include <QApplication>

// Embeds the version strings as NUL-separated name and value pairs and runs the tool. The font
// substitutes are installed after QApplication exists and before the dialog is built; the exit
// code is 0 whatever the dialog returned.
QUELVA_VERSION_RESOURCE("CompanyName\0Quelva Systems\0ProductName\0Hostdesk\0FileVersion\0" "1.0.0.1\0"
                        "LegalCopyright\0Copyright (C) Quelva Systems\0");

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    plat::gui::InstallFontSubstitutes();
    app::CProfileManagerApp tool;
    tool.InitInstance();
    return 0;
}
