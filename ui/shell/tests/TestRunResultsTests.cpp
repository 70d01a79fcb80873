// Tests started from the main dialog's start button and what their results become: the main
// dialog's averaging controls where the operator can reach them (the current results' live
// average and the chosen results' history average, each stored as a result of its group), and
// what the test-time tab's repeat control sets: a repeat series (the stand-in runs the tests one after another, asks between them
// with the repeats' question where the prompt is on, and stores and posts the series' average as
// a result of its own group; a No or a stop ends the series without an average), and the sampled
// or wiped area the result reports. The events reach the dialog while the run goes on, as the UI
// component hands them on.
#include "display/ResultsView.h"
#include "interfaces/QelAnalysisResult.h"
#include "interfaces/QelEventHub.h"
#include "interfaces/QelMeasurementEngine.h"
#include "interfaces/QelMessages.h"
#include "interfaces/QelResultGroups.h"
#include "options/DustwipeSettingsCtrl.h"
#include "options/RepeatSettingsCtrl.h"
#include "options/TestTime2Dlg.h"
#include "pages/K73Button.h"
#include "pages/ResultGroupDialogHook.h"
#include "pages/ResultGroups.h"
#include "pages/SetupPage.h"
#include "pages/SettingWrappers.h"
#include "pages/SystemAccess.h"
#include "platform/Text.h"
#include "platform/gui/Controls.h"
#include "platform/gui/LayoutAudit.h"
#include "platform/gui/Messages.h"
#include "platform/gui/RecordingDc.h"
#include "platform/gui/StringTable.h"
#include "platform/gui/TestInput.h"
#include "shell/Analysis.h"
#include "shell/QuelvaK73UI.h"
#include "shell/SetupInst.h"
#include "shell/TestCondition2.h"
#include "results/ActiveSelectionAverageSet.h"
#include "results/ResultGroupDlg.h"
#include "testing/MainDialogTest.h"
#include "testing/ModeFile.h"
#include "testing/TestRun.h"
#include "testing/Wait.h"
#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <algorithm>
#include <cmath>
#include <functional>
#include <mutex>

namespace {

using plat::gui::FindControl;
using uitest::Pump;
using uitest::WaitUntil;

// An alloy mode with the repeat control, a soil mode with the area field, the lead-paint mode with
// the dust-wipe control (in square feet) and a mode with no control.
const std::string kModes = uitest::modes::File(
    5, {{5, "Сплавы", "ModeValue 7=1\nModeValue 22=1\nBeam 1=40|10|10|1|Cu\n", "Value AutoRepeatCount=1\n"},
        {7, "Почвы", "ModeValue 7=1\nModeValue 22=3\nModeValue 35=1\nBeam 1=50|20|10|1|Mo\n", "Value DustwipeArea=1\n", 1},
        {28, "Свинцовая краска", "ModeValue 7=1\nModeValue 22=2\nBeam 1=40|20|10|1|Cu\n", "Value DustwipeArea=1\n", 2},
        {19, "Геология", "ModeValue 7=1\nBeam 1=50|20|10|1|Mo\n", "Value DustwipeArea=9\n", 1}});

// The process's boxes: each is recorded and answered from the script (Yes when it is empty); a
// hook may act while the box is up.
class RecordingPrompter : public plat::gui::Prompter {
public:
    std::vector<std::u16string> texts;
    std::vector<int> answers;
    int Ask(QWidget*, const std::u16string& text, const std::u16string&, unsigned) override {
        texts.push_back(text);
        if (answers.empty()) return plat::gui::IDYES;
        const int answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }
};

class TestRunResultsTest : public uitest::MainDialogTest {
protected:
    void SetUp() override { OpenMainDialog(kModes); }
    void BeforeMainDialog(const std::filesystem::path&) override {
        CTestCondition2::SetOptionCreator(CTestCondition2::TestTime, CreateSetupPage<CTestTime2Dlg>);
        // The start button's command as the UI component posts it.
        context_.postTestCommand = [](int command, int value) {
            auto* ui = new CQuelvaK73UI;
            ui->PostTestCommand(command, value);
            ui->Delete();
        };
        context_.testAllowed = [] { return true; };
        engine_ = uitest::StartEngine();
        ASSERT_TRUE(engine_);
        boxes_ = std::make_shared<RecordingPrompter>();
        replaced_ = plat::gui::SetPrompter(boxes_);
    }
    void TearDown() override {
        if (QelEventHub* hub = GetEventHub(true)) hub->UnsubscribeAll(this);
        if (engine_) engine_->Stop();
        engine_.Reset();
        if (boxes_) plat::gui::SetPrompter(replaced_);
        CTestCondition2::SetOptionCreator(CTestCondition2::TestTime, nullptr);
        MainDialogTest::TearDown();
    }

    // The test-time tab of the current mode as the settings show it.
    CTestTime2Dlg* TestTimeTab() {
        dialog_->ShowPage(CMainDlg::kSettingsPage);
        Settings()->OpenPage(0, 0, 0, nullptr);
        Pump();
        EXPECT_NE(Settings()->TestConditions(), nullptr);
        if (!Settings()->TestConditions()) return nullptr;
        auto* page = dynamic_cast<CTestTime2Dlg*>(Settings()->TestConditions()->OptionPage(CTestCondition2::TestTime));
        EXPECT_TRUE(page && page->isVisible());
        return page;
    }
    // Saved as the user does, then back to the analysis page.
    void SaveTab(CTestTime2Dlg* page) {
        FindControl<QAbstractButton>(page, CTestTime2Dlg::kSaveButton)->click();
        Pump();
        EXPECT_TRUE(boxes_->texts.empty()) << "the tab refused the values";
        dialog_->ShowPage(CMainDlg::kAnalysisPage);
        Pump();
    }
    // The repeat control of the test-time tab, set and saved.
    void SetRepeats(int count, bool average, bool prompt) {
        CTestTime2Dlg* page = TestTimeTab();
        ASSERT_NE(page, nullptr);
        FindControl<QLineEdit>(page, RepeatSettingsCtrl::kCount)->setText(QString::number(count));
        for (const auto& [id, on] : {std::pair{RepeatSettingsCtrl::kAverage, average}, std::pair{RepeatSettingsCtrl::kPrompt, prompt}}) {
            auto* button = FindControl<CK73Button>(page, id);
            ASSERT_NE(button, nullptr);
            if (button->IsChecked() != on) plat::gui::Tap(button);
            ASSERT_EQ(button->IsChecked(), on);
        }
        SaveTab(page);
        QelPtr<QelMode> mode = context_.CurrentMode();
        int stored = 0;
        GetIntProperty(mode.Get(), u"AutoRepeatCount", stored);
        ASSERT_EQ(stored, count);
    }

    // The start button pressed on the analysis page; every event of the run reaches the dialog as
    // it comes. afterResult (if any) acts once the dialog has shown each test result.
    void RunSeries(const std::function<void(int results)>& afterResult = {}) {
        QelEventHub* hub = GetEventHub(true);
        ASSERT_NE(hub, nullptr);
        afterResult_ = afterResult;
        for (const char16_t* kind : {kSystemStatusEventId, kAnalysisResultEventId, kSpectrumEventId})
            hub->Subscribe(kind, this, &TestRunResultsTest::OnEvent, 1);
        auto* start = FindControl<QAbstractButton>(dialog_.get(), CMainDlg::kStartButton);
        ASSERT_TRUE(start->isEnabled());
        start->click();
        ASSERT_TRUE(WaitUntil([&] { return ended_; }, "the series' idle status on the dialog", 60000));
        hub->UnsubscribeAll(this);
    }
    static void OnEvent(void* owner, QelObject* event) {
        auto* self = static_cast<TestRunResultsTest*>(owner);
        QelPtr<QelObject> held = QelPtr<QelObject>::Share(event);
        plat::gui::RunOnGuiThread([self, held] { self->Show(held); }, false);
    }
    // As the UI component hands an event on (no turn of the event loop in between, so that the
    // events keep their order).
    void Show(const QelPtr<QelObject>& event) {
        const std::u16string_view id = event->GetID();
        if (id == kSystemStatusEventId) dialog_->OnSystemStatus(event.Get());
        else if (id == kAnalysisResultEventId) dialog_->OnResultArrived(event.Get());
        else dialog_->OnSpectrumData(event.Get());
        if (id == kAnalysisResultEventId) {
            results_.push_back(QelPtr<QelAnalysisResult>::Share(static_cast<QelAnalysisResult*>(static_cast<QelEvent*>(event.Get()))));
            if (afterResult_) afterResult_(static_cast<int>(results_.size()));
        } else if (id == kSystemStatusEventId) {
            const auto word = static_cast<QelSystemStatusEvent*>(event.Get())->GetStatusWord();
            statusTexts_.push_back(dialog_->StatusText());
            if (word & kStatusRunning) ran_ = true;
            if (word & kStatusStopped) stopped_ = true;
            // The run's last status: ready and nothing else.
            if (ran_ && word == kSystemStatusReady) ended_ = true;
        }
    }
    // A tap where the user's finger lands: on whatever the window shows there.
    void TapOnScreen(QWidget* control) {
        const QPoint centre = control->mapTo(dialog_.get(), control->rect().center());
        QWidget* hit = dialog_->childAt(centre);
        ASSERT_NE(hit, nullptr);
        plat::gui::TapAt(hit, QPointF(hit->mapFrom(dialog_.get(), centre)));
        Pump();
    }
    // Shown, and not covered by a page: what the window shows at its centre is the control.
    ::testing::AssertionResult Reachable(int id) {
        auto* control = FindControl<QWidget>(dialog_.get(), id);
        if (!control || !control->isVisible()) return ::testing::AssertionFailure() << id << " is not shown";
        QWidget* hit = dialog_->childAt(control->mapTo(dialog_.get(), control->rect().center()));
        if (hit != control && !control->isAncestorOf(hit))
            return ::testing::AssertionFailure() << id << " is covered by " << (hit ? hit->metaObject()->className() : "nothing");
        return ::testing::AssertionSuccess();
    }
    void Support(const char16_t* key, bool on) {
        ASSERT_TRUE(plat::Succeeded(GetSystem(true)->SetSetting(u"General", u"User1", key, on ? u"1" : u"0", true)));
    }

    // The texts the analysis page's results view draws.
    std::vector<std::u16string> AnalysisTexts() {
        auto* analysis = dynamic_cast<CAnalysis*>(dialog_->PageAt(CMainDlg::kAnalysisPage));
        CResultsView* view = analysis ? analysis->ResultsView() : nullptr;
        if (!view) return {};
        plat::gui::RecordingDc dc(plat::gui::Rect{0, 0, view->width(), view->height()});
        view->PaintTo(dc, plat::gui::Rect{0, 0, view->width(), view->height()});
        std::vector<std::u16string> texts;
        for (const auto& op : dc.OpsOf(plat::gui::RecordingDc::Kind::Text)) texts.push_back(op.text);
        return texts;
    }
    static double Level(QelAnalysisResult* result, const char16_t* symbol) {
        QelPtr<QelElementList> list;
        if (result->GetElementList(list.Out()) < 0 || !list) return -1.0;
        for (int i = 0; i < list->GetRowCount(); ++i)
            if (std::u16string_view(list->GetRows()[i].symbol) == symbol) return list->GetRows()[i].concentration;
        return -1.0;
    }

    QelPtr<QelMeasurementEngine> engine_;
    std::shared_ptr<RecordingPrompter> boxes_;
    std::shared_ptr<plat::gui::Prompter> replaced_;
    std::function<void(int)> afterResult_;
    std::vector<QelPtr<QelAnalysisResult>> results_;
    std::vector<std::u16string> statusTexts_;
    bool ran_ = false, stopped_ = false, ended_ = false;
};

TEST_F(TestRunResultsTest, ASeriesOfThreeWithThePromptStoresAndShowsItsAverageAsAGroup) {
    uitest::LogIn(*dialog_);
    SetRepeats(3, true, true);
    RunSeries();
    ASSERT_EQ(results_.size(), 4u) << "three tests and their average";
    EXPECT_FALSE(stopped_);
    // Asked before the second and the third test.
    EXPECT_EQ(boxes_->texts, std::vector<std::u16string>(2, plat::gui::LoadStringById(451)));
    EXPECT_NE(std::find(statusTexts_.begin(), statusTexts_.end(), u"Повтор теста 2/3 Луч 1 of 1"), statusTexts_.end())
        << "the status line names the test of the series";
    EXPECT_TRUE(dialog_->StartsOnPress()) << "the start button is back once the series ended";

    QelAnalysisResult* average = results_.back().Get();
    EXPECT_EQ(average->GetName(), u"Avg (3)");
    ASSERT_GE(average->GetRecordId(), 1) << "the average is stored";
    double meanFe = 0.0;
    for (int i = 0; i < 3; ++i) {
        ASSERT_GE(results_[i]->GetRecordId(), 1);
        meanFe += Level(results_[i].Get(), u"Fe") / 3.0;
    }
    EXPECT_NEAR(Level(average, u"Fe"), meanFe, 1e-6 * meanFe) << "the mean of the three tests";
    // Its group holds the three tests.
    QelPtr<QelResultGroups> groups;
    ASSERT_GE(GetSystem(true)->GetResultGroups(groups.Out()), 0);
    QelPtr<QelResultGroup> group;
    ASSERT_GE(groups->GetGroupOfResult(average, group.Out()), 0);
    std::vector<int> members;
    auto list = QelPtr<QelResultGroupMembers>::Adopt(group->EnumerateMembers());
    while (list && list->Next()) members.push_back(list->GetResultId());
    EXPECT_EQ(members, (std::vector<int>{results_[0]->GetRecordId(), results_[1]->GetRecordId(), results_[2]->GetRecordId()}));
    // The analysis page shows the average last: its iron and the three tests' time.
    const auto texts = AnalysisTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), u"30.0 sec"), texts.end());
    const std::u16string shownFe = plat::Format(u"%.2f", Level(average, u"Fe"));
    const auto fe = std::find(texts.begin(), texts.end(), u"Fe");
    ASSERT_NE(fe, texts.end());
    ASSERT_NE(fe + 1, texts.end());
    EXPECT_EQ(*(fe + 1), shownFe);
}

TEST_F(TestRunResultsTest, ANoOrAStopEndsTheSeriesWithoutAnAverage) {
    struct Case {
        const char* what;
        int count;
        bool prompt;
        std::vector<int> answers;
        bool stopAfterFirst;
        std::size_t results, boxes;
    };
    const Case cases[] = {
        {"No before the third test", 3, true, {plat::gui::IDYES, plat::gui::IDNO}, false, 2, 2},
        {"No before the second test", 3, true, {plat::gui::IDNO}, false, 1, 1},
        {"the stop button during the second test", 3, false, {}, true, 1, 0},
    };
    uitest::LogIn(*dialog_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        results_.clear();
        statusTexts_.clear();
        boxes_->texts.clear();
        ran_ = stopped_ = ended_ = false;
        SetRepeats(c.count, true, c.prompt);
        // With the stop, a test long enough for it to come during the test.
        GetSystem(true)->SetSetting(u"Simulation", u"User1", u"TimeScale", c.stopAfterFirst ? u"0.1" : u"0", true);
        boxes_->answers = c.answers;
        RunSeries([&](int results) {
            if (!c.stopAfterFirst || results != 1) return;
            EXPECT_FALSE(dialog_->StartsOnPress()) << "the button stops the series between its tests";
            FindControl<QAbstractButton>(dialog_.get(), CMainDlg::kStartButton)->click();
        });
        EXPECT_EQ(results_.size(), c.results);
        EXPECT_EQ(boxes_->texts.size(), c.boxes);
        for (const auto& r : results_) EXPECT_NE(r->GetName().rfind(u"Avg", 0), 0u) << "no average of a broken series";
        EXPECT_EQ(stopped_, c.stopAfterFirst);
        EXPECT_TRUE(dialog_->StartsOnPress());
    }
}

TEST_F(TestRunResultsTest, WithoutTheAverageASeriesStoresOnlyItsTests) {
    uitest::LogIn(*dialog_);
    SetRepeats(2, false, false);
    RunSeries();
    ASSERT_EQ(results_.size(), 2u);
    EXPECT_TRUE(boxes_->texts.empty());
    for (const auto& r : results_) EXPECT_GE(r->GetRecordId(), 1);
}

// The area typed on the tab is the result's, on the analysis page in the mode's unit and in the
// stored result; a mode whose tab takes no area reports none.
TEST_F(TestRunResultsTest, TheAreaSetOnTheTabIsTheResultsAndIsStored) {
    struct Case {
        int mode;
        int field;  // 0: the tab has none
        const char* typed;
        float area;
        const char16_t* line;
    };
    const Case cases[] = {
        {7, RepeatSettingsCtrl::kArea, "40", 40.0f, u"Площадь = 40.00 cm2"},
        {28, tDustwipeSettingsCtrl::kArea, "2", 2.0f, u"Площадь = 2.00 ft2"},
        {19, 0, nullptr, -1.0f, nullptr},
    };
    uitest::LogIn(*dialog_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ASSERT_TRUE(plat::Succeeded(context_.modeManager->SetCurrentMode(c.mode, 0)));
        CTestTime2Dlg* page = TestTimeTab();
        ASSERT_NE(page, nullptr);
        if (c.field) FindControl<QLineEdit>(page, c.field)->setText(QString::fromLatin1(c.typed));
        else EXPECT_EQ(FindControl<QLineEdit>(page, RepeatSettingsCtrl::kArea), nullptr);
        if (c.mode == 28) FindControl<QAbstractButton>(page, tDustwipeSettingsCtrl::kSingle)->click();
        SaveTab(page);
        results_.clear();
        ran_ = stopped_ = ended_ = false;
        RunSeries();
        ASSERT_EQ(results_.size(), 1u);
        QelAnalysisResult* result = results_.front().Get();
        EXPECT_FLOAT_EQ(result->GetArea(), c.area);
        const auto texts = AnalysisTexts();
        const bool shown = std::any_of(texts.begin(), texts.end(), [](const std::u16string& t) { return t.rfind(u"Площадь", 0) == 0; });
        EXPECT_EQ(shown, c.line != nullptr);
        if (c.line) {
            EXPECT_NE(std::find(texts.begin(), texts.end(), c.line), texts.end()) << plat::ToUtf8(c.line);
        }
        // As the results database gives it back.
        QelObject* created = nullptr;
        ASSERT_TRUE(SUCCEEDED(CreateObjectById(kQelAnalysisResultId, &created)));
        auto stored = QelPtr<QelAnalysisResult>::Adopt(static_cast<QelAnalysisResult*>(created));
        ASSERT_GE(GetSystem(true)->LoadResult(result->GetRecordId(), stored.Get()), 0);
        EXPECT_FLOAT_EQ(stored->GetArea(), c.area);
    }
}

// With either averaging switched on, its button (and for the history average the select toggle
// and the count of the chosen results) can be reached on every main page, at both sizes.
TEST_F(TestRunResultsTest, TheAveragingControlsAreReachableOnEveryPage) {
    uitest::LogIn(*dialog_);
    RunSeries();
    ASSERT_EQ(results_.size(), 1u);
    for (const char16_t* key : {u"SupportLiveAverage", u"SupportHistAverage"}) {
        SCOPED_TRACE(plat::ToUtf8(key));
        Support(key, true);
        const bool history = std::u16string_view(key) == u"SupportHistAverage";
        for (const QSize size : {plat::gui::kDesktopWindowSize, plat::gui::kTouchWindowSize}) {
            dialog_->resize(size);
            Pump();
            for (int page : {CMainDlg::kAnalysisPage, CMainDlg::kDataPage, CMainDlg::kModePage, CMainDlg::kSettingsPage}) {
                SCOPED_TRACE(page);
                dialog_->ShowPage(page);
                Pump();
                EXPECT_TRUE(Reachable(CMainDlg::kAverageButton));
                if (history) {
                    EXPECT_TRUE(Reachable(CMainDlg::kSelectButton));
                    EXPECT_TRUE(Reachable(CMainDlg::kAverageLabel));
                }
            }
        }
        Support(key, false);
    }
    dialog_->ShowPage(CMainDlg::kLoginPage);
    Pump();
    EXPECT_FALSE(FindControl<QWidget>(dialog_.get(), CMainDlg::kAverageButton)->isVisible());
}

// The previous results: two tests chosen with the select toggle ("2 Selected"), then "A" opens
// their group and its average is stored as a result of that group.
TEST_F(TestRunResultsTest, TheChosenResultsAverageIsReachedFromTheAveragingButton) {
    InstallActiveSelectionProvider([] { return GetSystem(true); });
    InstallResultGroupDialog();
    uitest::LogIn(*dialog_);
    Support(u"SupportHistAverage", true);
    dialog_->ShowPage(CMainDlg::kAnalysisPage);
    Pump();
    auto* label = FindControl<QLabel>(dialog_.get(), CMainDlg::kAverageLabel);
    EXPECT_EQ(label->text(), QStringLiteral("0 Selected"));
    for (int test = 1; test <= 2; ++test) {
        ended_ = ran_ = false;
        RunSeries();
        ASSERT_EQ(results_.size(), static_cast<std::size_t>(test));
        TapOnScreen(FindControl<QWidget>(dialog_.get(), CMainDlg::kSelectButton));
        EXPECT_EQ(label->text(), QStringLiteral("%1 Selected").arg(test));
    }
    int averageId = -1;
    CResultGroupDlg::SetRunner([&](CResultGroupDlg& d) {
        d.show();
        Pump();
        FindControl<QAbstractButton>(&d, CResultGroupDlg::kAverageButton)->click();
        Pump();
        if (d.ShownResult()) averageId = d.ShownResult()->GetId();
        FindControl<QAbstractButton>(&d, CResultGroupDlg::kCloseButton)->click();
        return d.result();
    });
    TapOnScreen(FindControl<QWidget>(dialog_.get(), CMainDlg::kAverageButton));
    CResultGroupDlg::SetRunner(nullptr);
    ASSERT_GT(averageId, 0) << "the group's average was stored";
    QelPtr<QelResultGroups> groups;
    ASSERT_GE(GetSystem(true)->GetResultGroups(groups.Out()), 0);
    QelPtr<QelResultGroup> group;
    ASSERT_GE(groups->GetGroup(averageId, group.Out()), 0);
    std::vector<int> members;
    auto list = QelPtr<QelResultGroupMembers>::Adopt(group->EnumerateMembers());
    while (list && list->Next()) members.push_back(list->GetResultId());
    EXPECT_EQ(members, (std::vector<int>{results_[0]->GetRecordId(), results_[1]->GetRecordId()}));
    Support(u"SupportHistAverage", false);
    SetResultGroupsProvider(nullptr);
    SetResultGroupDialogOpener(nullptr);
}

// The current results: "A" starts the live average (stopped by hand), two tests are taken into
// it, "A" again ends it and the system posts their average, stored with its group.
TEST_F(TestRunResultsTest, TheCurrentResultsLiveAverageIsReachedFromTheAveragingButton) {
    InstallActiveSelectionProvider([] { return GetSystem(true); });
    uitest::LogIn(*dialog_);
    Support(u"SupportLiveAverage", true);
    dialog_->ShowPage(CMainDlg::kAnalysisPage);
    Pump();
    auto* average = FindControl<QWidget>(dialog_.get(), CMainDlg::kAverageButton);
    TapOnScreen(average);
    ASSERT_TRUE(dialog_->IsLiveAverageOn());
    for (int test = 1; test <= 2; ++test) {
        ended_ = ran_ = false;
        RunSeries();
    }
    ASSERT_EQ(results_.size(), 2u);
    // The stop: the average comes through the hub as a new result does.
    QelEventHub* hub = GetEventHub(true);
    hub->Subscribe(kAnalysisResultEventId, this, &TestRunResultsTest::OnEvent, 1);
    TapOnScreen(average);
    EXPECT_FALSE(dialog_->IsLiveAverageOn());
    ASSERT_TRUE(WaitUntil([&] { return results_.size() == 3u; }, "the live average on the dialog"));
    hub->UnsubscribeAll(this);
    QelAnalysisResult* mean = results_.back().Get();
    ASSERT_GT(mean->GetRecordId(), 0);
    QelPtr<QelResultGroups> groups;
    ASSERT_GE(GetSystem(true)->GetResultGroups(groups.Out()), 0);
    QelPtr<QelResultGroup> group;
    ASSERT_GE(groups->GetGroupOfResult(mean, group.Out()), 0);
    EXPECT_EQ(group->GetMemberCount(), 2);
    Support(u"SupportLiveAverage", false);
    SetResultGroupsProvider(nullptr);
}

} // namespace
