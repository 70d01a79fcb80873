// The yardstick of the host's start-up: a Qt program that shows one window and says so on its
// error output, the way the host notes its main window.
#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <csignal>
#include <cstdio>

namespace {

class NotingWindow : public QWidget {
protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::Show && !noted_) {
            noted_ = true;
            std::fprintf(stderr, "one window: main window shown\n");
            std::fflush(stderr);
        }
        return QWidget::event(e);
    }

private:
    bool noted_ = false;
};

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    NotingWindow window;
    window.resize(800, 600);
    window.show();
    return QApplication::exec();
}
