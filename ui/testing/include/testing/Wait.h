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

// What is already posted to the GUI thread (a layout, a queued slot) done; for a change that a
// later event brings, wait for it with WaitUntil.
inline void Pump() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

} // namespace uitest
