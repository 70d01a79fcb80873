// Waiting on what a test needs (a file written, a dialog shown, a worker's last event) rather than
// on a number of event-loop turns: the GUI thread keeps working until the condition holds or the
// time is up, and the failure says what never came.
#pragma once
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>
#include <string>

namespace uitest {

inline constexpr int kDefaultWaitMs = 20000;

template <typename Condition>
::testing::AssertionResult WaitUntil(Condition&& condition, const std::string& what, int ms = kDefaultWaitMs) {
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (condition()) return ::testing::AssertionSuccess();
        if (timer.elapsed() > ms)
            return ::testing::AssertionFailure() << "waited " << ms << " ms for " << what << ", in vain";
        QThread::msleep(1);
    }
}

namespace detail {
// Counts what the GUI thread's objects are sent while it looks.
class EventCounter : public QObject {
public:
    int seen = 0;
    bool eventFilter(QObject*, QEvent*) override {
        ++seen;
        return false;
    }
};
} // namespace detail

// What is already posted to the GUI thread (a layout, a queued slot, an item view's zero timer)
// done, and what that posts in turn, for a few rounds or until a round finds nothing more. It does
// not wait for another thread: a worker that keeps posting (a running measurement) is not followed
// to its end, so a test still sees the state in between; for a change that another thread or a
// timer with a time brings, wait for it with WaitUntil.
inline void Pump() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    detail::EventCounter counter;
    app->installEventFilter(&counter);
    for (int round = 0; round < 5; ++round) {
        counter.seen = 0;
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        if (counter.seen == 0) break;
    }
    app->removeEventFilter(&counter);
}

} // namespace uitest
