// The yardsticks' main window: says on the error output when it is first shown, the way the host
// notes its main window.
#pragma once
#include <QEvent>
#include <QWidget>
#include <cstdio>

class NotingWindow : public QWidget {
public:
    explicit NotingWindow(const char* program) : program_(program) {}

protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::Show && !noted_) {
            noted_ = true;
            std::fprintf(stderr, "%s: main window shown\n", program_);
            std::fflush(stderr);
        }
        return QWidget::event(e);
    }

private:
    const char* program_;
    bool noted_ = false;
};
