// The main dialog: the run buttons over the system states, status records, lid and vacuum,
// the message-box requests, page switching, a run started from the start button through the UI
// component, and screenshots of the touch and PC layouts.
#include "pages/BaseForm.h"
#include "shell/Keyboard.h"
#include "shell/MainDlg.h"
#include "shell/QuelvaK73UI.h"
#include "shell/QuelvaK73UIApp.h"
#include "shell/SetupInst.h"
#include "shell/SystemInfo.h"
#include "PageLayout.h"
#include "ShellFakes.h"
#include "platform/gui/Controls.h"
#include "platform/gui/ScriptedPrompter.h"
#include "platform/gui/StringTable.h"
#include "platform/gui/TestApplication.h"
#include "testing/Wait.h"
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QProgressBar>
#include <gtest/gtest.h>
#include <filesystem>
#include <thread>

namespace {

using plat::gui::FindControl;
using plat::gui::LoadStringById;
using shellfakes::FakeAnalysisResult;
using shellfakes::FakeStatusEvent;
using shellfakes::NamedEvent;

// Checks the main window from the records it receives to the controls it shows. Most tests build a
// CMainDlg, pass fake status, instrument or error objects straight to its handlers, and read
// buttons, progress bar and status line; commands it sends are read back from the fake hub. The
// run and averaging tests instead let theApp() create the dialog through a factory and feed the
// shared UI component, pumping events after each record. Simulation flag, test permission, hub
// messages and prompter outlive a test, so SetUp resets them. U turns widget texts into the string
// type the expectations use.
std::u16string U(const QString& s) { return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), s.size()); }

using uitest::Pump;

class MainDlgTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        plat::gui::TestApplication();
        const auto scratch =
            std::filesystem::path(std::getenv("QUELVA_TEST_TMP") ? std::getenv("QUELVA_TEST_TMP") : "/tmp") / "maindlg";
        std::filesystem::create_directories(scratch);
        // The last argument 0 keeps a value already set from outside; the scratch folder is only
        // the fallback.
        setenv("QUELVA_REGISTRY", (scratch / "registry").c_str(), 0);
        setenv("QUELVA_DATA", scratch.c_str(), 0);
        shellfakes::RegisterShellFakes();
        ASSERT_TRUE(plat::gui::StringTable::Instance().LoadFromFile(QStringLiteral(QUELVA_STRINGS_FILE)));
        // One component serves the whole suite. It is detached from theApp() before it is deleted,
        // so the application is not left with a dead pointer.
        component_ = new CQuelvaK73UI;
        theApp().SetComponent(component_);
    }
    static void TearDownTestSuite() {
        theApp().SetComponent(nullptr);
        component_->Delete();
        component_ = nullptr;
    }
    void SetUp() override {
        // The button tests change the simulation flag and the permission, and a left-over value
        // would change which buttons the next test finds enabled.
        shellfakes::Instrument().simulated = false;
        theApp().testAllowed = true;
        shellfakes::Hub().ClearMessages();
        prompter_ = std::make_shared<plat::gui::ScriptedPrompter>(plat::gui::IDYES);
        old_ = plat::gui::SetPrompter(prompter_);
    }
    void TearDown() override { plat::gui::SetPrompter(old_); }

    static CK73Button* Button(QWidget* d, int id) { return FindControl<CK73Button>(d, id); }
    static void Status(CMainDlg& d, plat::DWORD flags, int progress, const char16_t* text = u"",
                       const char16_t* source = u"") {
        // The test gives up its reference right after the call, so the dialog has to copy or hold
        // whatever it needs later.
        auto* e = new FakeStatusEvent(flags, progress, text, source);
        d.OnSystemStatus(e);
        e->Release();
    }
    static void Info(CMainDlg& d, int statusFlags, int pressure) {
        auto* e = new NamedEvent<>(kInstrumentInfoEventId);
        // Set returns the event, so both properties are filled in one chain before the dialog sees
        // it.
        e->Set(u"StatusFlags", plat::Variant::FromInt(statusFlags)).Set(u"VacuumPressure", plat::Variant::FromInt(pressure));
        d.OnInstrumentInfo(e);
        e->Release();
    }
    static inline CQuelvaK73UI* component_ = nullptr;
    std::shared_ptr<plat::gui::ScriptedPrompter> prompter_;
    std::shared_ptr<plat::gui::Prompter> old_;
};

TEST_F(MainDlgTest, ButtonStatesFollowTheSystemState) {
    struct Case {
        int state;
        bool allowed;
        bool simulated;
        bool calCheck;
        bool start;
        bool startsOnPress;
    };
    // startsOnPress tells what a press would do and start whether the button can be pressed. So
    // {2, false, ...} still reads as start but is disabled, while states 0 and 1 turn the button
    // into a stop.
    const Case cases[] = {
        {0, true, false, false, true, false},   // running, the stop allowed by the hardware
        {0, true, true, false, false, false},   // simulated run that may not be stopped
        {1, true, false, false, true, false},
        {2, true, false, true, true, true},
        {2, false, false, true, false, true},   // tests not allowed: no start
        {3, true, false, false, false, true},   // caption unchanged
        {4, true, false, true, false, true},
        {4, true, true, false, false, true},    // simulated: Cal Check by mode 1's flag (no mode: no)
        {5, true, false, false, true, true},    // start button unchanged
        {7, true, false, true, true, true},
    };
    for (const Case& c : cases) {
        shellfakes::Instrument().simulated = c.simulated;
        theApp().testAllowed = c.allowed;
        // Each case gets a new dialog, because states 3, 4 and 5 leave part of the button as it
        // was and would otherwise show the case before.
        CMainDlg d(theApp().MakePageContext(), false);
        d.UpdateButtons(c.state);
        EXPECT_EQ(Button(&d, CMainDlg::kCalCheckButton)->isEnabled(), c.calCheck) << c.state;
        EXPECT_EQ(Button(&d, CMainDlg::kStartButton)->isEnabled(), c.start) << c.state;
        EXPECT_EQ(d.StartsOnPress(), c.startsOnPress) << c.state;
        // Text 259 is the caption while a press starts, 260 while it stops.
        EXPECT_EQ(U(Button(&d, CMainDlg::kStartButton)->text()), LoadStringById(c.startsOnPress ? 259 : 260)) << c.state;
    }
}

// State 1 sets the stop caption and 3 keeps it. State 2 brings back the start caption, the next 3
// disables the button, and 5 then changes neither, so it ends disabled but still a start button.
TEST_F(MainDlgTest, StatesThatLeaveTheStartButtonAloneKeepItsCaptionAndState) {
    CMainDlg d(theApp().MakePageContext(), false);
    d.UpdateButtons(1);
    d.UpdateButtons(3);
    EXPECT_FALSE(d.StartsOnPress());  // still "Остан-ка"
    d.UpdateButtons(2);
    EXPECT_TRUE(d.StartsOnPress());
    d.UpdateButtons(3);
    d.UpdateButtons(5);
    EXPECT_FALSE(Button(&d, CMainDlg::kStartButton)->isEnabled());
    EXPECT_TRUE(d.StartsOnPress());
}

TEST_F(MainDlgTest, StopStaysEnabledWhileARunIsInProgress) {
    CMainDlg d(theApp().MakePageContext(), false);
    CK73Button* start = Button(&d, CMainDlg::kStartButton);
    // 0x1000 marks a record from a ready system and 0x10 a run in progress; together they make the
    // dialog busy and turn the button into a stop.
    Status(d, 0x1000 | 0x10, 10, u"run");
    ASSERT_TRUE(d.IsBusy());
    ASSERT_FALSE(d.StartsOnPress());
    ASSERT_TRUE(start->isEnabled());
    // The system reports busy (tests not allowed), not ready, and a state that keeps the button.
    theApp().testAllowed = false;
    // The permission only limits starting. If it also disabled the button during a run, the
    // operator could not stop it.
    d.UpdateButtons();
    EXPECT_TRUE(start->isEnabled());
    Status(d, 0x10, 20, u"run");
    EXPECT_TRUE(start->isEnabled());
    d.UpdateButtons(5);
    EXPECT_TRUE(start->isEnabled());
    EXPECT_FALSE(d.StartsOnPress());
    // Once the run is over the rule holds again.
    Status(d, 0x1000 | 0x2, 100, u"done");
    EXPECT_FALSE(d.IsBusy());
    EXPECT_TRUE(d.StartsOnPress());
    // testAllowed is still false, so with the run over the button is a start button again and the
    // permission disables it.
    EXPECT_FALSE(start->isEnabled());
}

TEST_F(MainDlgTest, StatusRecordsSetProgressTextAndRunState) {
    struct Case {
        bool touch;
        plat::DWORD flags;
        int progress;
        const char16_t* source;
        std::u16string text;
        int expectedProgress;
        bool busy;
    };
    const char16_t* cal = CMainDlg::kCalCheckSource;
    // In the PC layout a Cal Check record shows text 453 with flag 0x4, and "42% - Cal Check"
    // while running at 42; the touch layout keeps the record's text. Progress -3 is shown as 0 and
    // 101 is ignored.
    const Case cases[] = {
        {false, 0x1000, 40, u"", u"Готов", 40, false},
        {false, 0x1000, -3, u"", u"Готов", 0, false},
        {false, 0x1000, 101, u"", u"Готов", 7, false},  // 101 leaves the bar as it was
        {false, 0x1000 | 0x4, 50, cal, LoadStringById(453), 50, false},
        {false, 0x1000 | 0x10, 42, cal, u"42% - Cal Check", 42, true},
        {false, 0x1000 | 0x10, 0, cal, u"Готов", 0, true},       // outside 1..100 the text stays
        {false, 0x1000 | 0x10, 42, u"{other}", u"Готов", 42, true},
        {false, 0x1000 | 0x80, 5, u"{other}", LoadStringById(449), 5, false},
        {true, 0x1000 | 0x4, 50, cal, u"Готов", 50, false},     // touch: the record's own text
        {false, 0x10, 42, u"", u"Готов", 42, false},             // not ready: buttons only
    };
    for (const Case& c : cases) {
        CMainDlg d(theApp().MakePageContext(), c.touch);
        // The 7 is a mark: a bar still at 7 afterwards shows that the record did not touch it, as
        // with progress 101.
        FindControl<QProgressBar>(&d, CMainDlg::kProgressBar)->setValue(7);
        Status(d, c.flags, c.progress, u"Готов", c.source);
        EXPECT_EQ(FindControl<QProgressBar>(&d, CMainDlg::kProgressBar)->value(), c.expectedProgress) << c.flags;
        EXPECT_EQ(d.StatusText(), c.text) << c.flags << " " << c.progress;
        // The label puts two blanks before the text, which StatusText() leaves out.
        EXPECT_EQ(U(FindControl<QLabel>(&d, CMainDlg::kStatusLine)->text()), u"  " + c.text);
        EXPECT_EQ(d.IsBusy(), c.busy) << c.flags;
        if (!(c.flags & 0x1000)) {
            EXPECT_FALSE(Button(&d, CMainDlg::kStartButton)->isEnabled());
        }
    }
}

TEST_F(MainDlgTest, RepeatedRecordTextsErrorsAndTheOpenLid) {
    CMainDlg d(theApp().MakePageContext(), false);
    Status(d, 0x1000, 1, u"A");
    d.SetStatusText(u"B");
    // The text is compared with the last record's text and not with the line shown, so a repeated
    // "A" does not wipe out the "B" set in between.
    Status(d, 0x1000, 2, u"A");
    EXPECT_EQ(d.StatusText(), u"B");  // the same record text leaves the line alone

    Info(d, 0x80, 0xFFFF);  // lid open
    EXPECT_FALSE(d.IsLidClosed());
    Status(d, 0x1000, 4, u"D");
    // While the lid is open, text 490 takes the place of the record's own "D", and both run
    // buttons are disabled although the system is ready.
    EXPECT_EQ(d.StatusText(), LoadStringById(490));
    EXPECT_FALSE(Button(&d, CMainDlg::kStartButton)->isEnabled());
    EXPECT_FALSE(Button(&d, CMainDlg::kCalCheckButton)->isEnabled());
    Info(d, 0, 0xFFFF);
    Status(d, 0x1000, 5, u"E");
    EXPECT_EQ(d.StatusText(), u"E");
    EXPECT_TRUE(Button(&d, CMainDlg::kStartButton)->isEnabled());

    // The last error replaces the record texts until a start or a page switch clears it.
    d.SetLastError(u"Ошибка");
    Status(d, 0x1000, 6, u"F");
    EXPECT_EQ(d.StatusText(), u"Ошибка");
    // click() does nothing on a disabled button, so this step depends on the lid having been
    // closed again above.
    Button(&d, CMainDlg::kStartButton)->click();
    Status(d, 0x1000, 7, u"G");
    EXPECT_EQ(d.StatusText(), u"G");
}

// In mode 15 with monitoring, 161 and above gives -1, 97 to 160 gives 1, and 96 or less gives 0.
// The value 0xFFFF gives 0 in spite of its size, as does another mode or no monitoring.
TEST(VacuumTest, PressureDecidesTheVacuumStateInMode15Only) {
    struct Case {
        int mode;
        bool monitored;
        unsigned pressure;
        int state;
    };
    const Case cases[] = {{15, true, 161, -1}, {15, true, 160, 1}, {15, true, 97, 1}, {15, true, 96, 0},
                          {15, true, 0xFFFF, 0}, {15, false, 500, 0}, {5, true, 500, 0}};
    for (const Case& c : cases) EXPECT_EQ(CMainDlg::VacuumStateFor(c.mode, c.monitored, c.pressure), c.state) << c.pressure;
}

// Fixes the mode and the monitoring that the vacuum check asks for, so the pressure in an Info
// record alone decides the state.
class VacuumDlg : public CMainDlg {
public:
    using CMainDlg::CMainDlg;
    int SelectedModeId() override { return 15; }
    bool IsVacuumMonitored() override { return true; }
};

// At 161 a press shows text 498 and sends nothing to the hub. At 160, one less, the same press
// sends a single start command.
TEST_F(MainDlgTest, TooLittleVacuumRefusesTheStart) {
    VacuumDlg d(theApp().MakePageContext(), false);
    Status(d, 0x1000, 0, u"Готов");
    Info(d, 0, 161);
    EXPECT_EQ(d.VacuumState(), -1);
    Button(&d, CMainDlg::kStartButton)->click();
    EXPECT_EQ(d.StatusText(), LoadStringById(498));
    EXPECT_TRUE(shellfakes::Hub().Messages().empty());
    Info(d, 0, 160);
    Button(&d, CMainDlg::kStartButton)->click();
    ASSERT_EQ(shellfakes::Hub().Messages().size(), 1u);
    EXPECT_EQ(shellfakes::Hub().Messages()[0].first, CQuelvaK73UI::kTestStart);
}

TEST_F(MainDlgTest, MessageBoxRequestsAnswerWithTheBox) {
    CMainDlg d(theApp().MakePageContext(), false);
    const std::u16string text = u"Вопрос";
    // The message carries only a pointer to the text. The local string is enough, because
    // SendMessage returns after the box has been answered.
    const auto lp = reinterpret_cast<plat::gui::LPARAM>(text.c_str());
    struct Case {
        plat::gui::WPARAM wParam;
        plat::gui::LPARAM lParam;
        bool box;
        unsigned type;
        std::u16string shown;
    };
    // 0x10000000 asks text 451 with Yes and No, and 0x20000000 asks the given text with OK and
    // Cancel. 0x30000000 shows nothing. Otherwise the low part is the box type, so 0x00050034
    // gives 0x34. Where the text is needed and missing there is no box and the answer is 0.
    const Case cases[] = {
        {0x30000000u, lp, false, 0, u""},
        {0x10000000u, 0, true, plat::gui::MB_YESNO, LoadStringById(451)},
        {0x20000000u, lp, true, plat::gui::MB_OKCANCEL, text},
        {0x20000000u, 0, false, 0, u""},
        {0x00050034u, lp, true, 0x34, text},
        {0x00000030u, 0, false, 0, u""},
    };
    for (const Case& c : cases) {
        const std::size_t before = prompter_->Boxes().size();
        const auto answer = plat::gui::SendMessage(&d, CMainDlg::kMessageBoxRequest, c.wParam, c.lParam);
        ASSERT_EQ(prompter_->Boxes().size(), before + (c.box ? 1 : 0)) << c.wParam;
        EXPECT_EQ(answer, c.box ? plat::gui::IDYES : 0) << c.wParam;
        if (c.box) {
            EXPECT_EQ(prompter_->Boxes().back().type, c.type);
            EXPECT_EQ(prompter_->Boxes().back().text, c.shown);
        }
    }
    // Asked from another thread, the box is still shown by the GUI thread.
    std::atomic<plat::gui::LRESULT> answer{-1};
    std::thread hubThread([&]() { answer = plat::gui::SendMessage(&d, CMainDlg::kMessageBoxRequest, 0x10000000u, 0); });
    // The wait has to come before join(): the box is shown by this thread, so joining at once
    // would leave both threads waiting for each other. The start value -1 means not answered yet.
    EXPECT_TRUE(uitest::WaitUntil([&] { return answer != -1; }, "the answer to the box asked for by another thread"));
    hubThread.join();
    EXPECT_EQ(answer.load(), plat::gui::IDYES);
    EXPECT_EQ(prompter_->Boxes().back().thread, std::this_thread::get_id());
}

TEST_F(MainDlgTest, EnterActsOnTheLoginPageOnlyAndNeverClosesTheDialog) {
    CMainDlg d(theApp().MakePageContext(), false);
    d.show();
    auto enter = [&](QWidget* target) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(target, &key);
    };
    // The login page: Enter tries the login (no such user here: the failure box).
    enter(d.PageAt(CMainDlg::kLoginPage));
    EXPECT_EQ(prompter_->Boxes().size(), 1u);
    EXPECT_FALSE(d.IsLoggedIn());
    d.CompleteLogin();
    enter(d.PageAt(CMainDlg::kAnalysisPage));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Escape closes a QDialog by default, so the dialog has to swallow the key to stay open.
    QApplication::sendEvent(&d, &escape);
    // Still the one box from the login page: Enter on the analysis page did not try another login.
    EXPECT_EQ(prompter_->Boxes().size(), 1u);
    EXPECT_EQ(d.CurrentPage(), CMainDlg::kAnalysisPage);
    EXPECT_TRUE(d.isVisible());
}

// A report that carries nothing but its text. GetText and Format return it, and the setters do
// nothing, so a test cannot change a report once it is made.
class FakeReport : public shellfakes::Counted<QelErrorReport> {
public:
    explicit FakeReport(std::u16string text) : text_(std::move(text)) {}
    const char16_t* GetID() override { return kQelErrorReportId; }
    plat::HRESULT GetProperty(const char16_t*, plat::VARIANT*) override { return plat::E_INVALIDARG; }
    plat::HRESULT SetProperty(const char16_t*, const plat::VARIANT&) override { return plat::S_OK; }
    int GetCode() override { return -1; }
    std::u16string GetText() override { return text_; }
    int GetSeverity() override { return 3; }
    std::u16string GetSourceId() override { return u""; }
    void SetSourceId(const char16_t*) override {}
    void SetCode(int) override {}
    void SetText(const char16_t*) override {}
    void SetSeverity(int) override {}
    std::u16string Format() override { return text_; }

private:
    std::u16string text_;
};

TEST_F(MainDlgTest, ErrorReportsReachTheSystemInformationPageOfTheSettings) {
    CMainDlg d(theApp().MakePageContext(), false);
    ASSERT_NE(dynamic_cast<CSetupInst*>(d.PageAt(CMainDlg::kSettingsPage)), nullptr);
    CSystemInfo* info = d.SystemInfoPage();
    ASSERT_NE(info, nullptr);
    auto* report = new FakeReport(u"Детектор перегрет");
    d.OnSettingsErrorReport(report);
    // The report is released before the log is read, so the page must have taken the text by then.
    report->Release();
    ASSERT_EQ(info->ErrorLog()->count(), 1);
    EXPECT_EQ(info->ErrorLog()->item(0)->text(), QStringLiteral("Детектор перегрет"));
}

TEST_F(MainDlgTest, TheGridEditorsTextIsEditedOnTheKeyboard) {
    CMainDlg d(theApp().MakePageContext(), false);
    std::u16string seen;
    auto old = CKeyboard::SetRunner([&](CKeyboard& k) {
        seen = k.GetText();
        k.SetText(u"12.5");
        return static_cast<int>(QDialog::Accepted);
    });
    std::u16string text = u"10";
    // wParam is the address of the string. The handler gives its content to the keyboard and
    // writes the result back into the same string, "10" becoming "12.5".
    EXPECT_EQ(plat::gui::SendMessage(&d, CMainDlg::kKeyboardEditRequest, reinterpret_cast<plat::gui::WPARAM>(&text)), 0);
    EXPECT_EQ(seen, u"10");
    EXPECT_EQ(text, u"12.5");
    // The keyboard's text is changed here too, but after Rejected it must not reach the caller's
    // string.
    CKeyboard::SetRunner([](CKeyboard& k) {
        k.SetText(u"lost");
        return static_cast<int>(QDialog::Rejected);
    });
    plat::gui::SendMessage(&d, CMainDlg::kKeyboardEditRequest, reinterpret_cast<plat::gui::WPARAM>(&text));
    EXPECT_EQ(text, u"12.5");  // cancelled: unchanged
    // The runner is shared by the whole process, so the one found at the start is put back.
    CKeyboard::SetRunner(old);
}

TEST_F(MainDlgTest, PagesSwitchAndThePageButtonsWaitForTheLogin) {
    CMainDlg d(theApp().MakePageContext(), false);
    EXPECT_EQ(d.CurrentPage(), CMainDlg::kLoginPage);
    // isVisibleTo tells whether the page would be seen if the dialog were shown; isVisible would
    // be false throughout, as this dialog is never shown.
    EXPECT_TRUE(d.PageAt(0)->isVisibleTo(&d));
    // The export page does not exist until ShowExportCustomizePage is called, so its slot may be
    // null, unlike the five pages checked below.
    EXPECT_EQ(d.PageAt(CMainDlg::kExportPage), nullptr);
    for (int id : {1030, 1031, 1032, 1033, 1015, 1020}) EXPECT_FALSE(Button(&d, id)->isVisibleTo(&d)) << id;
    struct PageCheck {
        int page;
        int templateId;
    };
    for (const PageCheck& p : {PageCheck{0, 101}, PageCheck{1, 103}, PageCheck{2, 105}, PageCheck{3, 104}, PageCheck{4, 140}})
        EXPECT_EQ(d.PageAt(p.page)->TemplateId(), p.templateId);

    d.CompleteLogin();
    EXPECT_TRUE(d.IsLoggedIn());
    EXPECT_EQ(d.CurrentPage(), CMainDlg::kAnalysisPage);
    EXPECT_TRUE(Button(&d, CMainDlg::kAnalysisButton)->IsChecked());
    EXPECT_FALSE(Button(&d, CMainDlg::kLoginButton)->IsChecked());
    for (int id : {1030, 1031, 1032, 1033, 1015, 1020}) EXPECT_TRUE(Button(&d, id)->isVisibleTo(&d)) << id;
    EXPECT_FALSE(d.PageAt(0)->isVisibleTo(&d));

    Button(&d, CMainDlg::kDataButton)->click();
    EXPECT_EQ(d.CurrentPage(), CMainDlg::kDataPage);
    EXPECT_TRUE(d.PageAt(2)->isVisibleTo(&d));
    EXPECT_FALSE(d.PageAt(3)->isVisibleTo(&d));

    d.ShowExportCustomizePage();
    ASSERT_NE(d.PageAt(CMainDlg::kExportPage), nullptr);
    EXPECT_EQ(d.PageAt(CMainDlg::kExportPage)->TemplateId(), 721);
    EXPECT_EQ(d.CurrentPage(), CMainDlg::kExportPage);
    d.CloseExportCustomizePage();
    // Closing the export page leads to the settings page, although it was opened here from the
    // data page.
    EXPECT_EQ(d.CurrentPage(), CMainDlg::kSettingsPage);
    EXPECT_FALSE(d.PageAt(CMainDlg::kExportPage)->isVisibleTo(&d));

    d.Logout();
    EXPECT_EQ(d.CurrentPage(), CMainDlg::kLoginPage);
    EXPECT_FALSE(Button(&d, CMainDlg::kModeButton)->isVisibleTo(&d));
}

TEST_F(MainDlgTest, ARunStartedFromTheStartButtonReportsItsStatusAndResult) {
    // Any earlier instance is ended first, so that InitInstance builds its main dialog with the
    // factory set here.
    theApp().ExitInstance();
    theApp().SetMainDialogFactory([]() -> std::unique_ptr<MainDialogLink> { return std::make_unique<CMainDlg>(theApp().MakePageContext(), false); });
    ASSERT_TRUE(theApp().InitInstance());
    // theApp() owns this dialog, and the pointer is valid only until ExitInstance.
    auto* d = static_cast<CMainDlg*>(theApp().MainDialog());
    d->CompleteLogin();
    // The sample name in the start command is numbered from this counter: 0 gives "#1".
    theApp().sampleCounter = 0;

    auto feedStatus = [&](plat::DWORD flags, int progress, const char16_t* text) {
        auto* e = new FakeStatusEvent(flags, progress, text);
        // The record enters through the component and not through the dialog, so its effect is
        // visible only after Pump has run the queued events.
        component_->OnSystemStatus(e, 0);
        e->Release();
        Pump();
    };
    feedStatus(0x1000, 0, u"Готов");
    auto* start = FindControl<CK73Button>(d->Window(), 1020);
    ASSERT_NE(start, nullptr);
    ASSERT_TRUE(start->isEnabled());
    start->click();
    auto messages = shellfakes::Hub().Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], std::make_pair(CQuelvaK73UI::kTestStart, std::u16string(u"Corvath NDT Образец #1")));

    feedStatus(0x1000 | 0x10, 30, u"Анализ");
    EXPECT_EQ(FindControl<QProgressBar>(d, CMainDlg::kProgressBar)->value(), 30);
    EXPECT_EQ(d->StatusText(), u"Анализ");
    EXPECT_EQ(U(start->text()), LoadStringById(260));
    // The mode page is locked as long as the run lasts and opens again with the 0x2 record below.
    EXPECT_FALSE(d->IsModePageEnabled());

    auto* result = new FakeAnalysisResult();
    result->Set(u"Name", plat::Variant::FromString(u"Образец 1")).Set(u"Detailed", plat::Variant::FromInt(1));
    component_->OnAnalysisResult(result, 0);
    Pump();
    // The dialog keeps the result object itself, so addresses are compared while the test still
    // holds its reference.
    EXPECT_EQ(d->LastResult(), result);
    result->Release();

    feedStatus(0x1000 | 0x2, 100, u"Готов");
    EXPECT_EQ(U(start->text()), LoadStringById(259));
    EXPECT_TRUE(d->IsModePageEnabled());
    EXPECT_FALSE(d->IsBusy());

    // While it reads "Остан-ка" a press asks for a stop (a test command of kind 0).
    feedStatus(0x1000 | 0x10, 10, u"Анализ 2");
    start->click();
    messages = shellfakes::Hub().Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].first, CQuelvaK73UI::kTestNormal);
    theApp().ExitInstance();
}

// Counts the live-averaging updates the dialog is asked for.
class CountingDlg : public CMainDlg {
public:
    using CMainDlg::CMainDlg;
    // Notes the call and then passes it on, so the dialog behaves as it would without the counter.
    void UpdateAveraging(QelObject* result) override {
        averaged.push_back(result);
        CMainDlg::UpdateAveraging(result);
    }
    std::vector<QelObject*> averaged;
};

TEST_F(MainDlgTest, EachResultUpdatesTheAveragingOnce) {
    // The module's own dialog, shown on the analysis page: the results view sees every result.
    theApp().ExitInstance();
    theApp().SetMainDialogFactory(
        []() -> std::unique_ptr<MainDialogLink> { return std::make_unique<CountingDlg>(theApp().MakePageContext(), false); });
    ASSERT_TRUE(theApp().InitInstance());
    auto* d = static_cast<CountingDlg*>(theApp().MainDialog());
    d->show();
    d->CompleteLogin();
    ASSERT_EQ(d->CurrentPage(), CMainDlg::kAnalysisPage);
    // Showing the dialog and logging in may already have asked for updates; only those caused by
    // the two results are to count.
    d->averaged.clear();
    // Both results stay alive to the end. If the first were freed, the second could get its
    // address and a repeated update would look like a new one.
    std::vector<QelPtr<FakeAnalysisResult>> results;
    for (int i = 0; i < 2; ++i) {
        results.push_back(QelPtr<FakeAnalysisResult>::Adopt(new FakeAnalysisResult()));
        results.back()->Set(u"Detailed", plat::Variant::FromInt(1));
        component_->OnAnalysisResult(results.back().Get(), 0);
        Pump();
    }
    // Comparing the whole list catches a missing update, a doubled one and a wrong order together.
    EXPECT_EQ(d->averaged, (std::vector<QelObject*>{results[0].Get(), results[1].Get()}));
    theApp().ExitInstance();
}

TEST_F(MainDlgTest, ScreenshotsOfTheTouchAndPcLayouts) {
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots");
    ASSERT_TRUE(QDir().mkpath(folder));
    for (bool touch : {true, false}) {
        CMainDlg d(theApp().MakePageContext(), touch);
        d.resize(touch ? 800 : 1000, touch ? 600 : 720);
        d.CompleteLogin();
        Status(d, 0x1000 | 0x10, 60, u"Анализ: 60%");
        QImage image(d.size(), QImage::Format_RGB32);
        image.fill(Qt::black);
        // render paints the dialog into the image without showing it on the screen.
        d.render(&image);
        const QString path = folder + (touch ? QStringLiteral("/main-touch.png") : QStringLiteral("/main-desktop.png"));
        EXPECT_TRUE(image.save(path)) << path.toStdString();
        // The start button in its running (red) face.
        const QRect r = Button(&d, CMainDlg::kStartButton)->geometry();
        // The pixel lies in the middle of the button's width and four below its top edge, where
        // the colour of the running face is checked exactly.
        EXPECT_EQ(QColor(image.pixel(r.center().x(), r.top() + 4)), QColor(220, 25, 1));
        if (!touch) {
            // PC layout: the run buttons sit 5 pixels above the bottom.
            EXPECT_EQ(r.bottom() + 1, d.height() - 5);
        }
    }
}

// The main window with its login, mode, analysis and settings pages, at the desktop minimum and
// on the touch screen: every control can be read and reached; the pages' own tests lay them out
// in the same page area.
TEST_F(MainDlgTest, TheMainWindowAndItsPagesLayOutCleanlyAtBothSizes) {
    for (const pagelayout::Size& size : pagelayout::kSizes) {
        CMainDlg d(theApp().MakePageContext(), size.touch);
        d.resize(size.window);
        d.CompleteLogin();
        // The page tests lay their pages out in the area PageAreaIn computes, so it has to match
        // the area the real window gives them.
        EXPECT_EQ(FindControl<QWidget>(&d, CMainDlg::kPageArea)->geometry(), pagelayout::PageAreaIn(size.window, size.touch))
            << size.name;
        for (int page : {CMainDlg::kLoginPage, CMainDlg::kModePage, CMainDlg::kAnalysisPage, CMainDlg::kSettingsPage}) {
            d.ShowPage(page);
            EXPECT_TRUE(plat::gui::LaysOutCleanly(d, size.window)) << size.name << " page " << page;
            pagelayout::SaveScreenshot(d, QStringLiteral("main-page%1-%2").arg(page).arg(QLatin1String(size.name)));
        }
        d.hide();
    }
}

} // namespace
