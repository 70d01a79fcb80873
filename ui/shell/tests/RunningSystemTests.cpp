// The main dialog of the running program: the UI component started over the measuring system's
// stand-in as the host starts it (registered, the system started, the measurement control handed
// over, the system-started event raised). The analysis page names its mode; the instrument's
// information reaches the login, the serial check, the lid and vacuum rules and the system page;
// the system's interfaces are attached; mode events rebuild the option tabs and the mode list;
// the built-in passwords are the system's settings; the shared code's hooks reach Qt.
#include "StandInFolders.h"
#include "PageLayout.h"
#include "RunningProgram.h"
#include "shell/Analysis.h"
#include "shell/KeyBoardEdit.h"
#include "shell/LogIn.h"
#include "shell/LoginState.h"
#include "shell/MainDlg.h"
#include "shell/Mode.h"
#include "shell/QuelvaK73UI.h"
#include "shell/QuelvaK73UIApp.h"
#include "shell/SetupInst.h"
#include "shell/SystemInfo.h"
#include "shell/TestCondition2.h"
#include "pages/K73Button.h"
#include "pages/SystemAccess.h"
#include "common/FileOps.h"
#include "common/PumpMessages.h"
#include "framework/FactoryClient.h"
#include "interfaces/QelEngineModule.h"
#include "interfaces/QelInstrument.h"
#include "interfaces/QelMessages.h"
#include "interfaces/QelSystemControl.h"
#include "platform/Text.h"
#include "platform/gui/Controls.h"
#include "platform/gui/ScriptedPrompter.h"
#include "platform/gui/StringTable.h"
#include "platform/gui/TestApplication.h"
#include "testing/ModeFile.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QTabBar>
#include <QTimer>
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

namespace {

using plat::gui::FindControl;
using plat::gui::LoadStringById;

// Alloys, alloys plus (the vacuum mode), soils with one method and the empirical calibration
// mode with its calibration named.
const std::string kModes = uitest::modes::File(7, {
    {5, "Сплавы", "Beam 1=40|10|10|1|Cu\n"},
    {7, "Почвы", "Beam 1=50|20|30|1|Mo\n"},
    {15, "Сплавы плюс", "Beam 1=40|10|10|1|Cu\n"},
    {26, "Эмпирическая", "Beam 1=40|10|30|1|Cu\n", "Value EmpiricalCalName=Lab_Mx_Латунь\n", -1, "Эмпирическая"}});

// Guards g_testCommands: the hub calls OnUserMessage on its own thread while a test reads or
// clears the list on the GUI thread.
std::mutex g_lock;
std::vector<int> g_testCommands;

// The cast is unchecked and holds only because the fixture subscribes this handler to
// kUserMessageId and to no other event.
void OnUserMessage(void*, QelObject* event) {
    std::lock_guard lock(g_lock);
    g_testCommands.push_back(static_cast<QelUserMessage*>(event)->GetCode());
}

// An option page still to be built: counts its refreshes.
class CountingPage : public CSetupBaseFormView {
public:
    // Made by the creator that SetUpTestSuite registers, so the dialog builds this page itself
    // whenever it needs the test time option.
    explicit CountingPage(QWidget* parent) : CSetupBaseFormView(734, 0, 0, parent) {}
    void RefreshPage() override { ++refreshes; }
    // Shared by all instances, so the count outlives a page that is replaced. It is not reset
    // between tests: compare it with a value taken earlier, not with a fixed number.
    static inline int refreshes = 0;
};

// Created at the first call and kept until the process ends. Adopt takes over the reference the
// factory hands out, so no Release is needed here, and callers get a plain pointer they must not
// release.
QelInstrument* Instrument() {
    static QelPtr<QelInstrument> instrument = [] {
        QelObject* object = nullptr;
        QelCreateObjectClient(kQelInstrumentId, &object, nullptr);
        return QelPtr<QelInstrument>::Adopt(static_cast<QelInstrument*>(object));
    }();
    return instrument.Get();
}

class RunningSystemTest : public running::ProgramTest {
protected:
    // Message boxes are answered with Yes unless a test queues other answers, where the base class
    // would answer OK.
    RunningSystemTest() : ProgramTest(plat::gui::IDYES) {}
    // Runs once before the first test of the suite. The application object must exist before any
    // widget is made, and the creator must be registered before a started program builds its
    // option pages.
    static void SetUpTestSuite() {
        plat::gui::TestApplication();
        CTestCondition2::SetOptionCreator(CTestCondition2::TestTime,
                                          [](QWidget* parent) { return new CountingPage(parent); });
    }
    // The folders are set before the system is first asked for, so that it finds kModes there. The
    // subscription comes before any test can start the program, so no command is missed.
    void SetUp() override {
        UseStandInFolders("running", kModes);
        ASSERT_NE(GetSystem(true), nullptr) << "the measuring system's stand-in did not load";
        // The address of the list serves as the subscriber's key; UnsubscribeAll in TearDown must
        // be given the same one.
        GetEventHub(true)->Subscribe(kUserMessageId, &g_testCommands, &OnUserMessage, 1);
        ProgramTest::SetUp();
    }
    // The component goes first, while the handler is still subscribed; codes raised on the way
    // down land in the global list and stay there. A test that reads the list must therefore clear
    // it first.
    void TearDown() override {
        ProgramTest::TearDown();
        GetEventHub(true)->UnsubscribeAll(&g_testCommands);
    }

    // Needs a started program, as Dialog() dereferences the main dialog. The first such call on
    // the GUI thread also makes the pages if they are not there yet.
    static CAnalysis* Analysis() { return dynamic_cast<CAnalysis*>(Dialog().PageAt(CMainDlg::kAnalysisPage)); }
    static CSetupInst* Settings() { return dynamic_cast<CSetupInst*>(Dialog().PageAt(CMainDlg::kSettingsPage)); }
    // Changes the mode through the mode manager, not the dialog, and returns once the hub and the
    // GUI thread have handled the resulting events. The result of the change is not checked.
    static void SelectMode(int modeId) {
        GetModeManager(true)->SetCurrentMode(modeId, -1);
        Settle();
    }
    static std::u16string U(const QString& s) { return s.toStdU16String(); }
};

TEST_F(RunningSystemTest, TheAnalysisPageNamesTheModeOfTheTestAndShowsItsPicture) {
    StartProgram();
    LogIn("admi", "5968");
    ASSERT_TRUE(Dialog().IsLoggedIn());
    struct Case {
        int mode;
        const char16_t* title;
    };
    // Mode 26 is named with its calibration: kModes gives EmpiricalCalName=Lab_Mx_Латунь, and the
    // title shows the caption, a colon and the name without its "Lab_Mx_" front, so
    // "Эмпирическая:Латунь".
    const Case cases[] = {{15, u"Сплавы плюс"}, {26, u"Эмпирическая:Латунь"}, {7, u"Почвы"}};
    for (const Case& c : cases) {
        SelectMode(c.mode);
        // Going to the mode page and back makes the analysis page appear anew for each mode.
        Button(CMainDlg::kModeButton)->click();
        Button(CMainDlg::kAnalysisButton)->click();
        EXPECT_EQ(Dialog().CurrentPage(), CMainDlg::kAnalysisPage);
        EXPECT_EQ(U(Analysis()->ModeTitle()), c.title);
        const QLabel* picture = Analysis()->ModePictureLabel();
        ASSERT_FALSE(picture->pixmap().isNull()) << c.mode;
        // The pictures are compared as images, pixel by pixel, because QPixmap has no comparison
        // of contents.
        EXPECT_EQ(picture->pixmap().toImage(), CMode::ModePicture(c.mode)->toImage()) << c.mode;
    }
    // The loop ended in mode 7; the screenshots are taken in mode 15.
    SelectMode(15);
    Button(CMainDlg::kAnalysisButton)->click();
    QCoreApplication::processEvents();
    pagelayout::SaveScreenshot(Dialog(), QStringLiteral("running-analysis-names-its-mode"));
    // Kept last, since the audit takes the page out of the dialog for a while and leaves it
    // hidden.
    pagelayout::ExpectPageFitsEverySize(*Analysis(), QStringLiteral("running-analysis-page"));
}

TEST_F(RunningSystemTest, BypassLoginSkipsTheLoginPageAtTheStart) {
    // Must be stored before StartProgram: the test never calls LogIn, so the login has to come
    // from the start itself.
    GetSystem(true)->SetSetting(u"General", u"User1", u"BypassLogin", u"1", true);
    StartProgram();
    EXPECT_TRUE(Dialog().IsLoggedIn());
    EXPECT_EQ(Dialog().CurrentPage(), CMainDlg::kAnalysisPage);
    auto* login = dynamic_cast<CLogIn*>(Dialog().PageAt(CMainDlg::kLoginPage));
    EXPECT_EQ(U(login->LoginButton()->text()), LoadStringById(332));
}

TEST_F(RunningSystemTest, AnInstrumentOtherThanTheDatabasesIsAskedAboutOnce) {
    // The two numbers must differ before the start, as the comparison is made while the program
    // comes up.
    GetSystem(true)->SetAnalyzerSerialNumber(u"K73-0042");
    Instrument()->SetSerialNumber(u"K73-0077");
    // The answers are used in the order queued: No to the box naming both numbers brings up the
    // second box, string 503, and Yes there stores K73-0077.
    prompter_->Answer(plat::gui::IDNO);   // do not go on with it as it is
    prompter_->Answer(plat::gui::IDYES);  // take the instrument's number for the database
    StartProgram();
    const auto boxes = prompter_->Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[0].text.find(u"(K73-0077)"), std::u16string::npos);
    EXPECT_NE(boxes[0].text.find(u"(K73-0042)"), std::u16string::npos);
    EXPECT_EQ(boxes[1].text, LoadStringById(503));
    std::u16string stored;
    GetSystem(true)->GetAnalyzerSerialNumber(stored);
    EXPECT_EQ(stored, u"K73-0077");
    // Later announcements never ask again.
    Instrument()->SetLidOpen(true);
    Instrument()->SetLidOpen(false);
    Settle();
    EXPECT_EQ(prompter_->Boxes().size(), 2u);
}

TEST_F(RunningSystemTest, AnOpenLidLocksTheRunButtonsUntilItIsClosed) {
    StartProgram();
    LogIn("admi", "5968");
    // Allows tests by hand and refreshes the buttons, so that the start button is known to be
    // enabled first and its later locking can only come from the lid.
    theApp().testAllowed = true;
    Dialog().UpdateButtons(2);
    ASSERT_TRUE(Button(CMainDlg::kStartButton)->isEnabled());
    Instrument()->SetLidOpen(true);
    Settle();
    EXPECT_FALSE(Dialog().IsLidClosed());
    EXPECT_FALSE(Button(CMainDlg::kStartButton)->isEnabled());
    EXPECT_FALSE(Button(CMainDlg::kCalCheckButton)->isEnabled());
    // While the lid is open, the text handed in gives way to string 490.
    Dialog().SetStatusText(u"Готов");
    EXPECT_EQ(Dialog().StatusText(), LoadStringById(490));
    Instrument()->SetLidOpen(false);
    Settle();
    EXPECT_TRUE(Dialog().IsLidClosed());
    // The buttons are refreshed by hand before the look, so this shows that a closed lid permits a
    // start, not that the lid event alone enables the button.
    Dialog().UpdateButtons(2);
    EXPECT_TRUE(Button(CMainDlg::kStartButton)->isEnabled());
}

TEST_F(RunningSystemTest, TooLittleVacuumRefusesAStartInTheVacuumMode) {
    GetSystem(true)->SetSetting(u"Instrument", u"system", u"VacuumMonitoring", u"1", true);
    StartProgram();
    LogIn("admi", "5968");
    SelectMode(15);
    struct Case {
        unsigned pressure;
        int state;
    };
    // The limit lies between 160 and 161: 160 still gives state 1, while 161 gives -1. A missing
    // reading counts as 0, like 96, and is no refusal. The case of 200 stands last on purpose,
    // since it leaves the state at -1 for the start tried below.
    for (const Case& c : {Case{161, -1}, Case{160, 1}, Case{96, 0}, Case{kNoVacuumReading, 0}, Case{200, -1}}) {
        Instrument()->SetVacuumPressure(c.pressure);
        Settle();
        EXPECT_EQ(Dialog().VacuumState(), c.state) << c.pressure;
    }
    {
        // The inner block frees the lock before the click. Held any longer, it would block
        // OnUserMessage on the hub's thread while Settle waits for that hub. Clearing drops codes
        // left from earlier.
        std::lock_guard lock(g_lock);
        g_testCommands.clear();
    }
    // The button has to be enabled, because click() does nothing on a disabled one and the refusal
    // would never be reached.
    theApp().testAllowed = true;
    Dialog().UpdateButtons(2);
    Button(CMainDlg::kStartButton)->click();
    Settle();
    EXPECT_EQ(Dialog().StatusText(), LoadStringById(498));
    std::lock_guard lock(g_lock);
    EXPECT_TRUE(g_testCommands.empty());
}

TEST_F(RunningSystemTest, TheSystemPageShowsTheHardwareStatusText) {
    StartProgram();
    LogIn("admi", "5968");
    // The first argument is the index of the setup page, the same 3 that Page(3) is asked for
    // below.
    Dialog().OpenSetupPage(3, -1, 0, nullptr);
    Settle();
    auto* info = dynamic_cast<CSystemInfo*>(Settings()->Page(3));
    ASSERT_NE(info, nullptr);
    ASSERT_TRUE(info->isVisible());
    // The lid is moved with the page already open, so the text must follow the instrument's
    // announcement and not just be filled when the page is shown.
    Instrument()->SetLidOpen(true);
    Settle();
    const QString text = FindControl<QLabel>(info, CSystemInfo::kHardwareText)->text();
    EXPECT_TRUE(text.contains(QStringLiteral("SN: SIM-7300-0001"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Крышка открыта"))) << text.toStdString();
    pagelayout::SaveScreenshot(Dialog(), QStringLiteral("running-system-page-hardware-status"));
    Instrument()->SetLidOpen(false);
    Settle();
    EXPECT_TRUE(FindControl<QLabel>(info, CSystemInfo::kHardwareText)->text().contains(QStringLiteral("Крышка закрыта")));
}

TEST_F(RunningSystemTest, TheSystemAttachesItsInterfacesSoRecordsAndCodesReachIt) {
    StartProgram();
    EXPECT_EQ(component_->GetAttachedSystem(), GetSystem(true));
    EXPECT_EQ(component_->GetAttachedInstrument(), Instrument());
    // Adopt takes over the reference this call returns and releases it when the test ends.
    auto module = QelPtr<QelEngineModule>::Adopt(GetExistingEngineModule(nullptr));
    ASSERT_TRUE(module);
    ASSERT_NE(component_->GetEngine(), nullptr);
    EXPECT_EQ(theApp().GetEngine(), module->GetEngineInterface());
    // Makes a round trip: the code goes in through the component and is read back from the system
    // as value 9002.
    component_->ForwardCodeToSystem(77);
    EXPECT_EQ(GetSystem(true)->GetSystemValue(9002), 77);
}

TEST_F(RunningSystemTest, AModeChangeRebuildsTheOptionTabsAndRefreshesTheTestTime) {
    StartProgram();
    LogIn("admi", "5968");
    Dialog().OpenSetupPage(0, CSetupInst::kReturnToAnalysis, 0, nullptr);
    Settle();
    CTestCondition2* conditions = Settings()->TestConditions();
    ASSERT_NE(conditions, nullptr);
    ASSERT_TRUE(conditions->isVisible());
    // Reads the captions from the tab bar at each call, so the same lambda serves before and after
    // a rebuild.
    auto tabs = [&] {
        QStringList captions;
        for (int i = 0; i < conditions->Tabs()->count(); ++i) captions << conditions->Tabs()->tabText(i);
        return captions;
    };
    EXPECT_EQ(tabs(), (QStringList{QStringLiteral("Test Time"), QString::fromStdU16String(LoadStringById(743)),
                                   QString::fromStdU16String(LoadStringById(675))}));
    const int refreshes = CountingPage::refreshes;
    SelectMode(5);
    // The simulated instrument has a camera and a collimator: their tabs follow the mode's own.
    EXPECT_EQ(tabs(), (QStringList{QStringLiteral("Test Time"), QString::fromStdU16String(LoadStringById(404)),
                                   QString::fromStdU16String(LoadStringById(743)),
                                   QString::fromStdU16String(LoadStringById(675))}));
    // Only a rise is asked for, as one mode change may refresh the page more than once.
    EXPECT_GT(CountingPage::refreshes, refreshes);
    // On the login page the tabs stay as they were.
    Button(CMainDlg::kLoginButton)->click();
    ASSERT_EQ(Dialog().CurrentPage(), CMainDlg::kLoginPage);
    // Mode 7 is selected while the login page is in front, and the four tabs of mode 5 must still
    // be there.
    SelectMode(7);
    EXPECT_EQ(tabs().size(), 4);
}

TEST_F(RunningSystemTest, ANewMethodReachesTheModePageList) {
    StartProgram();
    LogIn("admi", "5968");
    Button(CMainDlg::kModeButton)->click();
    auto* list = FindControl<QListWidget>(Dialog().PageAt(CMainDlg::kModePage), CMode::kModeList);
    ASSERT_NE(list, nullptr);
    auto captions = [&] {
        QStringList texts;
        for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
        return texts;
    };
    // The plain caption is checked first, so the "(2)" found later can only come from the new
    // method.
    ASSERT_TRUE(captions().contains(QStringLiteral("Почвы")));
    QelPtr<QelMode> created;
    ASSERT_TRUE(SUCCEEDED(GetModeManager(true)->CreateMethod(created.Out(), 7, u"Почвы быстрый", 1)));
    Settle();
    EXPECT_TRUE(captions().contains(QStringLiteral("Почвы (2)"))) << captions().join(u',').toStdString();
    // The current mode is the selected item.
    ASSERT_NE(list->currentItem(), nullptr);
    EXPECT_EQ(list->currentItem()->text(), QStringLiteral("Почвы (2)"));
}

TEST_F(RunningSystemTest, AChangedBuiltInPasswordIsTheOneThatLogsIn) {
    StartProgram();
    // Changed after the start, so the login must look the password up when it is used and not keep
    // one read at the start.
    ASSERT_TRUE(SUCCEEDED(GetSystem(true)->SetPasswordSetting(u"UI", u"BuiltInFactoryPassword", u"n3w-F4ctory")));
    // The old password is tried first, while nobody is logged in; after a successful login the
    // refusal could not be told from the state already held.
    LogIn("Factory", "5968");
    EXPECT_FALSE(Dialog().IsLoggedIn());
    LogIn("Factory", "n3w-F4ctory");
    EXPECT_TRUE(Dialog().IsLoggedIn());
    EXPECT_EQ(g_LoginLevel, kLevelFactory);
}

TEST_F(RunningSystemTest, LongWorkPumpsQtEventsAndSharedMessagesReachAMessageBox) {
    StartProgram();
    bool ran = false;
    // A zero timer fires only when Qt's events are processed, so ran turns true only if
    // PumpMessagesFor pumps them.
    QTimer::singleShot(0, [&ran] { ran = true; });
    PumpMessagesFor(20);
    EXPECT_TRUE(ran);

    const std::filesystem::path folder = std::filesystem::path(std::getenv("QUELVA_DATA")) / "dupes";
    std::filesystem::create_directories(folder);
    for (const char* name : {"a.rgn", "b.rgn"}) std::ofstream(folder / name) << "x";
    // The pattern joins a path with forward slashes to a backslash, so FindSingleFile has to cope
    // with both separators in one string.
    const std::u16string pattern = plat::FromUtf8(folder.string()) + u"\\*.rgn";
    // With two files matching, a name still comes back; the duplicate is reported by the message
    // box and not by an empty result.
    EXPECT_FALSE(FindSingleFile(pattern).empty());
    const auto boxes = prompter_->Boxes();
    ASSERT_FALSE(boxes.empty());
    // The last box is the one examined, as others may have come before it.
    EXPECT_NE(boxes.back().text.find(u"Duplicate RegionsTable or CalProcLib files found"), std::u16string::npos);
}

} // namespace
