// The main dialog's workflows against the measuring system's stand-in, as a user meets them: the
// login page, the setup pages not built yet, Tab and the arrow keys, the test-information field
// on the touch screen, and a simulated test from the start command to the idle status (the test
// information reloaded, the result offered to the averaging selection), with screenshots.
#include "StandInFolders.h"
#include "pages/ServiceContext.h"
#include "PageLayout.h"
#include "shell/Analysis.h"
#include "shell/EmptySetupPage.h"
#include "shell/KeyBoardEdit.h"
#include "shell/Keyboard.h"
#include "shell/LogIn.h"
#include "shell/LoginState.h"
#include "shell/MainDlg.h"
#include "shell/QuelvaK73UI.h"
#include "shell/SetupInst.h"
#include "shell/TestCondition2.h"
#include "display/PeriodicTableLayout.h"
#include "display/PeriodicTableView.h"
#include "display/ResultsView.h"
#include "display/SpectrumView.h"
#include "pages/K73Button.h"
#include "pages/PageContext.h"
#include "pages/ResultGroups.h"
#include "pages/SystemAccess.h"
#include "framework/FactoryClient.h"
#include "interfaces/QelAnalysisResult.h"
#include "interfaces/QelMeasurementEngine.h"
#include "interfaces/QelPtr.h"
#include "platform/Com.h"
#include "platform/Text.h"
#include "platform/gui/Controls.h"
#include "platform/gui/RecordingDc.h"
#include "platform/gui/ScriptedPrompter.h"
#include "platform/gui/StringTable.h"
#include "platform/gui/TestApplication.h"
#include "platform/gui/TestInput.h"
#include "testing/TestRun.h"
#include "testing/Wait.h"
#include "testing/ModeFile.h"
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <string>

namespace {

using plat::gui::FindControl;

const std::string kModes = uitest::modes::File(5, {{5, "Сплавы", "Beam 1=40|10|10|1|Cu\n", "Section res_test_info|Name1=Плавка\nSection res_test_info|Data1=П-17\n"}});

QString ScreenshotFolder() {
    const QString folder = QStringLiteral(QUELVA_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    return folder;
}

void Screenshot(QWidget& window, const char* name) {
    QImage image(window.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    window.render(&image);
    EXPECT_TRUE(image.save(ScreenshotFolder() + QStringLiteral("/%1.png").arg(QString::fromLatin1(name))));
}

using uitest::Pump;

// A press and release inside a control.
using plat::gui::Tap;

// A key press to the focused control, as the window system delivers it (through the
// application's event filters).
void PressKey(QWidget* focused, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(focused, &press);
}

std::u16string SectionText(const char16_t* key) {
    QelPtr<QelMode> mode;
    GetModeManager(true)->GetSelectedMode(mode.Out());
    plat::Variant value;
    if (mode) mode->GetSectionValue(u"res_test_info", key, &value);
    std::u16string text;
    value.ToString(text);
    return text;
}

// What the stand-in posts during a run, kept in order for the dialog.
class WorkflowTest : public ::testing::Test {
protected:
    // Each case from a fresh stand-in: the test information an earlier case typed is stored.
    void SetUp() override {
        plat::gui::TestApplication();
        UseStandInFolders("workflows", kModes);
        ASSERT_TRUE(plat::gui::StringTable::Instance().LoadFromFile(QStringLiteral(QUELVA_STRINGS_FILE)));
        ASSERT_NE(GetSystem(true), nullptr) << "the measuring system's stand-in did not load";
        ResetLogin();
        prompter_ = std::make_shared<plat::gui::ScriptedPrompter>(plat::gui::IDYES);
        old_ = plat::gui::SetPrompter(prompter_);
        context_ = ServiceContext();
        context_.loginLevel = [] { return g_LoginLevel; };
    }
    void TearDown() override {
        if (engine_) engine_->Stop();
        engine_.Reset();
        plat::gui::SetPrompter(old_);
        CKeyboard::SetRunner(nullptr);
        ResetLogin();
    }
    std::unique_ptr<CMainDlg> MakeDialog(bool touch) {
        auto dialog = std::make_unique<CMainDlg>(context_, touch);
        dialog->resize(touch ? plat::gui::kTouchWindowSize : plat::gui::kDesktopWindowSize);
        dialog->show();
        Pump();
        return dialog;
    }
    static CLogIn* Login(CMainDlg& d) { return dynamic_cast<CLogIn*>(d.PageAt(CMainDlg::kLoginPage)); }
    static CAnalysis* Analysis(CMainDlg& d) { return dynamic_cast<CAnalysis*>(d.PageAt(CMainDlg::kAnalysisPage)); }
    static void LogIn(CMainDlg& d) {
        d.ShowPage(CMainDlg::kLoginPage);
        uitest::LogIn(d);
    }

    // The stand-in's engine, started for a run with no waiting; stopped with the fixture.
    QelMeasurementEngine* StartEngine() {
        engine_ = uitest::StartEngine();
        return engine_.Get();
    }
    // Runs what start posts to the stand-in and keeps every status, spectrum and result event.
    static std::vector<QelObject*> Collect(QelMeasurementEngine* engine, const std::function<void()>& start) {
        std::vector<QelObject*> events;
        for (QelPtr<QelObject>& event : uitest::RunTest(
                 engine, {kSystemStatusEventId, kAnalysisResultEventId, kSpectrumEventId, kCalCheckResultEventId}, start))
            events.push_back(event.Detach());
        return events;
    }
    // Hands the dialog the events in the order they were posted, as the UI component does.
    static void Deliver(CMainDlg& d, const std::vector<QelObject*>& events, bool* sawBusy = nullptr) {
        for (QelObject* event : events) {
            const std::u16string_view id = event->GetID();
            if (id == kSystemStatusEventId) {
                d.OnSystemStatus(event);
                if (sawBusy) *sawBusy = *sawBusy || d.IsBusy();
            } else if (id == kAnalysisResultEventId) {
                d.OnResultArrived(event);
            } else if (id == kCalCheckResultEventId) {
                d.OnReferenceResult(event);
            } else {
                d.OnSpectrumData(event);
            }
            Pump();
        }
    }
    static std::vector<QelObject*> RunAndDeliver(CMainDlg& d, QelMeasurementEngine* engine,
                                                 const std::function<void()>& start) {
        std::vector<QelObject*> events = Collect(engine, start);
        Deliver(d, events);
        return events;
    }
    static void ReleaseAll(std::vector<QelObject*>& events) {
        for (QelObject* event : events) event->Release();
        events.clear();
    }
    // A test command through the UI component, as the application's page context posts it.
    static void PostTest(int kind, int value) {
        auto* ui = new CQuelvaK73UI;
        ui->PostTestCommand(kind, value);
        ui->Delete();
    }
    static std::vector<std::u16string> ResultTexts(CResultsView& view) {
        plat::gui::RecordingDc dc(plat::gui::Rect{0, 0, view.width(), view.height()});
        view.PaintTo(dc, plat::gui::Rect{0, 0, view.width(), view.height()});
        return dc.Texts();
    }

    PageContext context_;
    QelPtr<QelMeasurementEngine> engine_;
    std::shared_ptr<plat::gui::ScriptedPrompter> prompter_;
    std::shared_ptr<plat::gui::Prompter> old_;
};

TEST_F(WorkflowTest, ALoginForgetsThePasswordAndTheButtonsReadTheirOwnTexts) {
    auto d = MakeDialog(false);
    CLogIn* login = Login(*d);
    EXPECT_EQ(FindControl<QAbstractButton>(login, CLogIn::kExitButton)->text(), QStringLiteral("Выход"));
    EXPECT_EQ(FindControl<QAbstractButton>(login, CLogIn::kLoginButton)->text(), QStringLiteral("Вход"));
    LogIn(*d);
    ASSERT_TRUE(d->IsLoggedIn());
    EXPECT_TRUE(login->PasswordEdit()->text().isEmpty());
    EXPECT_EQ(login->UserNameEdit()->text(), QStringLiteral("admi"));
    EXPECT_EQ(FindControl<QAbstractButton>(login, CLogIn::kLoginButton)->text(),
              QString::fromStdU16String(plat::gui::LoadStringById(332)));

    // A refused login keeps what was typed, so the user can correct it.
    d->ShowPage(CMainDlg::kLoginPage);
    FindControl<QAbstractButton>(login, CLogIn::kLoginButton)->click();  // log out
    ASSERT_FALSE(d->IsLoggedIn());
    EXPECT_EQ(FindControl<QAbstractButton>(login, CLogIn::kLoginButton)->text(), QStringLiteral("Вход"));
    login->UserNameEdit()->setText(QStringLiteral("admi"));
    login->PasswordEdit()->setText(QStringLiteral("wrong"));
    FindControl<QAbstractButton>(login, CLogIn::kLoginButton)->click();
    EXPECT_FALSE(d->IsLoggedIn());
    EXPECT_EQ(login->PasswordEdit()->text(), QStringLiteral("wrong"));
}

TEST_F(WorkflowTest, PagesNotBuiltYetShowTheirCaptionAndNoClassName) {
    auto d = MakeDialog(false);
    LogIn(*d);
    d->ShowPage(CMainDlg::kSettingsPage);
    auto* settings = dynamic_cast<CSetupInst*>(d->PageAt(CMainDlg::kSettingsPage));
    ASSERT_NE(settings, nullptr);
    const QRegularExpression className(QStringLiteral("\\bC[A-Z][A-Za-z0-9]+|\\(\\d+\\)"));
    // Pages are made on their first lookup.
    for (int index : CSetupInst::CreationOrder()) settings->Page(index);
    int unbuilt = 0;
    for (CEmptySetupPage* page : settings->findChildren<CEmptySetupPage*>()) {
        ++unbuilt;
        for (QLabel* label : page->findChildren<QLabel*>())
            EXPECT_FALSE(className.match(label->text()).hasMatch()) << label->text().toStdString();
    }
    ASSERT_GT(unbuilt, 0);
    // The grade-libraries entry of the menu opens a page that reads as that entry.
    auto* grades = dynamic_cast<CEmptySetupPage*>(settings->Page(1));
    if (grades) {
        const auto labels = grades->findChildren<QLabel*>();
        ASSERT_EQ(labels.size(), 1);
        EXPECT_EQ(labels[0]->text(), QString::fromStdU16String(plat::gui::LoadStringById(152)));
    }
    // An option page of the test conditions reads as its tab.
    if (auto* conditions = settings->findChild<CTestCondition2*>()) {
        for (CEmptySetupPage* page : conditions->findChildren<CEmptySetupPage*>())
            for (QLabel* label : page->findChildren<QLabel*>()) {
                EXPECT_FALSE(label->text().isEmpty());
            }
    }
}

TEST_F(WorkflowTest, TabMovesTheFocusAmongThePagesControls) {
    auto d = MakeDialog(false);
    d->activateWindow();
    CLogIn* login = Login(*d);
    login->UserNameEdit()->setFocus();
    Pump();
    ASSERT_EQ(d->focusWidget(), login->UserNameEdit());
    PressKey(login->UserNameEdit(), Qt::Key_Tab);
    EXPECT_EQ(d->focusWidget(), login->PasswordEdit());
    PressKey(login->PasswordEdit(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(d->focusWidget(), login->UserNameEdit());
    // However often Tab is pressed, the focus stays on the page.
    for (int i = 0; i < 12; ++i) PressKey(d->focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(login->isAncestorOf(d->focusWidget()));
}

TEST_F(WorkflowTest, TheTestInformationFieldOpensTheKeyboardWithItsPromptOnTheTouchScreen) {
    auto d = MakeDialog(true);
    LogIn(*d);
    d->ShowPage(CMainDlg::kAnalysisPage);
    Pump();
    CAnalysis* analysis = Analysis(*d);
    auto* field = FindControl<CKeyBoardEdit>(analysis, CAnalysis::kTestInfo);
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(field->isVisible());
    QString prompt;
    CKeyboard::SetRunner([&](CKeyboard& keyboard) {
        prompt = FindControl<QLabel>(&keyboard, CKeyboard::kPromptLabel)->text();
        keyboard.EditLine()->setText(QStringLiteral("П-21"));
        keyboard.Confirm();
        return int(QDialog::Accepted);
    });
    Tap(field);
    EXPECT_EQ(prompt, QStringLiteral("Плавка"));
    EXPECT_EQ(field->text(), QStringLiteral("П-21"));
    EXPECT_EQ(SectionText(u"Data1"), u"П-21");
    Screenshot(*d, "workflow-touch-analysis");
}

// A simulated test through the dialog: the stand-in's status, spectrum and result events reach
// it in the order they were posted.
TEST_F(WorkflowTest, ASimulatedTestEndsWithTheTestInformationReloadedAndItsResultSelectable) {
    QelSystem* system = GetSystem(true);
    QelMeasurementEngine* engine = StartEngine();
    ASSERT_TRUE(plat::Succeeded(system->SetSetting(u"General", u"User1", u"SupportLiveAverage", u"1", true)));

    auto d = MakeDialog(false);
    LogIn(*d);
    d->ShowPage(CMainDlg::kAnalysisPage);
    CAnalysis* analysis = Analysis(*d);
    auto* field = FindControl<CKeyBoardEdit>(analysis, CAnalysis::kTestInfo);
    ASSERT_EQ(field->text(), QStringLiteral("П-17"));
    // Live averaging on: the average button of the dialog.
    auto* average = FindControl<QAbstractButton>(d.get(), CMainDlg::kAverageButton);
    ASSERT_NE(average, nullptr);
    ASSERT_TRUE(average->isVisible());
    average->click();
    Pump();

    std::vector<QelObject*> events = Collect(engine, [] { PostTest(CQuelvaK73UI::kTestStart, 1); });
    // What the run wrote into the test information while it ran, behind the page's back.
    QelPtr<QelMode> mode;
    GetModeManager(true)->GetSelectedMode(mode.Out());
    ASSERT_TRUE(mode);
    mode->SetSectionValue(u"res_test_info", u"Data1", plat::Variant::FromString(u"П-18"));

    bool sawBusy = false;
    Deliver(*d, events, &sawBusy);
    QelAnalysisResult* result = nullptr;
    for (QelObject* event : events)
        if (std::u16string_view(event->GetID()) == kAnalysisResultEventId) result = static_cast<QelAnalysisResult*>(event);
    ASSERT_TRUE(sawBusy) << "the run never reported itself running";
    ASSERT_NE(result, nullptr);
    ASSERT_FALSE(d->IsBusy());
    EXPECT_EQ(field->text(), QStringLiteral("П-18"));
    ASSERT_TRUE(result->IsDetailed());
    EXPECT_EQ(result_values::GetStatus(result), kResultStatusOk);
    // With history averaging the select toggle offers the stored result.
    ASSERT_TRUE(plat::Succeeded(system->SetSetting(u"General", u"User1", u"SupportHistAverage", u"1", true)));
    d->OnResultArrived(result);
    Pump();
    auto* select = FindControl<QAbstractButton>(d.get(), CMainDlg::kSelectButton);
    ASSERT_NE(select, nullptr);
    EXPECT_TRUE(select->isVisible());
    ASSERT_TRUE(plat::Succeeded(system->SetSetting(u"General", u"User1", u"SupportHistAverage", u"0", true)));
    Screenshot(*d, "workflow-test-result");

    // The line cursor steps with the arrow keys while the spectrum is shown.
    CSpectrumView* spectrum = analysis->SpectrumView();
    ASSERT_NE(spectrum, nullptr);
    for (int tool : {CSpectrumView::kLine, CSpectrumView::kPeakId}) Tap(FindControl<CK73Button>(spectrum, tool));
    Pump();
    analysis->setFocus();
    PressKey(analysis, Qt::Key_Right);
    const auto first = spectrum->Cursor();
    PressKey(analysis, Qt::Key_Right);
    const auto second = spectrum->Cursor();
    EXPECT_FALSE(first.energy == second.energy && first.atomicNumber == second.atomicNumber)
        << "Right did not step the cursor";
    PressKey(analysis, Qt::Key_Left);
    EXPECT_EQ(spectrum->Cursor().atomicNumber, first.atomicNumber);
    EXPECT_EQ(spectrum->Cursor().energy, first.energy);
    Screenshot(*d, "workflow-line-cursor");
    ReleaseAll(events);
}


// A Cal Check from its button: the previous test's spectrum and result go at the press, the
// check's spectrum and result come in their place, and the status line ends ready.
TEST_F(WorkflowTest, ACalCheckShowsItsOwnSpectrumAndResultAndEndsReady) {
    QelMeasurementEngine* engine = StartEngine();
    context_.postTestCommand = PostTest;
    auto d = MakeDialog(false);
    LogIn(*d);
    d->ShowPage(CMainDlg::kAnalysisPage);
    CAnalysis* analysis = Analysis(*d);
    CSpectrumView* spectrum = analysis->SpectrumView();
    CResultsView* results = analysis->ResultsView();
    auto events = RunAndDeliver(*d, engine, [] { PostTest(CQuelvaK73UI::kTestStart, 1); });
    ReleaseAll(events);
    const std::u16string testName = spectrum->ResultName();
    ASSERT_NE(testName, u"Cal Check");
    ASSERT_EQ(spectrum->Records().count(1), 1u);

    auto* calCheck = FindControl<QAbstractButton>(d.get(), CMainDlg::kCalCheckButton);
    ASSERT_TRUE(calCheck->isEnabled());
    events = RunAndDeliver(*d, engine, [&] {
        calCheck->click();
        EXPECT_TRUE(spectrum->Records().empty()) << "the previous test's spectrum goes at the press";
    });
    EXPECT_EQ(d->StatusText(), u"Готов") << "the status line ends with the stand-in's ready text";
    EXPECT_EQ(spectrum->ResultName(), u"Cal Check");
    ASSERT_EQ(spectrum->Records().count(1), 1u);
    EXPECT_GT(spectrum->Records().at(1).channels, 0);
    const auto texts = ResultTexts(*results);
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                            [](const std::u16string& t) { return t.rfind(u"Cal Check - ", 0) == 0; }))
        << "the results show the check";
    Screenshot(*d, "workflow-cal-check");
    ReleaseAll(events);
}

// After a test: a periodic-table element clicked beside the spectrum shows its lines at once;
// log scale and back, with the cursor read-out of the clicked channel.
TEST_F(WorkflowTest, APeriodicTableClickAndTheLogScaleOnTheTestsSpectrum) {
    QelMeasurementEngine* engine = StartEngine();
    auto d = MakeDialog(false);
    LogIn(*d);
    d->ShowPage(CMainDlg::kAnalysisPage);
    CAnalysis* analysis = Analysis(*d);
    CSpectrumView* spectrum = analysis->SpectrumView();
    auto events = RunAndDeliver(*d, engine, [] { PostTest(CQuelvaK73UI::kTestStart, 1); });
    ASSERT_EQ(spectrum->Records().count(1), 1u);
    const CSpectrumView::SpectrumRecord record = spectrum->Records().at(1);

    Tap(FindControl<CK73Button>(analysis, CAnalysis::kElements));
    Pump();
    CPeriodicTableView* table = analysis->PeriodicTable();
    ASSERT_TRUE(table->isVisible());
    ASSERT_TRUE(spectrum->isVisible());
    (void)spectrum->grab();
    int px, py;
    spectrum->Chart().ValueToPixel(spectrum->Lines().GetLineEnergy(26, 0), 0.0, &px, &py);
    const int top = spectrum->Chart().PlotTop() + 2;
    ASSERT_EQ(spectrum->grab().toImage().pixelColor(px, top), QColor(Qt::white));
    const plat::gui::Point fe = PeriodicTableLayout::CellOrigin(26, table->CellSize());
    const QPoint inFe(fe.x + 3 - table->XOffset(), fe.y + 3 + 30 - table->YOffset());
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(inFe), QPointF(table->mapToGlobal(inFe)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(table, &release);
    ASSERT_TRUE(spectrum->Lines().IsElementShown(26));
    EXPECT_NE(spectrum->grab().toImage().pixelColor(px, top), QColor(Qt::white)) << "iron's lines appear at once";
    Screenshot(*d, "workflow-periodic-table-click");
    Tap(FindControl<CK73Button>(analysis, CAnalysis::kElements));
    Pump();

    // The read-out at iron's Ka in log scale and back: the channel's counts per second.
    auto* logLinear = FindControl<CK73Button>(spectrum, CSpectrumView::kLogLinear);
    const char* shots[] = {"workflow-log-scale", "workflow-linear-scale"};
    for (int step = 0; step < 2; ++step) {
        Tap(logLinear);
        Pump();
        ASSERT_EQ(spectrum->IsLogScale(), step == 0);
        (void)spectrum->grab();
        spectrum->Chart().ValueToPixel(6.404, 0.0, &px, &py);
        const plat::gui::Point at{px, spectrum->PlotRect().top + 20};
        spectrum->OnLButtonDown(at);
        spectrum->OnLButtonUp(at);
        double x = 0, y = 0;
        spectrum->Chart().PixelToValue(&x, &y, at.x, at.y);
        const int channel = spectrum->Chart().FindNearestPoint(&x, &y, 0);
        ASSERT_GE(channel, 0);
        const double rate = record.counts[static_cast<std::size_t>(channel)] / record.liveTime;
        EXPECT_EQ(spectrum->ReadoutText(), plat::Format(plat::gui::LoadStringById(105).c_str(), rate, x)) << shots[step];
        Pump();
        Screenshot(*d, shots[step]);
    }
    ReleaseAll(events);
}

} // namespace
