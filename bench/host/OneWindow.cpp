// The yardstick of the host's start-up: a Qt program that shows one window and says so on its
// error output, the way the host notes its main window.
#include "NotingWindow.h"
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    NotingWindow window("one window");
    window.resize(800, 600);
    window.show();
    return QApplication::exec();
}
