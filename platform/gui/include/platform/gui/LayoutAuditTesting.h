// For test programs: lays a window out at a size and fails with every finding of the layout audit.
#pragma once
#include "platform/gui/LayoutAudit.h"
#include <QCoreApplication>
#include <QRect>
#include <QWidget>
#include <vector>
#include <gtest/gtest.h>

namespace plat::gui {

// Runs the event loop until the window's controls stop moving (layouts that a change of size or
// of a control's contents asked for have run), at most a few dozen turns.
inline void SettleLayout(QWidget& window) {
    const auto geometries = [&window] {
        std::vector<QRect> all;
        for (const QWidget* w : window.findChildren<QWidget*>()) all.push_back(w->isVisible() ? w->geometry() : QRect());
        return all;
    };
    std::vector<QRect> before = geometries();
    for (int turn = 0; turn < 40; ++turn) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
        std::vector<QRect> after = geometries();
        if (after == before) return;
        before = std::move(after);
    }
}

inline ::testing::AssertionResult LaysOutCleanly(QWidget& window, QSize size) {
    window.resize(size);
    window.show();
    QCoreApplication::processEvents();
    SettleLayout(window);
    const std::vector<LayoutFinding> findings = AuditLayout(window);
    if (findings.empty()) return ::testing::AssertionSuccess();
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    failure << window.metaObject()->className() << " \"" << window.objectName().toStdString() << "\" at "
            << size.width() << "x" << size.height() << ": " << findings.size() << " layout finding(s)";
    for (const LayoutFinding& f : findings) failure << "\n  " << f.Describe().toStdString();
    return failure;
}

} // namespace plat::gui
