// The layout audit reads a tree as a user sees it: the rows of open branches at their indentation,
// not only the top level; a closed branch hides its rows; word wrap alone, which leaves the rows
// one line high, does not make a long row readable.
#include "platform/gui/LayoutAudit.h"
#include "platform/gui/TestApplication.h"
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

using plat::gui::LayoutFinding;

const QString kDay = QStringLiteral("12/21/26, 2 spectrum");
const QString kSpectrum = QStringLiteral("2 Corvath NDT Образец #1 Beam1");

struct Case {
    const char* what;
    bool open;
    bool wrap;
    bool clean;
};

// Year, month, day and a spectrum under it, as the overlay chooser lists stored spectra.
QTreeWidget* StoredSpectra(QWidget* parent, bool open, bool wrap) {
    auto* tree = new QTreeWidget(parent);
    tree->setObjectName(QStringLiteral("tree"));
    tree->setHeaderHidden(true);
    tree->setWordWrap(wrap);
    tree->setGeometry(10, 10, 220, 260);
    auto* year = new QTreeWidgetItem(tree, QStringList(QStringLiteral("2026")));
    auto* month = new QTreeWidgetItem(year, QStringList(QStringLiteral("12/2026")));
    auto* day = new QTreeWidgetItem(month, QStringList(kDay));
    new QTreeWidgetItem(day, QStringList(kSpectrum));
    year->setExpanded(true);
    month->setExpanded(true);
    day->setExpanded(open);
    return tree;
}

} // namespace

TEST(LayoutAuditTree, TheRowsOfOpenBranchesAreReadAtTheirIndentation) {
    plat::gui::TestApplication();
    const Case cases[] = {
        {"a spectrum row cut in an open day", true, false, false},
        {"the same day closed: its row is not in sight", false, false, true},
        {"word wrap on, the row still one line high", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto window = std::make_unique<QWidget>();
        window->resize(400, 300);
        QTreeWidget* tree = StoredSpectra(window.get(), c.open, c.wrap);
        window->show();
        QCoreApplication::processEvents();
        tree->doItemsLayout();
        QCoreApplication::processEvents();
        std::vector<LayoutFinding> findings = plat::gui::AuditLayout(*window);
        if (c.clean) {
            EXPECT_TRUE(findings.empty()) << findings.front().Describe().toStdString();
            continue;
        }
        ASSERT_FALSE(findings.empty());
        EXPECT_EQ(findings.front().kind, LayoutFinding::TextClipped);
        EXPECT_EQ(findings.front().objectName, QStringLiteral("tree"));
        EXPECT_EQ(findings.front().text, kSpectrum) << findings.front().Describe().toStdString();
    }
}
