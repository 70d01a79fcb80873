// The search filter pages over the stand-in: the element rows (page 9) with their checks and
// their mode, the mode and period (page 7) in its fixed date form under two locales, and the
// test-information texts (page 10); each page laid out at both sizes.
#include "FilterPageFixture.h"
#include "results/ElementFilterView.h"
#include "results/SearchFilterSettings.h"
#include "results/SearchFilterView.h"
#include "results/TestInfoFilterView.h"
#include <QDateEdit>
#include <QLocale>
#include <QTableWidget>

using namespace filterpages;

namespace {

using E = CElementFilterView;
using S = CSearchFilterView;
using T = CTestInfoFilterView;

// Reads columns 0 to 2, which the tests compare as element, minimum and maximum, so one comparison
// covers row count, order and texts. Each of these cells must hold an item, because
// QTableWidget::item gives null for a cell that was not set. An open bound therefore has to be an
// item with empty text.
std::vector<std::vector<QString>> Rows(const QTableWidget* list) {
    std::vector<std::vector<QString>> rows;
    for (int r = 0; r < list->rowCount(); ++r)
        rows.push_back({list->item(r, 0)->text(), list->item(r, 1)->text(), list->item(r, 2)->text()});
    return rows;
}

plat::SYSTEMTIME Today() {
    const QDate d = QDate::currentDate();
    plat::SYSTEMTIME t{};
    t.wYear = static_cast<plat::WORD>(d.year());
    t.wMonth = static_cast<plat::WORD>(d.month());
    t.wDay = static_cast<plat::WORD>(d.day());
    return t;
}

class SearchFilterPagesTest : public FilterPageTest {
protected:
    void SetUp() override {
        FilterPageTest::SetUp();
        QelPtr<QelMode> mode = Mode();
        // Only the count is cleared. NameNN, MinNN and MaxNN are not touched, so those entries
        // mean something only below the stored count.
        mode->SetSettingInt(u"user", u"SearchFilter\\Element", u"Count", 0);
        for (const char16_t* key : {u"ModeFilter", u"ElementFilter", u"TestInfoFilter", u"DateRangeFilter", u"Mode"})
            mode->SetSettingInt(u"user", u"SearchFilter", key, 0);
        for (const char16_t* key : {u"StartDate", u"EndDate"}) mode->SetSettingText(u"user", u"SearchFilter", key, u"");
    }
};

} // namespace

TEST_F(SearchFilterPagesTest, ElementRowsAreCheckedBeforeAddAndSavedWithMinusOneForAnOpenBound) {
    E page(context_);
    Attach(page);
    struct Entry {
        const char* element;
        const char* minimum;
        const char* maximum;
        bool accepted;
    };
    // The order of the entries matters. Iron goes in first, so that "FE" is a duplicate although
    // it is spelled otherwise. Chromium is refused with five different pairs of bounds before "cr"
    // with 0 and 0 is accepted, which shows that a refused entry leaves nothing behind, that equal
    // bounds are allowed and that 0 is a real bound, not an open one.
    const Entry entries[] = {
        {" fe ", "5", "", true},   // listed as Fe, stored with "-1" as its maximum
        {"FE", "1", "2", false},   // a second iron
        {"Cr", "5", "2", false},   // maximum below minimum
        {"Cr", "", "", false},     // both open
        {"Cr", "-3", "-1", false}, // both negative
        {"Cr", "5,5", "", false},  // no number: the search would read something else
        {"Cr", "abc", "7", false},
        {"Xx", "1", "", false},    // no element
        {"Ni", "", "12.5", true},
        {"cr", "0", "0", true},
    };
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.element + std::string("/") + e.minimum + "/" + e.maximum);
        Type(&page, E::kElementEdit, QString::fromUtf8(e.element));
        Type(&page, E::kMinimumEdit, QString::fromUtf8(e.minimum));
        Type(&page, E::kMaximumEdit, QString::fromUtf8(e.maximum));
        EXPECT_EQ(Enabled(&page, E::kAdd), e.accepted);
        if (e.accepted) Click(&page, E::kAdd);
    }
    EXPECT_EQ(Rows(page.List()), (std::vector<std::vector<QString>>{{"Fe", "5", ""}, {"Ni", "", "12.5"}, {"Cr", "0", "0"}}));
    EXPECT_FALSE(Enabled(&page, E::kDelete));
    page.List()->selectRow(2);
    Click(&page, E::kDelete);
    Click(&page, E::kSave);
    EXPECT_EQ(Setting(u"SearchFilter\\Element", u"Count"), u"2");
    EXPECT_EQ(Setting(u"SearchFilter\\Element", u"Name00"), u"Fe");
    EXPECT_EQ(Setting(u"SearchFilter\\Element", u"Min00"), u"5");
    // Iron has no maximum, and nickel below has no minimum. Both are stored as "-1", which cannot
    // be confused with a real bound of 0 such as chromium's above.
    EXPECT_EQ(Setting(u"SearchFilter\\Element", u"Max00"), u"-1");
    EXPECT_EQ(Setting(u"SearchFilter\\Element", u"Min01"), u"-1");
    EXPECT_EQ(Setting(u"SearchFilter", u"ElementFilter"), u"1");

    // After a restart the "-1" bounds are empty cells again.
    E again(context_);
    Attach(again);
    EXPECT_EQ(Rows(again.List()), (std::vector<std::vector<QString>>{{"Fe", "5", ""}, {"Ni", "", "12.5"}}));
    Click(&again, E::kReset);
    Click(&again, E::kSave);
    EXPECT_EQ(Setting(u"SearchFilter\\Element", u"Count"), u"0");
    EXPECT_EQ(Setting(u"SearchFilter", u"ElementFilter"), u"0");
    Click(&again, E::kBack);
    EXPECT_EQ(container_.shown, (std::vector<int>{7}));
}

// The page remembers the mode its rows came from until EnterPage loads it again. The test adds a
// row, switches the mode, saves, and then looks at both modes.
TEST_F(SearchFilterPagesTest, ElementRowsBelongToTheModeTheyWereLoadedFor) {
    E page(context_);
    Attach(page);
    Type(&page, E::kElementEdit, "Pb");
    Type(&page, E::kMinimumEdit, "100");
    Click(&page, E::kAdd);
    // Another mode becomes current while the unsaved row is on screen.
    int other = -1;
    // Takes the first mode that can be made current and is not the test's own; a negative result
    // from SetCurrentMode moves on to the next candidate. If none works, other stays -1 and the
    // assertion below ends the test, which needs two modes to show anything.
    for (int id : {7, 2, 15, 6})
        if (id != kMode && GetModeManager(true)->SetCurrentMode(id, 0) >= 0) {
            other = id;
            break;
        }
    ASSERT_NE(other, -1);
    QelPtr<QelMode> otherMode = Mode();
    otherMode->SetSettingInt(u"user", u"SearchFilter\\Element", u"Count", 0);
    // Save writes the row into the mode it belongs to, not into the current one.
    Click(&page, E::kSave);
    EXPECT_EQ(otherMode->GetSettingText(u"user", u"SearchFilter\\Element", u"Count", u""), u"0");
    // Shown again under the other mode, the page shows that mode's rows.
    ASSERT_TRUE(page.EnterPage());
    EXPECT_TRUE(Rows(page.List()).empty());
    // The first mode is made current again before the checks, since the page loads the rows of
    // whatever mode is current when it is entered.
    GetModeManager(true)->SetCurrentMode(kMode, 0);
    EXPECT_EQ(Setting(u"SearchFilter\\Element", u"Count"), u"1");
    EXPECT_EQ(Setting(u"SearchFilter\\Element", u"Name00"), u"Pb");
    ASSERT_TRUE(page.EnterPage());
    EXPECT_EQ(Rows(page.List()), (std::vector<std::vector<QString>>{{"Pb", "100", ""}}));
}

// The outer loop sets the locale that writes, the inner one the locale that reads, so what either
// locale stored is read under both.
TEST_F(SearchFilterPagesTest, ThePeriodIsStoredInOneFormAndReadBackTheSameUnderEveryLocale) {
    // A QLocale built without arguments copies the current default. It is put back at the end,
    // because the default is global to the program and would carry over into later tests.
    const QLocale old;
    for (const char* locale : {"ru_RU", "en_US"}) {
        SCOPED_TRACE(locale);
        QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
        for (const char16_t* key : {u"StartDate", u"EndDate"}) Mode()->SetSettingText(u"user", u"SearchFilter", key, u"");
        S page(context_);
        Attach(page);
        auto* start = plat::gui::FindControl<QDateEdit>(&page, S::kStartDate);
        auto* end = plat::gui::FindControl<QDateEdit>(&page, S::kEndDate);
        // The defaults are no bounds at all.
        EXPECT_EQ(start->date(), QDate(2007, 1, 1));
        EXPECT_EQ(end->date(), QDate::currentDate());
        Click(&page, S::kSave);
        EXPECT_EQ(Setting(u"SearchFilter", u"StartDate"), u"");
        EXPECT_EQ(Setting(u"SearchFilter", u"EndDate"), u"");
        EXPECT_EQ(Setting(u"SearchFilter", u"DateRangeFilter"), u"0");

        // 3 February (a day whose day and month read swapped as another date).
        start->setDate(QDate(2024, 2, 3));
        // Swapped, 3 February would read as 2 March and 5 November as 11 May. Both are valid
        // dates, so a mix-up would show only in the compared values.
        end->setDate(QDate(2024, 11, 5));
        Click(&page, S::kSave);
        EXPECT_EQ(Setting(u"SearchFilter", u"StartDate"), u"2024-02-03 00:00:00");
        // The end is stored as the last second of its day, so results measured during 5 November
        // still fall within the period.
        EXPECT_EQ(Setting(u"SearchFilter", u"EndDate"), u"2024-11-05 23:59:59");
        EXPECT_EQ(Setting(u"SearchFilter", u"DateRangeFilter"), u"1");
        // What the data page's search reads, under the other locale too.
        for (const char* reader : {"en_US", "ru_RU"}) {
            QLocale::setDefault(QLocale(QString::fromLatin1(reader)));
            // Starts as true, so the false expected below must have been written by
            // ReadSearchFilter.
            bool noFilter = true;
            const ResultSearchFilter f = ReadSearchFilter(Mode().Get(), Today(), noFilter);
            EXPECT_FALSE(noFilter);
            EXPECT_EQ(f.start.wYear * 10000 + f.start.wMonth * 100 + f.start.wDay, 20240203) << reader;
            EXPECT_EQ(f.end.wYear * 10000 + f.end.wMonth * 100 + f.end.wDay, 20241105) << reader;
            // 23 * 3600 + 59 * 60 + 59 = 82800 + 3540 + 59 = 86399, the last second of a day.
            EXPECT_EQ(f.end.wHour * 3600 + f.end.wMinute * 60 + f.end.wSecond, 86399) << reader;
        }
        // The inner loop ends with ru_RU as the default in both passes; the second page is to be
        // read under the locale that wrote the dates.
        QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
        S again(context_);
        Attach(again);
        EXPECT_EQ(plat::gui::FindControl<QDateEdit>(&again, S::kStartDate)->date(), QDate(2024, 2, 3));
        EXPECT_EQ(plat::gui::FindControl<QDateEdit>(&again, S::kEndDate)->date(), QDate(2024, 11, 5));
    }
    QLocale::setDefault(old);
}

TEST_F(SearchFilterPagesTest, ModeChoicesResetAndTheFinerFiltersSaveFirst) {
    // Gives the results database a result of this mode, which the combo box is later expected to
    // offer.
    standin::Store(kMode, standin::At(21, 9));
    S page(context_);
    Attach(page);
    struct Case {
        const char16_t* text;
        const char16_t* mode;
        const char16_t* modeFilter;
    };
    const Case cases[] = {{u"Cal Check", u"1", u"1"}, {u"ВСЕ", u"0", u"0"}};
    for (const Case& c : cases) {
        Choose(&page, S::kModeCombo, QString::fromStdU16String(c.text));
        Click(&page, S::kSave);
        EXPECT_EQ(Setting(u"SearchFilter", u"Mode"), c.mode);
        EXPECT_EQ(Setting(u"SearchFilter", u"ModeFilter"), c.modeFilter);
    }
    // The results database's modes are offered as well.
    EXPECT_GE(plat::gui::FindControl<QComboBox>(&page, S::kModeCombo)->findData(kMode), 2);

    // Reset switches both finer filters off at once and leaves mode and period until Save.
    Choose(&page, S::kModeCombo, "Cal Check");
    plat::gui::FindControl<QDateEdit>(&page, S::kStartDate)->setDate(QDate(2020, 6, 1));
    Click(&page, S::kSave);
    // The switches are set directly in the settings, without the page; its buttons show them only
    // after EnterPage has read them.
    Mode()->SetSettingInt(u"user", u"SearchFilter", u"ElementFilter", 1);
    Mode()->SetSettingInt(u"user", u"SearchFilter", u"TestInfoFilter", 1);
    ASSERT_TRUE(page.EnterPage());
    auto* testInfo = plat::gui::FindControl<CK73Button>(&page, S::kTestInfoConfig);
    auto* element = plat::gui::FindControl<CK73Button>(&page, S::kElementConfig);
    EXPECT_TRUE(testInfo->IsChecked());
    EXPECT_TRUE(element->IsChecked());
    Click(&page, S::kReset);
    EXPECT_FALSE(testInfo->IsChecked());
    EXPECT_FALSE(element->IsChecked());
    EXPECT_EQ(Setting(u"SearchFilter", u"ElementFilter"), u"0");
    EXPECT_EQ(Setting(u"SearchFilter", u"TestInfoFilter"), u"0");
    EXPECT_EQ(Setting(u"SearchFilter", u"Mode"), u"1");
    EXPECT_EQ(Setting(u"SearchFilter", u"StartDate"), u"2020-06-01 00:00:00");
    EXPECT_EQ(plat::gui::FindControl<QComboBox>(&page, S::kModeCombo)->currentText(), QStringLiteral("ВСЕ"));

    // "Конфиг..." stores what is shown, then opens the finer filter.
    Choose(&page, S::kModeCombo, "Cal Check");
    Click(&page, S::kTestInfoConfig);
    // Reset had returned the start date on screen to its default, so the empty text here, in place
    // of 2020-06-01, shows that the button saved the page before opening page 10.
    EXPECT_EQ(Setting(u"SearchFilter", u"StartDate"), u"");
    EXPECT_EQ(Setting(u"SearchFilter", u"Mode"), u"1");
    Choose(&page, S::kModeCombo, "ВСЕ");
    Click(&page, S::kElementConfig);
    EXPECT_EQ(Setting(u"SearchFilter", u"Mode"), u"0");
    EXPECT_EQ(container_.shown, (std::vector<int>{10, 9}));
}

// The edits are numbered from 1 and the settings from 00, so edit 1 belongs to Field00 and edit 16
// to Field15.
TEST_F(SearchFilterPagesTest, TestInformationTextsAreTrimmedAndResetThenBackKeepsTheStoredOnes) {
    T page(context_);
    Attach(page);
    Type(&page, T::EditId(1), "  Лот 7  ");
    Type(&page, T::EditId(16), "x");
    Click(&page, T::kSave);
    EXPECT_EQ(Setting(u"SearchFilter\\TestInfo", u"Field00"), u"Лот 7");
    EXPECT_EQ(Setting(u"SearchFilter\\TestInfo", u"Field15"), u"x");
    EXPECT_EQ(Setting(u"SearchFilter", u"TestInfoFilter"), u"1");
    // The edits of fields 13 to 16 are 1181..1184.
    EXPECT_EQ(T::EditId(13), 1181);
    // The control ids are not one unbroken run: 12 gives 1177 and 13 gives 1181, so an id cannot
    // be had by adding a fixed offset to the field number.
    EXPECT_EQ(T::EditId(12), 1177);

    // Reset clears the edits but stores nothing, and Back leaves without saving, so the next
    // EnterPage fills the edits from the settings again.
    Click(&page, T::kReset);
    Click(&page, T::kBack);
    EXPECT_EQ(container_.shown, (std::vector<int>{7}));
    EXPECT_EQ(Setting(u"SearchFilter\\TestInfo", u"Field00"), u"Лот 7");
    ASSERT_TRUE(page.EnterPage());
    EXPECT_EQ(plat::gui::FindControl<QLineEdit>(&page, T::EditId(1))->text(), QStringLiteral("Лот 7"));

    // Blanks only are no texts: the condition goes off.
    Type(&page, T::EditId(1), "   ");
    Type(&page, T::EditId(16), "");
    Click(&page, T::kSave);
    EXPECT_EQ(Setting(u"SearchFilter\\TestInfo", u"Field00"), u"");
    EXPECT_EQ(Setting(u"SearchFilter", u"TestInfoFilter"), u"0");
}

TEST_F(SearchFilterPagesTest, EachPageLaysOutAtBothSizes) {
    S search(context_);
    Attach(search);
    pagelayout::ExpectPageFitsEverySize(search, QStringLiteral("search-filter-page7"));
    E element(context_);
    Attach(element);
    Type(&element, E::kElementEdit, "Fe");
    Type(&element, E::kMinimumEdit, "5");
    Click(&element, E::kAdd);
    pagelayout::ExpectPageFitsEverySize(element, QStringLiteral("element-filter-page9"));
    T testInfo(context_);
    Attach(testInfo);
    pagelayout::ExpectPageFitsEverySize(testInfo, QStringLiteral("test-info-filter-page10"));
}

TEST_F(SearchFilterPagesTest, ThePeriodsPickersReachTodayEachTimeThePageIsEntered) {
    S page(context_);
    Attach(page);
    // As if the page had been made the day before and the program had run past midnight.
    const QDate today = QDate::currentDate();
    // Moves the latest day to yesterday, and with it the end date shown, since a QDateEdit pulls
    // its date into the allowed range. Only EnterPage can bring today back into reach.
    for (int id : {S::kStartDate, S::kEndDate})
        plat::gui::FindControl<QDateEdit>(&page, id)->setDateRange(QDate(2007, 1, 1), today.addDays(-1));
    ASSERT_TRUE(page.EnterPage());
    for (int id : {S::kStartDate, S::kEndDate}) EXPECT_EQ(plat::gui::FindControl<QDateEdit>(&page, id)->maximumDate(), today) << id;
}
