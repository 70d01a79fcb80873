// For test programs: lays a window out at a size and fails with every finding of the layout audit.
#pragma once
#include "platform/gui/LayoutAudit.h"
#include <QCoreApplication>
#include <QWidget>
#include <gtest/gtest.h>

namespace plat::gui {

inline ::testing::AssertionResult LaysOutCleanly(QWidget& window, QSize size) {
    window.resize(size);
    window.show();
    QCoreApplication::processEvents();
    const std::vector<LayoutFinding> findings = AuditLayout(window);
    if (findings.empty()) return ::testing::AssertionSuccess();
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    failure << window.metaObject()->className() << " \"" << window.objectName().toStdString() << "\" at "
            << size.width() << "x" << size.height() << ": " << findings.size() << " layout finding(s)";
    for (const LayoutFinding& f : findings) failure << "\n  " << f.Describe().toStdString();
    return failure;
}

} // namespace plat::gui
