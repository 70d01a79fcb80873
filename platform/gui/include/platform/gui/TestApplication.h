// For test programs: the one QApplication of the process, created on first use (tests run with
// the offscreen platform).
#pragma once
#include "platform/gui/FontSubstitutes.h"
#include <QApplication>
#include <cstdlib>

namespace plat::gui {

inline QApplication& TestApplication() {
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return *app;
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    // Never destroyed: tearing Qt down in the exit handlers races its own static objects.
    static QApplication* app = new QApplication(argc, argv);
    InstallFontSubstitutes();
    return *app;
}

} // namespace plat::gui
