// Private messages and GUI-thread hand-over on Qt's event loop.
#include "platform/gui/Messages.h"
#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <chrono>
#include <future>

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
    // The answer comes back through a promise, so the hand-over is visible to the sanitizers as
    // well; a window destroyed before delivery answers 0.
    std::promise<LRESULT> answer;
    std::future<LRESULT> result = answer.get_future();
    QMetaObject::invokeMethod(
        window, [&answer, target, message, wParam, lParam]() { answer.set_value(target->OnMessage(message, wParam, lParam)); },
        Qt::BlockingQueuedConnection);
    return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready ? result.get() : 0;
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
    if (!wait) {
        QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
        return;
    }
    // As in SendMessage: the caller learns through a promise that the work is done, so what the
    // work wrote is visibly ordered before the caller reads it.
    std::promise<void> finished;
    std::future<void> done = finished.get_future();
    QMetaObject::invokeMethod(
        app,
        [&finished, &work]() {
            work();
            finished.set_value();
        },
        Qt::BlockingQueuedConnection);
    if (done.wait_for(std::chrono::seconds(0)) == std::future_status::ready) done.get();
}

void PostQuitMessage(int exitCode) {
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [exitCode]() { QCoreApplication::exit(exitCode); }, Qt::QueuedConnection);
}

} // namespace plat::gui
