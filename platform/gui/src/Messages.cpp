// Private messages and GUI-thread hand-over on Qt's event loop.
#include "platform/gui/Messages.h"
#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

namespace plat::gui {

MessageTarget::~MessageTarget() = default;

bool PostMessage(QObject* window, unsigned message, WPARAM wParam, LPARAM lParam) {
    auto* target = dynamic_cast<MessageTarget*>(window);
    if (!target) return false;
    // The window is the call's context: a window destroyed before delivery never sees it.
    return QMetaObject::invokeMethod(
        window, [target, message, wParam, lParam]() { target->OnMessage(message, wParam, lParam); },
        Qt::QueuedConnection);
}

LRESULT SendMessage(QObject* window, unsigned message, WPARAM wParam, LPARAM lParam) {
    auto* target = dynamic_cast<MessageTarget*>(window);
    if (!target) return 0;
    if (window->thread() == QThread::currentThread()) return target->OnMessage(message, wParam, lParam);
    LRESULT result = 0;
    QMetaObject::invokeMethod(
        window, [&result, target, message, wParam, lParam]() { result = target->OnMessage(message, wParam, lParam); },
        Qt::BlockingQueuedConnection);
    return result;
}

bool IsGuiThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return !app || app->thread() == QThread::currentThread();
}

void RunOnGuiThread(std::function<void()> work, bool wait) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || app->thread() == QThread::currentThread()) {
        work();
        return;
    }
    QMetaObject::invokeMethod(app, std::move(work), wait ? Qt::BlockingQueuedConnection : Qt::QueuedConnection);
}

void PostQuitMessage(int exitCode) {
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [exitCode]() { QCoreApplication::exit(exitCode); }, Qt::QueuedConnection);
}

} // namespace plat::gui
