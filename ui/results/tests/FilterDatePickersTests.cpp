// The date pickers of the search filter (page 7) and the trend filter (page 44) in the main dialog
// over the stand-in, on a system whose language is English: the dates read in digits and the
// calendars in Russian, as the pages around them.
#include "PageLayout.h"
#include "results/SearchFilterView.h"
#include "results/StoredResultPages.h"
#include "results/TrendingFilterSetupView.h"
#include "platform/gui/Controls.h"
#include "testing/MainDialogTest.h"
#include <QCalendarWidget>
#include <QDateEdit>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Opens the main dialog for each test while the default locale is US English and checks the date
// pickers of the two filter pages. A picker or calendar that merely followed the default locale
// would show US dates or an English calendar and fail. The page creators are registered once for
// the suite, before a dialog is opened.
class FilterDatePickersTest : public uitest::MainDialogTest {
protected:
    static void SetUpTestSuite() { RegisterStoredResultPages(&CSetupInst::SetPageCreator); }
    static void TearDownTestSuite() {
        // Runs the same registration again with a callback that drops the creator it is given, so
        // the pages cleared are the ones registered, with no second list to keep in step.
        RegisterStoredResultPages([](int page, StoredResultPageCreator) { CSetupInst::SetPageCreator(page, nullptr); });
    }
    void SetUp() override {
        // Must come before the dialog opens, because widgets take up the default locale as they
        // are built.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        OpenMainDialog({}, Options{kModeAlloy});
    }
    void TearDown() override {
        // The dialog closes first, so it never lives under the restored locale.
        MainDialogTest::TearDown();
        QLocale::setDefault(old_);
    }
    // Default-constructed with the fixture, so it holds the default locale from before SetUp
    // replaces it.
    const QLocale old_;
};

TEST_F(FilterDatePickersTest, DatesReadInDigitsAndCalendarsInRussian) {
    struct Case {
        int page;
        std::vector<int> pickers;
        const char* screenshot;
    };
    const Case cases[] = {
        {CSearchFilterView::kPageIndex, {CSearchFilterView::kStartDate, CSearchFilterView::kEndDate}, "search-filter-dates"},
        {CTrendingFilterSetupView::kPageIndex,
         {CTrendingFilterSetupView::kStartDate, CTrendingFilterSetupView::kEndDate},
         "trend-filter-dates"},
    };
    // Year first, zero-padded, slashes only: 2026/12/27 matches, while 12/27/2026 or a month name
    // does not.
    const QRegularExpression digits(QStringLiteral("^\\d{4}/\\d{2}/\\d{2}$"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screenshot);
        ShowSettingsPage(c.page);
        QWidget* page = Settings()->Page(c.page);
        ASSERT_NE(page, nullptr);
        for (int id : c.pickers) {
            auto* picker = plat::gui::FindControl<QDateEdit>(page, id);
            ASSERT_NE(picker, nullptr) << id;
            picker->setDate(QDate(2026, 12, 27));
            const QString shown = picker->findChild<QLineEdit*>()->text();
            EXPECT_TRUE(digits.match(shown).hasMatch()) << shown.toStdString();
            ASSERT_NE(picker->calendarWidget(), nullptr);
            EXPECT_EQ(picker->calendarWidget()->locale().language(), QLocale::Russian);
        }
        pagelayout::ExpectPageFitsEverySize(*Settings(), QString::fromLatin1(c.screenshot));
    }
}

} // namespace
