// The handheld's closing program.
#include "CloseNimboApp.h"
#include "app/VersionResource.h"
#include "platform/gui/FontSubstitutes.h"
#include <QApplication>

// Runs the closing dialog once and turns its result into an exit code. The literal is split before
// the version because \01 would be read as one octal character.
QUELVA_VERSION_RESOURCE("CompanyName\0Quelva Systems\0ProductName\0CloseNimbo\0FileVersion\0" "1.0.0.1\0");

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    plat::gui::InstallFontSubstitutes();
    CCloseNimboApp program;
    // The dialog ends with 1 on success, which becomes exit code 0.
    return program.InitInstance() == 1 ? 0 : 1;
}
