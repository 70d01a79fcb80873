// What the test-time tab's repeat control sets, at work in a test started from the main dialog's
// start button: a repeat series (the stand-in runs the tests one after another, asks between them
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
#include "pages/SetupPage.h"
#include "pages/SettingWrappers.h"
#include "pages/SystemAccess.h"
#include "platform/Text.h"
#include "platform/gui/Controls.h"
#include "platform/gui/Messages.h"
#include "platform/gui/RecordingDc.h"
#include "platform/gui/StringTable.h"
#include "platform/gui/TestInput.h"
#include "shell/Analysis.h"
#include "shell/QuelvaK73UI.h"
#include "shell/SetupInst.h"
#include "shell/TestCondition2.h"
#include "testing/MainDialogTest.h"
#include "testing/ModeFile.h"
#include "testing/TestRun.h"
#include "testing/Wait.h"
#include <QAbstractButton>
#include <QLineEdit>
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

class TestTimeTabResultTest : public uitest::MainDialogTest {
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
            hub->Subscribe(kind, this, &TestTimeTabResultTest::OnEvent, 1);
        auto* start = FindControl<QAbstractButton>(dialog_.get(), CMainDlg::kStartButton);
        ASSERT_TRUE(start->isEnabled());
        start->click();
        ASSERT_TRUE(WaitUntil([&] { return ended_; }, "the series' idle status on the dialog", 60000));
        hub->UnsubscribeAll(this);
    }
    static void OnEvent(void* owner, QelObject* event) {
        auto* self = static_cast<TestTimeTabResultTest*>(owner);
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

TEST_F(TestTimeTabResultTest, ASeriesOfThreeWithThePromptStoresAndShowsItsAverageAsAGroup) {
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

TEST_F(TestTimeTabResultTest, ANoOrAStopEndsTheSeriesWithoutAnAverage) {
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

TEST_F(TestTimeTabResultTest, WithoutTheAverageASeriesStoresOnlyItsTests) {
    uitest::LogIn(*dialog_);
    SetRepeats(2, false, false);
    RunSeries();
    ASSERT_EQ(results_.size(), 2u);
    EXPECT_TRUE(boxes_->texts.empty());
    for (const auto& r : results_) EXPECT_GE(r->GetRecordId(), 1);
}

// The area typed on the tab is the result's, on the analysis page in the mode's unit and in the
// stored result; a mode whose tab takes no area reports none.
TEST_F(TestTimeTabResultTest, TheAreaSetOnTheTabIsTheResultsAndIsStored) {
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

} // namespace
