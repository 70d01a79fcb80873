// The data page's result list over the real system and mode services: filter reading, filter
// comparison, the search on show, the reload with timer 1, and navigation over three fixture days.
#include "StandIn.h"
#include "results/ResultList.h"
#include "results/SearchFilterSettings.h"
#include <QLocale>

namespace {

// Runs ResultList without a window by giving it hooks that record what the page would do: how
// often a result was shown, the last navigation state and the timer delays asked for. Filter
// settings are written to the current mode, and ApplySearchFilter or ReadSearchFilter picks them
// up from there. The list searches the stored rows, moves its current entry and reports through
// the hooks, so the tests compare the current id and the navigation texts with rows whose order
// and days they know. Reading and comparing filters is also tested directly, without a list.
constexpr int kMode = 5;

// A fixed date keeps the default filter predictable: its end is expected on the following day, the
// 24th, at hour 23.
plat::SYSTEMTIME Today() {
    return standin::At(23, 12);
}

// Asks the mode manager on each call, so a caller gets the mode that is current then; the pointer
// stays empty if none is delivered.
QelPtr<QelMode> CurrentMode() {
    QelPtr<QelMode> mode;
    GetModeManager(true)->GetCurrentMode(mode.Out());
    return mode;
}

// Overwrites the settings with neutral values: 0 for the switches, the mode and the element count,
// and empty text for the rest. Settings stay with the mode between cases, so a value left over
// would leak into the next one.
void ClearFilterSettings(QelMode* mode) {
    for (const char16_t* key : {u"ModeFilter", u"ElementFilter", u"TestInfoFilter", u"DateRangeFilter", u"Mode"})
        mode->SetSettingInt(u"user", u"SearchFilter", key, 0);
    for (const char16_t* key : {u"StartDate", u"EndDate"})
        mode->SetSettingText(u"user", u"SearchFilter", key, u"");
    // Field00 to Field15 are the texts that become info1 to info16 in the filter.
    for (int i = 0; i < 16; ++i)
        mode->SetSettingText(u"user", u"SearchFilter\\TestInfo", plat::Format(u"Field%02d", i).c_str(), u"");
    mode->SetSettingInt(u"user", u"SearchFilter\\Element", u"Count", 0);
    // Three slots cover the two that a case below fills.
    for (int j = 0; j < 3; ++j)
        for (const char16_t* key : {u"Name%02d", u"Min%02d", u"Max%02d"})
            mode->SetSettingText(u"user", u"SearchFilter\\Element", plat::Format(key, j).c_str(), u"");
}

class ResultListTest : public ::testing::Test {
protected:
    void SetUp() override {
        standin::EmptyResults();
        ASSERT_TRUE(GetModeManager(true));
        GetModeManager(true)->SetCurrentMode(kMode, 0);
        mode_ = CurrentMode();
        ASSERT_TRUE(mode_);
        // The filter must be neutral before a list is built, since its first search reads these
        // settings.
        ClearFilterSettings(mode_.Get());
        standin::System()->DeleteSetting(u"User1", u"General", u"DateFormatString");
    }
    // Day 21: two results, day 22: one, day 23: three.
    void StoreDays() {
        // Braced initialisers run from left to right, so the ids are stored in time order. Index 0
        // and 1 fall on the 21st, 2 on the 22nd and 3 to 5 on the 23rd; the tests rely on these
        // positions.
        ids_ = {standin::Store(kMode, standin::At(21, 9)),  standin::Store(kMode, standin::At(21, 10)),
                standin::Store(kMode, standin::At(22, 8)),  standin::Store(kMode, standin::At(23, 7)),
                standin::Store(kMode, standin::At(23, 8)),  standin::Store(kMode, standin::At(23, 9))};
    }
    // The hooks capture the fixture and reach the list through list_, so showCurrentResult may run
    // only once the new list has been assigned to it, not during construction.
    ResultList::Hooks Hooks() {
        ResultList::Hooks h;
        h.system = [] { return standin::System(); };
        h.currentMode = [] { return CurrentMode(); };
        // Showing a result asks the list for its navigation, which comes back through
        // showNavigation into nav_. A move therefore updates both the count and the texts.
        h.showCurrentResult = [this] {
            ++shown_;
            list_->UpdateNavigation();
        };
        h.showNavigation = [this](const NavigationState& n) { nav_ = n; };
        // The delay is only recorded and no timer runs; the tests call ReloadResultList themselves
        // where the timer would.
        h.setTimer = [this](int ms) { timers_.push_back(ms); };
        h.today = Today;
        return h;
    }
    // Gives -1 when the list has no current entry, so a comparison with a real id fails instead of
    // reading through null.
    int CurrentId() const { return list_->Current() ? list_->Current()->id : -1; }

    QelPtr<QelMode> mode_;
    std::vector<int> ids_;
    std::unique_ptr<ResultList> list_;
    int shown_ = 0;
    NavigationState nav_;
    std::vector<int> timers_;
};

} // namespace

TEST_F(ResultListTest, TheStoredFilterIsReadFromTheCurrentModesUserSettings) {
    // store writes settings into a cleared mode. check gets the filter read from them and the flag
    // that says no filter is set.
    struct Case {
        const char* what;
        std::function<void(QelMode*)> store;
        std::function<void(const ResultSearchFilter&, bool)> check;
    };
    const Case cases[] = {
        {"no switch: the default filter", [](QelMode*) {},
         [](const ResultSearchFilter& f, bool none) {
             EXPECT_TRUE(none);
             // Year 0 marks a date bound as open.
             EXPECT_EQ(f.start.wYear, 0);
             EXPECT_EQ(f.end.wDay, 24);
             EXPECT_EQ(f.end.wHour, 23);
             EXPECT_EQ(f.end.wMinute, 0);
             EXPECT_EQ(f.mode, 0);
             EXPECT_TRUE(f.testInfo.empty() && f.elements.empty());
         }},
        {"mode switch",
         [](QelMode* m) {
             m->SetSettingInt(u"user", u"SearchFilter", u"ModeFilter", 1);
             m->SetSettingInt(u"user", u"SearchFilter", u"Mode", 15);
         },
         [](const ResultSearchFilter& f, bool none) {
             EXPECT_FALSE(none);
             EXPECT_EQ(f.mode, 15);
             // Once a switch is on, the default end date no longer applies, so without a date
             // range the end is open too.
             EXPECT_EQ(f.end.wYear, 0);
         }},
        {"mode value without its switch",
         [](QelMode* m) {
             // Another switch is turned on so that the filter counts as set; the stored mode 15
             // must still be ignored because ModeFilter is 0.
             m->SetSettingInt(u"user", u"SearchFilter", u"TestInfoFilter", 1);
             m->SetSettingInt(u"user", u"SearchFilter", u"Mode", 15);
         },
         [](const ResultSearchFilter& f, bool) { EXPECT_EQ(f.mode, 0); }},
        {"date range with an empty start and a fixed-form end",
         [](QelMode* m) {
             // StartDate is still empty from the clearing, so only the end gets a value.
             m->SetSettingInt(u"user", u"SearchFilter", u"DateRangeFilter", 1);
             m->SetSettingText(u"user", u"SearchFilter", u"EndDate", u"2026-12-22 18:30:05");
         },
         [](const ResultSearchFilter& f, bool) {
             EXPECT_EQ(f.start.wYear, 0);
             EXPECT_EQ(f.end.wYear, 2026);
             EXPECT_EQ(f.end.wDay, 22);
             EXPECT_EQ(f.end.wHour, 18);
             EXPECT_EQ(f.end.wMinute, 30);
             EXPECT_EQ(f.end.wSecond, 5);
         }},
        {"a date text in another form leaves the bound open",
         [](QelMode* m) {
             m->SetSettingInt(u"user", u"SearchFilter", u"DateRangeFilter", 1);
             m->SetSettingText(u"user", u"SearchFilter", u"StartDate", u"22.12.2026 18:30");
         },
         [](const ResultSearchFilter& f, bool) { EXPECT_EQ(f.start.wYear, 0); }},
        {"test-information fields as info1 ... info16",
         [](QelMode* m) {
             m->SetSettingInt(u"user", u"SearchFilter", u"TestInfoFilter", 1);
             m->SetSettingText(u"user", u"SearchFilter\\TestInfo", u"Field00", u"Lot 1");
             // The fourteen fields between the first and the last are empty and add no condition.
             m->SetSettingText(u"user", u"SearchFilter\\TestInfo", u"Field15", u"x");
         },
         [](const ResultSearchFilter& f, bool) {
             EXPECT_EQ(f.testInfo, (std::vector<TestInfoCondition>{{u"info1", u"Lot 1"}, {u"info16", u"x"}}));
         }},
        {"element names normalised, missing bounds -1",
         [](QelMode* m) {
             m->SetSettingInt(u"user", u"SearchFilter", u"ElementFilter", 1);
             // Two elements are announced, and the second has a name but no bounds. Its empty
             // Min01 and Max01 become -1, which stands for no limit.
             m->SetSettingInt(u"user", u"SearchFilter\\Element", u"Count", 2);
             m->SetSettingText(u"user", u"SearchFilter\\Element", u"Name00", u"fe");
             m->SetSettingText(u"user", u"SearchFilter\\Element", u"Min00", u"1.5");
             m->SetSettingText(u"user", u"SearchFilter\\Element", u"Max00", u"70.25");
             m->SetSettingText(u"user", u"SearchFilter\\Element", u"Name01", u"CR");
         },
         [](const ResultSearchFilter& f, bool) {
             EXPECT_EQ(f.elements, (std::vector<ElementCondition>{{u"Fe", 1.5, 70.25}, {u"Cr", -1.0, -1.0}}));
         }},
    };
    // The same stored texts read alike whatever the user's locale.
    for (const char* locale : {"ru_RU", "en_US"}) {
        // Russian writes decimals with a comma, so reading the stored 1.5 by the user's locale
        // would go wrong.
        QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
        for (const Case& c : cases) {
            ClearFilterSettings(mode_.Get());
            c.store(mode_.Get());
            bool none = false;
            const ResultSearchFilter f = ReadSearchFilter(mode_.Get(), Today(), none);
            SCOPED_TRACE(std::string(locale) + ": " + c.what);
            c.check(f, none);
        }
    }
    // The default locale belongs to the whole process, so it is set back to C for the tests that
    // follow.
    QLocale::setDefault(QLocale::c());
}

// The day of the week is the one difference that does not count, as it follows from the date.
TEST_F(ResultListTest, FiltersAreTheSameOnlyWhenEveryPartIsEqual) {
    const ResultSearchFilter base = MakeDefaultFilter(Today());
    struct Case {
        const char* what;
        std::function<void(ResultSearchFilter&)> change;
        bool same;
    };
    const Case cases[] = {
        {"unchanged", [](ResultSearchFilter&) {}, true},
        {"day of the week only", [](ResultSearchFilter& f) { f.end.wDayOfWeek = (f.end.wDayOfWeek + 1) % 7; }, true},
        {"end second", [](ResultSearchFilter& f) { f.end.wSecond = 1; }, false},
        {"start", [](ResultSearchFilter& f) { f.start.wYear = 2020; }, false},
        {"mode", [](ResultSearchFilter& f) { f.mode = 5; }, false},
        {"test information text", [](ResultSearchFilter& f) { f.testInfo = {{u"info1", u"a"}}; }, false},
        {"element maximum", [](ResultSearchFilter& f) { f.elements = {{u"Fe", -1.0, 2.0}}; }, false},
    };
    for (const Case& c : cases) {
        // Each case changes a fresh copy, so exactly one part differs from the base.
        ResultSearchFilter other = base;
        c.change(other);
        EXPECT_EQ(IsSameSearchFilter(base, other), c.same) << c.what;
    }
    ResultSearchFilter a = base, b = base;
    // The cases above compare filled lists with empty ones only. Two separately built lists with
    // the same content must count as equal.
    a.elements = {{u"Fe", 1.0, -1.0}};
    b.elements = {{u"Fe", 1.0, -1.0}};
    EXPECT_TRUE(IsSameSearchFilter(a, b));
}

TEST_F(ResultListTest, ShowingThePageSearchesOnlyWhenTheFilterChangedOrResultsWereDeleted) {
    StoreDays();
    list_ = std::make_unique<ResultList>(Hooks());
    list_->ApplySearchFilter(true);
    EXPECT_EQ(list_->Count(), 6);
    EXPECT_EQ(CurrentId(), ids_[5]);
    EXPECT_EQ(shown_, 1);
    EXPECT_FALSE(nav_.filterActive);
    // The keys are written year, month, day, so the map's text order is also the order of the
    // days.
    EXPECT_EQ(list_->DayIndex(), (std::map<std::u16string, int>{{u"26/12/21", 2}, {u"26/12/22", 1}, {u"26/12/23", 3}}));

    // Shown again with the stored filter equal to the current one: no new search.
    list_->ApplySearchFilter(false);
    // A search would have shown a result again, so the unchanged count proves that none ran.
    EXPECT_EQ(shown_, 1);

    // Deleted results: the next show searches again although the filter is the same.
    ASSERT_TRUE(standin::Sql(plat::Format(u"DELETE FROM AnalysisResults WHERE ID = %d", ids_[5])));
    // The row was deleted by SQL, which the list cannot notice; this call is what makes the next
    // show search.
    list_->MarkResultsDeleted();
    list_->ApplySearchFilter(false);
    EXPECT_EQ(list_->Count(), 5);
    EXPECT_EQ(CurrentId(), ids_[4]);

    // A changed stored filter searches with it and checks "Фильтр".
    mode_->SetSettingInt(u"user", u"SearchFilter", u"DateRangeFilter", 1);
    // The end lies at the last second of the 22nd, which leaves the two results of the 21st and
    // the one of the 22nd.
    mode_->SetSettingText(u"user", u"SearchFilter", u"EndDate", u"2026-12-22 23:59:59");
    list_->ApplySearchFilter(false);
    EXPECT_EQ(list_->Count(), 3);
    EXPECT_EQ(CurrentId(), ids_[2]);
    EXPECT_TRUE(nav_.filterActive);
}

TEST_F(ResultListTest, AReloadRetriesThreeTimesWhileTheListIsUnchangedAndKeepsTheShownResult) {
    StoreDays();
    list_ = std::make_unique<ResultList>(Hooks());
    list_->ApplySearchFilter(true);
    // Moving off the newest result makes keeping the shown one distinguishable from jumping to the
    // newest.
    list_->OnPrevious();
    ASSERT_EQ(CurrentId(), ids_[4]);

    // Unchanged: timer 1 at 200 ms three times, then nothing, and the next reload re-arms only.
    for (int round = 0; round < 5; ++round)
        list_->ReloadResultList();
    EXPECT_EQ(timers_, (std::vector<int>{200, 200, 200}));
    list_->ReloadResultList();
    // Five unchanged reloads asked for the timer three times, and the sixth asks again: the count
    // of retries starts over instead of staying used up.
    EXPECT_EQ(timers_.size(), 4u);

    // Same length, other ids (one deleted, one new): the list changes and the shown result stays.
    timers_.clear();
    // One row goes and one comes, so the length stays 6 and only a comparison of the ids can find
    // the change.
    ASSERT_TRUE(standin::Sql(plat::Format(u"DELETE FROM AnalysisResults WHERE ID = %d", ids_[0])));
    const int added = standin::Store(kMode, standin::At(23, 10));
    list_->ReloadResultList();
    // A changed list is what the retries wait for, so no further timer is asked for.
    EXPECT_TRUE(timers_.empty());
    ASSERT_EQ(list_->Count(), 6);
    std::vector<ResultListEntry> newest;
    // Position 5 counts from 0, so this fetches the last of the six entries.
    standin::System()->GetSearchWindow(5, 1, newest);
    ASSERT_EQ(newest.size(), 1u);
    EXPECT_EQ(newest[0].id, added);
    EXPECT_EQ(CurrentId(), ids_[4]);
    // The shown id is the same but its place has moved. With the oldest gone it is fourth of six
    // instead of fifth, and the new result makes it second of four on the 23rd.
    EXPECT_EQ(nav_.goToText, u"2");
    EXPECT_EQ(nav_.ofLine, u"из 4 за 12/23/26 (4 из 6)");

    // The shown result deleted: the newest is shown.
    ASSERT_TRUE(standin::Sql(plat::Format(u"DELETE FROM AnalysisResults WHERE ID = %d", ids_[4])));
    list_->ReloadResultList();
    EXPECT_EQ(CurrentId(), added);
}

TEST_F(ResultListTest, NavigationStepsByResultByDayAndByNumberWithinTheDay) {
    StoreDays();
    // The format is set before the first search, so the dates read 23.12.2026 rather than 12/23/26
    // as in the reload test.
    standin::System()->SetSetting(u"General", u"User1", u"DateFormatString", u"%d.%m.%Y", true);
    list_ = std::make_unique<ResultList>(Hooks());
    list_->ApplySearchFilter(true);
    // Newest: third of three on the 23rd; no next, no next day.
    EXPECT_EQ(nav_.goToText, u"3");
    EXPECT_EQ(nav_.ofLine, u"из 3 за 23.12.2026 (6 из 6)");
    EXPECT_TRUE(nav_.previous && !nav_.next && nav_.previousDay && !nav_.nextDay);

    // The steps form one walk, each starting where the one before ended. number is the place
    // within the day, while ofLine also gives the place in the whole list.
    struct Step {
        const char* what;
        std::function<void(ResultList&)> act;
        int id;  // index into the fixture
        const char16_t* number;
        const char16_t* ofLine;
    };
    const Step steps[] = {
        {"previous day: the 22nd's only result", [](ResultList& l) { l.OnPreviousDay(); }, 2, u"1", u"из 1 за 22.12.2026 (3 из 6)"},
        {"previous day: the first of the 21st", [](ResultList& l) { l.OnPreviousDay(); }, 0, u"1", u"из 2 за 21.12.2026 (1 из 6)"},
        {"previous day at the first day: nothing", [](ResultList& l) { l.OnPreviousDay(); }, 0, u"1", u"из 2 за 21.12.2026 (1 из 6)"},
        {"next", [](ResultList& l) { l.OnNext(); }, 1, u"2", u"из 2 за 21.12.2026 (2 из 6)"},
        {"next over the day's end", [](ResultList& l) { l.OnNext(); }, 2, u"1", u"из 1 за 22.12.2026 (3 из 6)"},
        {"previous back into the earlier day", [](ResultList& l) { l.OnPrevious(); }, 1, u"2", u"из 2 за 21.12.2026 (2 из 6)"},
        {"next day", [](ResultList& l) { l.OnNextDay(); }, 2, u"1", u"из 1 за 22.12.2026 (3 из 6)"},
        {"next day to the 23rd", [](ResultList& l) { l.OnNextDay(); }, 3, u"1", u"из 3 за 23.12.2026 (4 из 6)"},
        {"go to 2, blanks around it", [](ResultList& l) { EXPECT_TRUE(l.OnGoTo(u" 2 ")); }, 4, u"2", u"из 3 за 23.12.2026 (5 из 6)"},
        {"go to 3", [](ResultList& l) { EXPECT_TRUE(l.OnGoTo(u"3")); }, 5, u"3", u"из 3 за 23.12.2026 (6 из 6)"},
        {"above the count, 0, a negative number or letters: refused, nothing moves",
         [](ResultList& l) {
             // The number counts within the day, which has three results here. 2abc must be
             // refused as a whole and not read as 2.
             for (const char16_t* text : {u"99", u"0", u"-4", u"2abc", u"x2"}) EXPECT_FALSE(l.OnGoTo(text)) << plat::ToUtf8(text);
         },
         5, u"3", u"из 3 за 23.12.2026 (6 из 6)"},
        {"empty text does nothing", [](ResultList& l) { EXPECT_TRUE(l.OnGoTo(u"")); }, 5, u"3", u"из 3 за 23.12.2026 (6 из 6)"},
        {"go to 1", [](ResultList& l) { EXPECT_TRUE(l.OnGoTo(u"1")); }, 3, u"1", u"из 3 за 23.12.2026 (4 из 6)"},
    };
    for (const Step& s : steps) {
        s.act(*list_);
        EXPECT_EQ(CurrentId(), ids_[s.id]) << s.what;
        EXPECT_EQ(nav_.goToText, s.number) << s.what;
        EXPECT_EQ(nav_.ofLine, s.ofLine) << s.what;
        // The buttons follow from the fixture index. The first day covers 0 and 1, so a previous
        // day exists from 2 on; the last day starts at 3, so a next day exists only below that.
        EXPECT_EQ(nav_.previous, s.id > 0) << s.what;
        EXPECT_EQ(nav_.next, s.id < 5) << s.what;
        EXPECT_EQ(nav_.previousDay, s.id > 1) << s.what;
        EXPECT_EQ(nav_.nextDay, s.id < 3) << s.what;
    }
}

TEST_F(ResultListTest, AnEmptySearchLeavesNoEntryAndNoMove) {
    list_ = std::make_unique<ResultList>(Hooks());
    list_->ApplySearchFilter(true);
    EXPECT_EQ(list_->Current(), nullptr);
    // Nothing is shown without an entry, yet the navigation state still arrives, so the page does
    // not keep old numbers.
    EXPECT_EQ(shown_, 0);
    EXPECT_EQ(nav_.goToText, u"0");
    // The two blanks in a row are where the date would stand.
    EXPECT_EQ(nav_.ofLine, u"из 0 за  (0 из 0)");
    EXPECT_FALSE(nav_.previous || nav_.next || nav_.previousDay || nav_.nextDay);
}
