// The standard selection page over the shipped standards, whose paint standards' names share their
// start: each name is shown whole, at both window sizes.
#include "CalibrationFixture.h"
#include "calc/CalibrationModule.h"
#include "calibration/CalStdSelection.h"
#include <QStyle>
#include <QTableWidget>

namespace {

using namespace calibration;
using P = CCalStdSelectionDlg;

class CalStdNamesTest : public CalibrationTest {
protected:
    P* Open() {
        Dialog().ShowPage(CMainDlg::kSettingsPage);
        auto* page = dynamic_cast<P*>(Container()->Page(P::kPageIndex));
        EXPECT_NE(page, nullptr);
        if (!page) return nullptr;
        page->m_pCalibrationModule = &module_;
        Container()->ShowPage(P::kPageIndex, true);
        Settle();
        return page;
    }
    // The names whose cell is narrower than the name needs.
    static QStringList CutNames(QTableWidget* table) {
        QStringList cut;
        // The item view's text margin on each side of a cell.
        const int margins = 2 * (table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1);
        for (int r = 0; r < table->rowCount(); ++r) {
            const QTableWidgetItem* item = table->item(r, P::kStandardColumn);
            if (table->columnWidth(P::kStandardColumn) < table->fontMetrics().horizontalAdvance(item->text()) + margins)
                cut << item->text();
        }
        return cut;
    }

    CCalibrationModule module_;
};

} // namespace

TEST_F(CalStdNamesTest, NamesThatShareTheirStartAreShownWholeAtEverySize) {
    P* page = Open();
    ASSERT_NE(page, nullptr);
    auto* table = FindControl<QTableWidget>(page, P::kStandards);
    QStringList names;
    for (int r = 0; r < table->rowCount(); ++r) names << table->item(r, P::kStandardColumn)->text();
    ASSERT_TRUE(names.contains(QStringLiteral("Paint Pb 1.0 on wood")) && names.contains(QStringLiteral("Paint Pb 1.5 on steel")))
        << names.join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(CutNames(table), QStringList());
    pagelayout::ExpectPageFitsEverySize(*page, QStringLiteral("calibration-standard-long-names"), [&] {
        page->RefreshPage();
        EXPECT_EQ(CutNames(table), QStringList());
        // The short name keeps the column's own width.
        EXPECT_GE(table->columnWidth(P::kStandardColumn), 80);
    });
}
