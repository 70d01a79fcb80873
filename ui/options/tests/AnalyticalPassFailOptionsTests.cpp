// The analytical pass/fail page on the stand-ins: the four choices in the system both ways, the
// chosen grade stored as the grade-library list names it, and the carry-over of a grade file's
// match limit and beam times, each case with the engine records it sends.
#include "OptionFixture.h"
#include "common/DataFile.h"
#include "display/ResultsView.h"
#include "interfaces/QelEvent.h"
#include "interfaces/QelEventHub.h"
#include "interfaces/QelMeasurementEngine.h"
#include "platform/gui/RecordingDc.h"
#include "shell/Analysis.h"
#include "shell/QuelvaK73UI.h"
#include "testing/TestRun.h"
#include "options/AnalyticalPassFailOptionsDlg.h"
#include "pages/DataRecord.h"
#include "pages/GradeChoice.h"
#include "pages/LibraryEditorPage.h"
#include "pages/SettingWrappers.h"
#include "pages/SetupContainer.h"
#include <QLabel>
#include <QRadioButton>
#include <cstring>
#include <fstream>

namespace {

using namespace options;
using P = CAnalyticalPassFailOptionsDlg;

// The path is relative to the settings folder and matches the folder SetUp creates there. The page
// is expected to show its last part, "Проверка", as the library title. The name is not ASCII, so
// each grade path written by the tests also goes through the UTF-8 conversion.
constexpr const char16_t* kLibrary = u"lib/Проверка";

// The settings container as far as the page uses it: it records the pages shown, and holds the
// hub and the two choice pages when a test gives them.
class RecordingContainer final : public SetupContainer {
public:
    void ShowPage(int page, bool) override { shown.push_back(page); }
    void NavigateBack() override {}
    // A page index nobody registered gives null, which is how a test says that the hub or a choice
    // page does not exist. The map holds plain pointers to objects local to a test body and owns
    // none of them, so nothing may look a page up once that body has ended.
    CSetupBaseFormView* Page(int index) const override {
        auto it = pages.find(index);
        return it == pages.end() ? nullptr : it->second;
    }
    std::vector<int> shown;
    std::map<int, CSetupBaseFormView*> pages;
};

// Where pages 23 and 25 leave a confirmed choice.
class ChosenLibrary final : public CSetupBaseFormView, public LibraryEditorPage {
public:
    std::u16string ChosenLibraryFileText() const override { return library; }
    void SetSelectMode(bool first, bool selectOnly) override { selectMode = {first, selectOnly}; }
    void SetStandardLibraryMode(bool standard) override { standardMode = standard; }
    std::u16string library;
    // The starting values are the opposite of what the page is expected to set, {false, true} here
    // and false for the standard mode. A check on them therefore fails if the page never makes the
    // call.
    std::pair<bool, bool> selectMode{true, false};
    bool standardMode = true;
};
// Stands for page 25: the grade name, possibly still carrying the list's "*" mark, and the two
// boxes that say which parts of the grade file the user wants applied.
class ChosenGrade final : public CSetupBaseFormView, public GradeChoice {
public:
    std::u16string ChosenGradeName() const override { return grade; }
    bool ApplyMatchThresholds() const override { return match; }
    bool ApplySortTime() const override { return sort; }
    std::u16string grade;
    bool match = false, sort = false;
};

class PassFailPageTest : public OptionTest {
protected:
    void SetUp() override {
        OptionTest::SetUp();
        // A skip in the base SetUp only leaves that function, so it has to be tested again here
        // before the members it would have prepared are used.
        if (IsSkipped()) return;
        SelectMode(5);
        // The shipped library goes in at the list's first use, before the test's own library.
        {
            auto* manager = static_cast<QelGradeLibraryManager*>(GetGradeLibraryManagerWrapper(true));
            ASSERT_NE(manager, nullptr);
            QelPtr<QelGradeLibraryList> list;
            ASSERT_TRUE(SUCCEEDED(manager->GetGradeLibraries(list.Out())));
        }
        folder_ = SettingsFolder() / "lib" / "Проверка";
        std::filesystem::create_directories(folder_);
        // One file for each outcome: "316L" has a limit and both beam times, "Unset" lacks the
        // limit (-1), and "Beam2Unset" has a limit but a first time of -1 for beam 2. The last one
        // shows that a single missing time holds back the times of both beams.
        WriteGrade("316L", 2.5f, {{5000, 30000}, {4000, 20000}});
        WriteGrade("Unset", -1.0f, {{5000, 30000}, {4000, 20000}});
        WriteGrade("Beam2Unset", 2.0f, {{5000, 30000}, {-1, 20000}});
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before the page can read it. It makes a file that exists but does not load, as opposed
        // to "Missing", which has no file at all.
        std::ofstream(folder_ / "Broken.grd") << "no record";
        page_ = std::make_unique<P>(context_, host_.get());
        // The container has to be in place before the page is entered or left, since the page
        // looks up other pages and navigates through it.
        page_->m_pContainer = &container_;
        page_->resize(plat::gui::kDesktopWindowSize - QSize(200, 160));
        host_->resize(plat::gui::kDesktopWindowSize);
        // Qt reports a control as visible only when its ancestors are shown too, and the tests
        // check isVisible, so the windows are shown here.
        host_->show();
        page_->show();
        ResetState();
    }
    // The system's choices and the mode's values as every case starts from.
    void ResetState() {
        // The values differ from those in the grade files (limit 1.5 against 2.5, times 1000/10000
        // against 5000/30000), so a value carried over can be told from one left alone. The limit
        // is kept in two places, system value 16 and the mode's indexed value 27, and both are
        // reset.
        system_->SetPassFailEnabled(false);
        system_->SetSystemValue(5006, 0);
        system_->SetSystemValue(5008, 0);
        system_->SetSystemValueFloat(16, 1.5f);
        system_->SetPassFailGrade(u"", u"");
        QelPtr<QelMode> mode = Mode(5);
        SetIndexedValueFloat(mode.Get(), 27, 1.5f);
        mode->SetBeamTimes(1, 1000, 10000, 0);
        mode->SetBeamTimes(2, 1000, 10000, 0);
        mode->Save();
    }
    void TearDown() override {
        // The page goes first, before the folder its library lives in and before the base members
        // it was built with.
        page_.reset();
        std::filesystem::remove_all(folder_);
    }
    // Writes a grade file through the same CDataFile class, with the values set before the file is
    // opened for writing. A failing ASSERT returns from this function alone: the failure is
    // recorded, but SetUp carries on.
    void WriteGrade(const char* name, float limit, std::vector<std::pair<int, int>> times) {
        const std::u16string path = plat::FromUtf8((folder_ / (std::string(name) + ".grd")).string());
        CDataFile file(CDataFile::kGrade, 1, path);
        file.SetGradeReal(limit);
        for (int b = 1; b <= 4; ++b) {
            // Beams beyond the given list get -1 for both times. With two pairs, beam 1 takes
            // times[0], beam 2 takes times[1], and beams 3 and 4 become (-1, -1).
            const auto t = b <= static_cast<int>(times.size()) ? times[b - 1] : std::make_pair(-1, -1);
            file.SetTestTimes(b, t.first, t.second);
        }
        file.OpenWrite();
        file.Save();
        file.Close();
        ASSERT_FALSE(file.HasError()) << name;
    }
    // The code-2 records sent since the last call, by their values.
    std::vector<float> MatchRecords() {
        std::vector<float> values;
        for (const auto& bytes : engine_->records) {
            DataRecord record;
            // The copy is limited to the smaller of the two sizes, so neither a short nor a long
            // record is read or written past its end.
            std::memcpy(static_cast<void*>(&record), bytes.data(), std::min(bytes.size(), sizeof record));
            if (record.kind == 2) values.push_back(record.value);
        }
        engine_->records.clear();
        return values;
    }
    // Leaves the records in place, unlike MatchRecords, so the caller clears them first. It reads
    // four bytes at offset 108 and therefore needs records of at least 112 bytes.
    int Records16() const {
        int n = 0;
        for (const auto& bytes : engine_->records) {
            std::int32_t kind = 0;
            std::memcpy(&kind, bytes.data() + 108, sizeof kind);
            n += kind == 16;
        }
        return n;
    }
    // The library comes first and the grade second, the same order in which SetPassFailGrade takes
    // them.
    std::pair<std::u16string, std::u16string> StoredGrade() const {
        std::pair<std::u16string, std::u16string> stored;
        system_->GetPassFailGrade(stored.first, stored.second);
        return stored;
    }
    // The mode is fetched anew on each call, so the answer does not come from an object the test
    // changed earlier. The beam's type is read because the call asks for it, and is then dropped.
    std::pair<int, int> BeamTimes(int beam) {
        int minMs = 0, maxMs = 0, type = 0;
        Mode(5)->GetBeamTimes(beam, &minMs, &maxMs, &type);
        return {minMs, maxMs};
    }

    std::filesystem::path folder_;
    // Declared before page_, so it is destroyed after it: the page keeps a pointer to this
    // container.
    RecordingContainer container_;
    std::unique_ptr<P> page_;
};

// Covers both directions with one table: a click must write the three system values, and the three
// values must select the same radio at the next entry. Values 5008 and 5006 are never both 1, and
// the grade controls are hidden just for the off choice.
TEST_F(PassFailPageTest, TheFourChoicesGoIntoTheSystemAndComeBackFromIt) {
    struct Case {
        int radio;
        bool passFail;
        int suggested;  // 5008
        int always;     // 5006
        bool gradeShown;
    };
    const Case cases[] = {{P::kPassFail, true, 0, 0, true},
                          {P::kSuggested, true, 1, 0, true},
                          {P::kAlwaysCompare, false, 0, 1, true},
                          {P::kOff, false, 0, 0, false}};
    ASSERT_TRUE(page_->EnterPage());
    page_->show();
    // There is no reset between the cases, so each click must also clear what the one before it
    // set. Suggested sets 5008 to 1, for example, and the always-compare case right after it
    // expects 0 again.
    for (const Case& c : cases) {
        Click(page_.get(), c.radio);
        EXPECT_EQ(system_->IsPassFailEnabled(), c.passFail) << c.radio;
        EXPECT_EQ(system_->GetSystemValue(5008), c.suggested) << c.radio;
        EXPECT_EQ(system_->GetSystemValue(5006), c.always) << c.radio;
        for (int id : {P::kGradeGroup, P::kChooseGrade, P::kGradeName, P::kLibraryTitle})
            EXPECT_EQ(Control<QWidget>(page_.get(), id)->isVisible(), c.gradeShown) << c.radio << " " << id;
    }
    // Here the values are written behind the page's back and EnterPage has to pick them up. All
    // four radios are checked, so a second one left on would fail.
    for (const Case& c : cases) {
        system_->SetPassFailEnabled(c.passFail);
        system_->SetSystemValue(5008, c.suggested);
        system_->SetSystemValue(5006, c.always);
        ASSERT_TRUE(page_->EnterPage());
        for (int id : {P::kPassFail, P::kSuggested, P::kAlwaysCompare, P::kOff})
            EXPECT_EQ(Checked(page_.get(), id), id == c.radio) << c.radio << " " << id;
    }
    // Every entry tells the module and the engine.
    engine_->records.clear();
    // The last case left the choice at off, so this shows that an entry sends its record and
    // refreshes the grade match even with pass/fail off. The counter is compared with its earlier
    // value because the entries above have raised it already.
    const int refreshes = engine_->gradeMatchRefreshes;
    page_->EnterPage();
    EXPECT_EQ(Records16(), 1);
    EXPECT_EQ(engine_->gradeMatchRefreshes, refreshes + 1);
}

// The record column follows from the table: a file that loads sends one code-2 record if either
// box is set, with the file's own limit if the match box is on and 3.0 if just the sort box is. So
// "316L" with both boxes gives 2.5, and "Unset" sends -1 although that limit is not stored.
TEST_F(PassFailPageTest, AGradeFileCarriesItsLimitAndBeamTimesOnlyWhenWholeAndAsked) {
    struct Case {
        const char* grade;
        bool match, sort;
        float value16, value27;
        std::pair<int, int> beam1, beam2;
        std::vector<float> records;  // code-2 values
    };
    // The times ResetState writes, so "kept" in the table means that the beam was not touched.
    const std::pair<int, int> kept{1000, 10000};
    const Case cases[] = {
        {"316L", true, false, 2.5f, 2.5f, kept, kept, {2.5f}},
        {"316L", false, true, 1.5f, 1.5f, {5000, 30000}, {4000, 20000}, {3.0f}},
        {"316L", true, true, 2.5f, 2.5f, {5000, 30000}, {4000, 20000}, {2.5f}},
        {"316L", false, false, 1.5f, 1.5f, kept, kept, {}},
        {"Unset", true, false, 1.5f, 1.5f, kept, kept, {-1.0f}},   // a limit never set stays out
        {"Beam2Unset", false, true, 1.5f, 1.5f, kept, kept, {3.0f}}, // one beam unset: no times
        {"Missing", true, true, 1.5f, 1.5f, kept, kept, {}},
        {"Broken", true, true, 1.5f, 1.5f, kept, kept, {}},         // does not load
        {"", true, true, 1.5f, 1.5f, kept, kept, {}},
        {"316L*", true, false, 2.5f, 2.5f, kept, kept, {2.5f}},     // the list's mark is cut off
    };
    for (const Case& c : cases) {
        ResetState();
        ASSERT_TRUE(page_->EnterPage());
        Click(page_.get(), P::kPassFail);
        // Drops what the entry and the click sent, so that the records read further down come from
        // TakeGradeChoice alone.
        MatchRecords();
        page_->TakeGradeChoice(kLibrary, plat::FromUtf8(c.grade), c.match, c.sort);
        const std::string label = std::string(c.grade) + (c.match ? " match" : "") + (c.sort ? " sort" : "");
        EXPECT_FLOAT_EQ(system_->GetSystemValueFloat(16), c.value16) << label;
        EXPECT_FLOAT_EQ(GetIndexedValueFloat(Mode(5).Get(), 27), c.value27) << label;
        EXPECT_EQ(BeamTimes(1), c.beam1) << label;
        EXPECT_EQ(BeamTimes(2), c.beam2) << label;
        EXPECT_EQ(MatchRecords(), c.records) << label;
        // The grade is stored whatever its file held, without the mark.
        std::u16string grade = plat::FromUtf8(c.grade);
        // With no mark, find gives npos and substr returns the whole name; "316L*" becomes "316L",
        // and an empty name stays empty.
        grade = grade.substr(0, grade.find(u'*'));
        // (the system answers no library for an empty grade)
        EXPECT_EQ(StoredGrade(), std::make_pair(grade.empty() ? std::u16string() : kLibrary, grade)) << label;
        // The title follows the library that was passed in, even in the cases where the grade is
        // empty or its file is missing.
        EXPECT_EQ(page_->LibraryInfo().title, u"Проверка");
        EXPECT_EQ(Control<QLabel>(page_.get(), P::kLibraryTitle)->text(), QStringLiteral("Проверка"));

        // Entering again without a new choice reads no file and keeps the grade.
        system_->SetSystemValueFloat(16, 1.25f);
        ASSERT_TRUE(page_->EnterPage());
        EXPECT_TRUE(MatchRecords().empty()) << label;
        EXPECT_FLOAT_EQ(system_->GetSystemValueFloat(16), 1.25f) << label;
        EXPECT_EQ(StoredGrade().second, grade) << label;
    }
}

// Guards against the page writing back the empty grade it shows while the switch is off. Both ways
// this could happen are checked: entering the page and leaving it with OnBack.
TEST_F(PassFailPageTest, AVisitWithTheSwitchOffKeepsTheStoredGrade) {
    system_->SetPassFailGrade(kLibrary, u"316L");
    ASSERT_TRUE(page_->EnterPage());  // off: the grade is never shown
    EXPECT_TRUE(Checked(page_.get(), P::kOff));
    EXPECT_EQ(StoredGrade(), std::make_pair(std::u16string(kLibrary), std::u16string(u"316L")));
    page_->OnBack();
    EXPECT_EQ(StoredGrade().second, u"316L");
    // Switched on, the stored grade shows with its library's title.
    page_->show();
    Click(page_.get(), P::kPassFail);
    EXPECT_EQ(page_->ShownGrade(), u"316L");
    EXPECT_EQ(Control<QLabel>(page_.get(), P::kLibraryTitle)->text(), QStringLiteral("Проверка"));
    EXPECT_EQ(StoredGrade().second, u"316L");
}

TEST_F(PassFailPageTest, NoActiveModeNoEntryAndBackGoesToTheHubWhenThereIsOne) {
    QelEngineModule* module = context_.engineModule;
    // The page was built in SetUp, so the test relies on it reading the shared context at entry.
    // The module is put back before the ASSERT below, because the rest of the test and the
    // teardown use the same context.
    context_.engineModule = nullptr;
    EXPECT_FALSE(page_->EnterPage());
    context_.engineModule = module;
    ASSERT_TRUE(page_->EnterPage());
    page_->OnBack();
    EXPECT_TRUE(container_.shown.empty()) << "no hub page yet";
    CSetupBaseFormView hub;
    // Index 1 is where the page looks for the hub. The same OnBack call that showed nothing a
    // moment ago now asks for page 1, so the difference comes from this registration alone.
    container_.pages[1] = &hub;
    page_->OnBack();
    EXPECT_EQ(container_.shown, std::vector<int>{1});
}

// Follows a choice through the pages: the choose button prepares page 23 and leaves a request in
// m_nMode, the two choice pages hold the confirmed answer, and the next EnterPage takes it and
// sets m_nMode back to 0. That reset is what keeps a later entry from applying the grade again.
TEST_F(PassFailPageTest, AGradeChosenOnTheLibraryPagesIsTakenAtTheNextEntryOnly) {
    ChosenLibrary editor;
    ChosenGrade selection;
    container_.pages[23] = &editor;
    container_.pages[25] = &selection;
    ASSERT_TRUE(page_->EnterPage());
    page_->show();
    Click(page_.get(), P::kPassFail);
    Click(page_.get(), P::kChooseGrade);
    EXPECT_EQ(container_.shown, std::vector<int>{23});
    EXPECT_EQ(editor.selectMode, std::make_pair(false, true));
    EXPECT_FALSE(editor.standardMode);
    EXPECT_EQ(page_->m_nMode, P::kRequestChoosing);

    // The user confirms 316L with both boxes; the system option decides whether they count.
    editor.library = kLibrary;
    editor.m_nResult = CSetupBaseFormView::kResultConfirmed;
    selection.grade = u"316L*";
    selection.match = selection.sort = true;
    selection.m_nResult = CSetupBaseFormView::kResultConfirmed;
    // Empties the list so that the check after the entry sees just what taking the choice sent.
    MatchRecords();
    ASSERT_TRUE(page_->EnterPage());
    EXPECT_EQ(page_->m_nMode, 0);
    EXPECT_EQ(StoredGrade(), std::make_pair(std::u16string(kLibrary), std::u16string(u"316L")));
    EXPECT_EQ(Control<QLabel>(page_.get(), P::kGradeName)->text(), QStringLiteral("316L"));
    EXPECT_TRUE(MatchRecords().empty()) << "the option is off: nothing carried";
    EXPECT_FLOAT_EQ(system_->GetSystemValueFloat(16), 1.5f);

    // With the option on, the same confirmed answers carry the file's values. The request is set
    // by hand below instead of clicking through again, and the two choice pages still hold their
    // answers from before.
    system_->SetSettingInt(u"system", u"SystemControl", u"Option1", 1);
    page_->m_nMode = P::kRequestChoosing;
    ASSERT_TRUE(page_->EnterPage());
    EXPECT_EQ(MatchRecords(), std::vector<float>{2.5f});
    EXPECT_FLOAT_EQ(system_->GetSystemValueFloat(16), 2.5f);
    EXPECT_EQ(BeamTimes(1), std::make_pair(5000, 30000));
    // Once taken, a later entry applies nothing again.
    system_->SetSystemValueFloat(16, 1.5f);
    ASSERT_TRUE(page_->EnterPage());
    EXPECT_TRUE(MatchRecords().empty());
    EXPECT_FLOAT_EQ(system_->GetSystemValueFloat(16), 1.5f);
    system_->SetSettingInt(u"system", u"SystemControl", u"Option1", 0);
}

TEST_F(PassFailPageTest, ThePageLaysOutAtEverySize) {
    // Pass/fail is switched on and a grade stored first because the grade controls are hidden when
    // it is off; otherwise the layout check would not cover them.
    system_->SetPassFailEnabled(true);
    system_->SetPassFailGrade(kLibrary, u"316L");
    ASSERT_TRUE(page_->EnterPage());
    ExpectFitsEverySize(*page_, QStringLiteral("analytical-pass-fail"));
}

} // namespace

namespace {

// From the page to the analysis page: pass/fail chosen against a grade of the shipped library,
// a simulated 316 steel test, and the result's pass/fail line as the analysis page paints it.
TEST_F(PassFailPageTest, ASimulatedAlloyTestShowsTheChosenGradesPassOrFailOnTheAnalysisPage) {
    // The simulated sample and the seed are stored before the engine is started.
    ASSERT_TRUE(SUCCEEDED(system_->SetSetting(u"Simulation", u"User1", u"Sample", u"SS 316", true)));
    // The counting noise of a fixed seed: the verdicts are about the page's choice, not about how
    // a noisy spectrum happens to quantify.
    ASSERT_TRUE(SUCCEEDED(system_->SetSetting(u"Simulation", u"User1", u"Seed", u"3", true)));
    auto measurement = uitest::StartEngine();
    ASSERT_TRUE(measurement);
    struct Case {
        const char16_t* grade;
        int verdict;  // the string of the verdict: 381 pass, 380 fail
    };
    // The same simulated 316 steel is tested against two grades of the shipped library: it has to
    // pass as AISI 316 and fail as AISI 430. One engine run serves both, and it is stopped after
    // the loop.
    for (const Case c : {Case{u"AISI 316", 381}, Case{u"AISI 430", 380}}) {
        SCOPED_TRACE(plat::ToUtf8(c.grade));
        ASSERT_TRUE(page_->EnterPage());
        Click(page_.get(), P::kPassFail);
        // Both boxes are off, so nothing but the grade changes and the file's limit and times stay
        // out of the test.
        page_->TakeGradeChoice(u"lib/Standard", c.grade, false, false);
        ASSERT_EQ(page_->LibraryInfo().title, u"Standard") << "the shipped library";

        // The pointer holds the result for the rest of this pass, while the view below is given a
        // plain pointer to it.
        const QelPtr<QelAnalysisResult> held = uitest::ResultOf(uitest::RunTest(measurement.Get(), {kAnalysisResultEventId}));
        ASSERT_TRUE(held);

        // A new analysis page for each grade, so a line painted for the first cannot satisfy the
        // check for the second.
        CAnalysis analysis(context_);
        analysis.OnInitialUpdate();
        analysis.resize(1000, 640);
        analysis.show();
        CResultsView* view = analysis.ResultsView();
        view->ShowResult(held.Get());
        // Lets pending layout and paint events run before the view's width and height are read for
        // the recording.
        QCoreApplication::processEvents();
        plat::gui::RecordingDc dc(plat::gui::Rect{0, 0, view->width(), view->height()});
        view->PaintTo(dc, plat::gui::Rect{0, 0, view->width(), view->height()});
        const std::vector<std::u16string> texts = dc.Texts();
        const std::u16string line = std::u16string(c.grade) + u": " + context_.String(c.verdict) + u":";
        // rfind with position 0 is a prefix test: a text must begin with, say, "AISI 316: ", the
        // verdict's string and a colon, and whatever follows the colon is ignored.
        EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const std::u16string& t) { return t.rfind(line, 0) == 0; }))
            << plat::ToUtf8(line);
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots");
        QImage image(analysis.size(), QImage::Format_RGB32);
        // A new QImage holds undefined pixels, so it is filled before the page is rendered onto
        // it. The save is checked too, and needs the screenshots folder to exist because
        // QImage::save creates no folders.
        image.fill(Qt::white);
        analysis.render(&image);
        EXPECT_TRUE(image.save(folder + QStringLiteral("/pass-fail-analysis-") + QString::number(c.verdict) +
                               QStringLiteral(".png")));
    }
    measurement->Stop();
}

} // namespace
