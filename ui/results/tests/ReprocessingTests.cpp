// Re-runs of stored tests from the data page: the log name, "Пересчет" over a stored simulated
// test on the measuring system's stand-in, and "Серия" through the regression dialog.
#include "PageLayout.h"
#include "StandIn.h"
#include "pages/ServiceContext.h"
#include "platform/gui/StringTable.h"
#include "calc/RegressionConfig.h"
#include "common/Folders.h"
#include "facetbase/DllUIMgr.h"
#include "facetbase/RegressionDlg.h"
#include "framework/FactoryClient.h"
#include "interfaces/QelMeasurementEngine.h"
#include "pages/PageContext.h"
#include "platform/Files.h"
#include "results/ResultList.h"
#include "results/Reprocessing.h"
#include <QListWidget>
#include <QPushButton>
#include <fstream>
#include <map>
#include <sstream>

namespace {

constexpr int kMode = kModeAlloy;

TEST(RegressionLogName, KeepsTheLogInsideTheReRunFolder) {
    const std::u16string long210(210, u'a');
    // Each display name is paired with the file name it must become. Slash, backslash, colon, '#'
    // and control characters turn into one underscore each, as do the dots of a run, while a
    // single dot, spaces and Cyrillic letters stay. "../../etc/passwd" thus gets two underscores
    // for the dots and one for the slash, twice: six before "etc". The last case is 201 units
    // long, and a cut at 200 would split its pair, so 199 remain.
    struct Case {
        std::u16string name;
        std::u16string file;
    } cases[] = {
        {u"12 Образец", u"12 Образец"},
        {u"12 A/B", u"12 A_B"},
        {u"12 #5", u"12 _5"},
        {u"12 a\\b", u"12 a_b"},
        {u"C:x", u"C_x"},
        {u"../../etc/passwd", u"______etc_passwd"},
        {u"a...b.c", u"a___b.c"},
        {u"tab\there\x7F", u"tab_here_"},
        {u"", u""},
        {long210, std::u16string(200, u'a')},
        // A cut never leaves half of a surrogate pair.
        {std::u16string(199, u'a') + u"\U0001F600", std::u16string(199, u'a')},
    };
    // The folder goes in untouched and is joined with a backslash; the name part alone is cleaned
    // and cut.
    for (const Case& c : cases)
        EXPECT_EQ(RegressionLogName(u"/data/ReRun", c.name), u"/data/ReRun\\" + c.file + u".txt") << plat::ToUtf8(c.name);
}

// A file that cannot be opened gives an empty string, so a missing log appears in the callers as a
// failed search.
std::string ReadFile(const std::u16string& path) {
    std::ifstream in(plat::NativePath(path));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Level {
    double concentration, error;
    bool belowLod;
};

// Keyed by atomic number, so two results compare element by element whatever the order of their
// rows. A failed load or a missing list gives an empty map, so callers first check for an element
// they expect.
std::map<int, Level> Levels(int id) {
    auto r = standin::NewResult();
    std::map<int, Level> levels;
    if (!r || plat::Failed(standin::System()->LoadResult(id, r.Get()))) return levels;
    QelPtr<QelElementList> list;
    if (plat::Failed(r->GetElementList(list.Out())) || !list) return levels;
    for (int i = 0; i < list->GetRowCount(); ++i) {
        const ElementResultRow& row = list->GetRows()[i];
        levels[row.atomicNumber] = {row.concentration, row.error, row.value == 1};
    }
    return levels;
}

std::u16string DisplayName(int id) {
    auto r = standin::NewResult();
    if (!r || plat::Failed(standin::System()->LoadResult(id, r.Get()))) return {};
    return r->GetDisplayName();
}

// The search runs anew on each call, so the count takes in results stored since the previous one.
int StoredCount() {
    ResultSearchFilter all;
    std::vector<ResultListEntry> entries;
    standin::System()->SearchResults(all);
    standin::System()->GetSearchResults(entries);
    return static_cast<int>(entries.size());
}

class Reprocessing : public ::testing::Test {
protected:
    // The cases check absolute numbers of stored results, so each has to start from an empty
    // store.
    void SetUp() override {
        standin::EmptyResults();
        GetModeManager(true)->SetCurrentMode(kMode, 0);
        context_ = ServiceContext();
    }
    static int RunSimulatedTest(const char16_t* sample) { return standin::RunSimulatedTest(sample); }

    PageContext context_;
};

TEST_F(Reprocessing, TheMeasuringSystemMakesTheReRunFolderWithItsDataFolder) {
    EXPECT_TRUE(std::filesystem::is_directory(plat::NativePath(GetReRunDirectory())));
    EXPECT_EQ(plat::NativePath(GetReRunDirectory()).parent_path(), plat::GetRoot(plat::Root::Data));
}

// Follows one test along the whole path: simulated and stored, re-run by its display name, found
// again through ResultList, then compared in elements, grades, spectra and log.
// RecalculateStoredTest works with names, so the new id comes from the list.
TEST_F(Reprocessing, AStoredSimulatedTestGivesItsConcentrationsAgainAsANewListedResult) {
    const int stored = RunSimulatedTest(u"SS 316");
    ASSERT_GT(stored, 0);
    const std::u16string before = DisplayName(stored);
    ASSERT_FALSE(before.empty());
    const std::map<int, Level> old = Levels(stored);
    ASSERT_GE(old.count(26), 1u);  // the steel's iron

    // An in-out argument: it goes in as the test to re-run and comes back as the name of the new
    // result. The value in before stays for the comparisons and the log's file name.
    std::u16string name = before;
    ASSERT_TRUE(RecalculateStoredTest(context_, name));
    EXPECT_NE(name, before);

    // The data page's search lists it as the newest result.
    ResultList::Hooks hooks;
    // The system, mode and date hooks give real answers; the display and timer hooks do nothing,
    // since no page is open here.
    hooks.system = [] { return standin::System(); };
    hooks.currentMode = [] {
        QelPtr<QelMode> mode;
        GetModeManager(true)->GetCurrentMode(mode.Out());
        return mode;
    };
    hooks.showCurrentResult = [] {};
    hooks.showNavigation = [](const NavigationState&) {};
    hooks.setTimer = [](int) {};
    hooks.today = [] {
        plat::SYSTEMTIME now{};
        plat::GetLocalTime(&now);
        return now;
    };
    ResultList list(hooks);
    list.ApplySearchFilter(true);
    ASSERT_EQ(list.Count(), 2);
    ASSERT_NE(list.Current(), nullptr);
    const int rerun = list.Current()->id;
    EXPECT_NE(rerun, stored);
    EXPECT_EQ(DisplayName(rerun), name);

    // The same elements, each within the errors of both results.
    const std::map<int, Level> now = Levels(rerun);
    ASSERT_EQ(now.size(), old.size());
    // The allowed difference is the sum of both errors: with 0.3 on the old value and 0.2 on the
    // new, they may lie 0.5 apart. The count is asserted first because at() throws for a missing
    // element.
    for (const auto& [z, level] : old) {
        ASSERT_EQ(now.count(z), 1u) << z;
        EXPECT_EQ(now.at(z).belowLod, level.belowLod) << z;
        EXPECT_NEAR(now.at(z).concentration, level.concentration, level.error + now.at(z).error) << z;
    }
    // An alloy's grade matches come along, computed again.
    auto original = standin::NewResult();
    auto again = standin::NewResult();
    ASSERT_TRUE(plat::Succeeded(standin::System()->LoadResult(stored, original.Get())));
    ASSERT_TRUE(plat::Succeeded(standin::System()->LoadResult(rerun, again.Get())));
    // Without this check two empty names would compare equal and the grade comparison would prove
    // nothing.
    EXPECT_FALSE(original->GetMatchGradeName(0).empty());
    EXPECT_EQ(again->GetMatchGradeName(0), original->GetMatchGradeName(0));
    EXPECT_NEAR(again->GetMatchValue(0), original->GetMatchValue(0), 1e-9);
    // It keeps the spectra it came from, so it shows them and runs again.
    auto spectrum = QelPtr<QelSpectrumData>::Adopt([] {
        QelObject* s = nullptr;
        CreateSpectrum(&s);
        return static_cast<QelSpectrumData*>(s);
    }());
    // Asked for under the new name, so the re-run needs spectra of its own record.
    EXPECT_TRUE(standin::System()->LoadResultSpectrum(name.c_str(), 0, spectrum.Get()));

    // The log, named after the shown test, in the re-run folder.
    const std::string log = ReadFile(RegressionLogName(GetReRunDirectory(), before));
    EXPECT_NE(log.find(plat::ToUtf8(before)), std::string::npos) << log;
    EXPECT_NE(log.find(plat::ToUtf8(name)), std::string::npos) << log;
    EXPECT_NE(log.find("Fe"), std::string::npos) << log;
}

// Takes one sample without a match and one with. Three match lines are compared, blank ones
// included, so a re-run that ignored the limit and named a grade for the gold would fail here.
TEST_F(Reprocessing, AReRunMatchesGradesWithinTheModesLimitAsTheMeasurementDid) {
    // One noise seed: a rare gold spectrum does not converge, and this test is about matching.
    ASSERT_TRUE(plat::Succeeded(standin::System()->SetSetting(u"Simulation", u"User1", u"Seed", u"3", true)));
    // An 18-carat gold matches no grade of the alloy libraries; a steel matches its own.
    for (const char16_t* sample : {u"Gold 18K", u"SS 316"}) {
        SCOPED_TRACE(plat::ToUtf8(sample));
        const int stored = RunSimulatedTest(sample);
        ASSERT_GT(stored, 0);
        auto original = standin::NewResult();
        ASSERT_TRUE(plat::Succeeded(standin::System()->LoadResult(stored, original.Get())));
        std::u16string name = DisplayName(stored);
        ASSERT_TRUE(RecalculateStoredTest(context_, name));
        const int rerun = NewestRecordNamed(context_, name);
        ASSERT_GT(rerun, stored);
        auto again = standin::NewResult();
        ASSERT_TRUE(plat::Succeeded(standin::System()->LoadResult(rerun, again.Get())));
        for (int line = 0; line < 3; ++line)
            EXPECT_EQ(again->GetMatchGradeName(line), original->GetMatchGradeName(line)) << line;
    }
}

// The bare result has element rows but no spectra to calculate from; the other two names find no
// record. Each time the name must come back unchanged and the count stay at 1, the bare result
// itself, so a refusal leaves nothing half-made behind.
TEST_F(Reprocessing, AMissingTestOrMissingSpectraAnswerFalseAndStoreNothing) {
    const int bare = standin::Store(kMode, standin::At(21, 9), {{u"Fe", 70.0}});
    ASSERT_GT(bare, 0);
    const std::u16string names[] = {u"", u"no such test", DisplayName(bare)};
    for (const std::u16string& test : names) {
        std::u16string name = test;
        EXPECT_FALSE(RecalculateStoredTest(context_, name)) << plat::ToUtf8(test);
        EXPECT_EQ(name, test);
        EXPECT_EQ(StoredCount(), 1);
    }
    // Without services the library answers false as well.
    PageContext none;
    std::u16string name = DisplayName(bare);
    EXPECT_FALSE(RecalculateStoredTest(none, name));
}

// OpenLog keeps its stream object even when the file does not open, so writers meet a closed
// stream and not a null pointer; CloseLog resets it to null. The final count of 2 is the original
// and its re-run.
TEST_F(Reprocessing, ALogWhoseFolderIsMissingStaysClosedAndTheReRunStillRuns) {
    const int stored = RunSimulatedTest(u"SS 316");
    CRegressionConfig config(u"/nonexistent-folder", 95, 0, true);
    config.OpenLog(u"/nonexistent-folder\\x.txt");
    ASSERT_NE(config.m_pLog, nullptr);
    EXPECT_FALSE(config.m_pLog->is_open());
    CDllUIMgr manager(standin::System(), GetModeManager(true));
    std::wstring name = ToWide(DisplayName(stored));
    EXPECT_TRUE(manager.ReProcessOneTest(&config, ToWide(DisplayName(stored)), name, nullptr));
    config.CloseLog();
    EXPECT_EQ(config.m_pLog, nullptr);
    EXPECT_EQ(StoredCount(), 2);
}

TEST_F(Reprocessing, TheRegressionDialogReRunsTheChosenDaysTests) {
    // A fixture day without spectra, and today's two simulated tests.
    standin::Store(kMode, standin::At(21, 9), {{u"Fe", 70.0}});
    RunSimulatedTest(u"SS 316");
    RunSimulatedTest(u"SS 316");
    ASSERT_EQ(StoredCount(), 3);
    std::vector<ResultDay> days;
    standin::System()->GetResultDays(days, 0);
    ASSERT_EQ(days.size(), 2u);

    // The user first cancels, then chooses today (the newest day, already selected) and runs.
    int opened = 0;
    bool cancel = true;
    // One runner serves both calls and tells them apart by cancel, held by reference like opened.
    // The earlier runner is put back after the second call, because these locals end with the
    // test. Object names are control ids: 1001 is the list of days, 1 confirms, 2 cancels.
    auto previous = CRegressionDlg::SetModalRunner([&](CRegressionDlg& d) {
        ++opened;
        d.show();
        auto* list = d.findChild<QListWidget*>(QStringLiteral("1001"));
        EXPECT_EQ(list->count(), 2);
        EXPECT_EQ(list->currentRow(), 1);
        EXPECT_EQ(list->item(0)->text(), QStringLiteral("  21.12.2026 1 Результат"));
        // The date in front depends on the day of the run, so the ending alone is compared.
        EXPECT_EQ(list->item(1)->text().endsWith(QStringLiteral(" 2 Результаты")), true);
        if (cancel) {
            d.findChild<QPushButton*>(QStringLiteral("2"))->click();
        } else {
            list->setCurrentRow(1);
            d.findChild<QPushButton*>(QStringLiteral("1"))->click();
        }
        return d.result();
    });
    EXPECT_EQ(ShowRegressionSeries(context_, nullptr), u"") << "no day chosen: nothing to tell";
    EXPECT_EQ(StoredCount(), 3);
    cancel = false;
    ASSERT_TRUE(plat::gui::StringTable::Instance().LoadFromFile(QStringLiteral(QUELVA_STRINGS_FILE)));
    context_.strings = &plat::gui::StringTable::Instance();
    const std::u16string told = ShowRegressionSeries(context_, nullptr);
    CRegressionDlg::SetModalRunner(previous);
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(StoredCount(), 3) << "a series compares; it stores no second copy of the day";
    // rfind at position 0 tests for a prefix; what follows "Отчёт: " is left open.
    EXPECT_EQ(told.rfind(u"Пересчитано тестов: 2, результаты не сохранялись. Отчёт: ", 0), 0u) << plat::ToUtf8(told);
    // The log is named after the chosen day with zero-filled parts: 5 March 2027 would give
    // Regression-2027-03-05.txt. The day comes from the stored results, not from the clock.
    const plat::SYSTEMTIME today = days[1].day;
    const std::string log = ReadFile(GetReRunDirectory() + plat::Format(u"\\Regression-%04u-%02u-%02u.txt",
                                                                         unsigned{today.wYear}, unsigned{today.wMonth},
                                                                         unsigned{today.wDay}));
    EXPECT_NE(log.find("Fe"), std::string::npos) << log;

    // The dialog as the user sees it.
    CRegressionDlg shown(days);
    for (const pagelayout::Size& size : pagelayout::kSizes) {
        EXPECT_TRUE(plat::gui::LaysOutCleanly(shown, size.window)) << size.name;
        pagelayout::SaveScreenshot(shown, QStringLiteral("regression-%1").arg(QLatin1String(size.name)));
    }
}

} // namespace
