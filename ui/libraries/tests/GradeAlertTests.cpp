// Grade alerts as a user meets them: the text typed on the record selection page and the switches
// of the match parameters page, then a simulated test of the matching sample; the alert is shown
// (a message box, or the status line), with a beep where it is switched on, also after the
// grade's library was renamed.
#include "LibraryPagesFixture.h"
#include "SimulatedTestRun.h"
#include "libraries/EditLibrary.h"
#include "libraries/GradeAlertNotice.h"
#include "libraries/GridEditDlg.h"
#include "libraries/LibInputDlg.h"
#include "libraries/MatchParametersDlg.h"
#include "libraries/SelectGradeDlg.h"
#include "pages/SettingWrappers.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include <QListWidget>
#include <QPlainTextEdit>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using namespace libpages;
using plat::gui::FindControl;

// Boxes and the status line show the grade name, a colon, a space and then this text, so the tests
// compare against the whole string "AISI 316: " + kAlert.
constexpr const char16_t* kAlert = u"Проверить Mo дважды";

// The library folders, alert texts, settings and mode switches used here outlive a single fixture
// object. SetUp therefore rebuilds the starting state for each test, and TearDown puts the
// switches back.
class GradeAlertTest : public LibraryPagesTest {
protected:
    static void SetUpTestSuite() {
        SetUpPages({{CEditLibrary::kPageIndex, CreateSetupPage<CEditLibrary>},
                    {CLibInputDlg::kPageIndex, CreateSetupPage<CLibInputDlg>},
                    {CSelectGradeDlg::kPageIndex, CreateSetupPage<CSelectGradeDlg>},
                    {CGridEditDlg::kPageIndex, CreateSetupPage<CGridEditDlg>},
                    {CMatchParametersDlg::kPageIndex, CreateSetupPage<CMatchParametersDlg>}});
    }
    static void TearDownTestSuite() { TearDownPages(); }
    void SetUp() override {
        LibraryPagesTest::SetUp();
        // Each measurement here starts the system as the run button does: none left running.
        if (QelSystemControl* control = GetSystemControlWrapper(true); control && control->IsSystemRunning())
            control->ShutdownSystem();
        CGradeAlertNotice::Install();
        // The beeper only counts, so a test can compare the number of sounds. It captures this
        // fixture object, which is why TearDown replaces it before the object goes away.
        CGradeAlertNotice::SetBeeper([this] { ++beeps_; });
        // The shipped library alone, as on a new instrument (no other test's libraries or texts).
        QelPtr<QelGradeLibraryList> list;
        Manager()->GetGradeLibraryList(list.Out());
        // QUELVA_SETTINGS must be set before the test starts: getenv answers null for an absent
        // variable, and a path cannot be built from null.
        lib_ = fs::path(std::getenv("QUELVA_SETTINGS")) / "lib";
        // Everything but the entry named Standard goes, loose files as well as folders. A library
        // folder left by the rename test would otherwise offer a second AISI 316 to match.
        for (const auto& entry : fs::directory_iterator(lib_))
            if (entry.path().filename() != "Standard") fs::remove_all(entry.path());
        // Alert texts are addressed by the record's path, so they are cleared path by path. These
        // are the three paths the tests here can give a text, including the two whose folders were
        // just deleted.
        for (const fs::path& record : {lib_ / "Standard" / "AISI 316.grd", lib_ / "Мои сплавы" / "AISI 316.grd",
                                       lib_ / "Наши" / "AISI 316.grd"})
            Manager()->SetGradeAlertText(plat::ToU16(record).c_str(), u"");
        // The rename test puts Standard into this setting, so it is written anew before each test;
        // the other tests need Standard to take part in matching.
        ASSERT_TRUE(SUCCEEDED(context_.system->SetSetting(u"GradeLibraries", u"user", u"Disabled", u"", true)));
        // The same seed and sample give each run the same input, and a time scale of 0 keeps the
        // measurement from taking real time.
        for (const auto& [key, value] :
             {std::pair{u"TimeScale", u"0"}, std::pair{u"Seed", u"5"}, std::pair{u"Sample", u"SS 316"}})
            ASSERT_TRUE(SUCCEEDED(context_.system->SetSetting(u"Simulation", u"User1", key, value, true)));
        SetDefaultSwitches();
    }
    // SwitchAlerts stores its switches through the page's save button, so the defaults are saved
    // here as well as set. The notice and the beeper are taken out before the base class tears
    // down what they work with.
    void TearDown() override {
        SetDefaultSwitches();
        Mode()->Save();
        CGradeAlertNotice::Install(false);
        CGradeAlertNotice::SetBeeper(nullptr);
        LibraryPagesTest::TearDown();
    }
    // The page's defaults: messages on, pop-up and sound off.
    void SetDefaultSwitches() {
        for (const auto& [name, on] : {std::pair{u"EnableGradeAlerts", 1}, std::pair{u"EnableGradeAlertsPopup", 0},
                                       std::pair{u"EnableGradeAlertsBeep", 0}})
            SetIntProperty(Mode().Get(), name, on);
    }
    static QelGradeLibraryManager* Manager() {
        return static_cast<QelGradeLibraryManager*>(GetGradeLibraryManagerWrapper(true));
    }
    CEditLibrary* OpenEditor() {
        dialog_->ShowPage(CMainDlg::kSettingsPage);
        auto* editor = dynamic_cast<CEditLibrary*>(Settings()->Page(CEditLibrary::kPageIndex));
        // The settings form hands out the page it already holds, so both modes are set on each
        // opening, before OpenPage shows it, and don't depend on who used the page last.
        editor->SetStandardLibraryMode(false);
        editor->SetSelectMode(false, false);
        Settings()->OpenPage(CEditLibrary::kPageIndex, 0, 0, nullptr);
        QCoreApplication::processEvents();
        return editor;
    }
    // The text must match exactly one row, so a missing or doubled name fails here. A failed
    // ASSERT leaves only this helper; the calling test goes on with the old selection.
    void SelectRow(QListWidget* list, const QString& text) {
        const auto rows = list->findItems(text, Qt::MatchExactly);
        ASSERT_EQ(rows.size(), 1) << text.toStdString();
        list->setCurrentItem(rows.front());
        QCoreApplication::processEvents();
    }
    // Types the grade's alert on page 25 and leaves the edit, as the user does.
    void TypeAlert(const QString& library, const QString& grade, const std::u16string& text) {
        CEditLibrary* editor = OpenEditor();
        SelectRow(editor->List(), library);
        Click(editor, CEditLibrary::kEditExisting);
        auto* selection = dynamic_cast<CSelectGradeDlg*>(Settings()->Page(CSelectGradeDlg::kPageIndex));
        ASSERT_EQ(Shown(), CSelectGradeDlg::kPageIndex);
        SelectRow(selection->List(), grade);
        auto* edit = FindControl<QPlainTextEdit>(selection, CSelectGradeDlg::kAlertEdit);
        ASSERT_NE(edit, nullptr);
        // setFocus delivers a focus event only when the window is active, which a test run can't
        // count on, so both focus events are also sent by hand. The text is set between them, and
        // since no save button is clicked, leaving the edit is what completes the entry.
        edit->setFocus();
        QFocusEvent in(QEvent::FocusIn);
        QCoreApplication::sendEvent(edit, &in);
        edit->setPlainText(QString::fromStdU16String(text));
        QFocusEvent out(QEvent::FocusOut);
        QCoreApplication::sendEvent(edit, &out);
    }
    // The switches of the match parameters page, saved.
    void SwitchAlerts(bool popup, bool beep) {
        auto* page = Open<CMatchParametersDlg>(CMatchParametersDlg::kPageIndex);
        ASSERT_NE(page, nullptr);
        // A tap flips the switch, so it is tapped only when its state differs from the wanted one.
        // From the defaults, SwitchAlerts(true, false) taps the pop-up switch and leaves the sound
        // alone.
        if (Checked(page, CMatchParametersDlg::kAlertsPopup) != popup) Tap(page, CMatchParametersDlg::kAlertsPopup);
        if (Checked(page, CMatchParametersDlg::kAlertsBeep) != beep) Tap(page, CMatchParametersDlg::kAlertsBeep);
        Click(page, CMatchParametersDlg::kSave);
    }
    // A simulated test of SS 316 whose result reaches the main dialog as the UI component hands it.
    QelPtr<QelAnalysisResult> Measure() {
        std::vector<QelPtr<QelAnalysisResult>> got = RunSimulatedTest(u"SS 316");
        EXPECT_EQ(got.size(), 1u);
        // The EXPECT above does not stop the function, so an empty list is caught before got[0] is
        // read. The caller gets an empty pointer, which its own ASSERT_TRUE reports.
        if (got.empty()) return {};
        dialog_->OnResultArrived(got[0].Get());
        return got[0];
    }
    // A new prompter replaces the old one, which drops the boxes shown so far. The member and the
    // global prompter must be the same object, or Boxes() would read one that receives nothing.
    void ResetBoxes() {
        prompter_ = std::make_shared<plat::gui::ScriptedPrompter>();
        plat::gui::SetPrompter(prompter_);
    }

    fs::path lib_;
    int beeps_ = 0;
};

TEST_F(GradeAlertTest, TheMatchedGradesAlertPopsUpAndBeepsAfterAMeasurement) {
    TypeAlert(QStringLiteral("Standard"), QStringLiteral("AISI 316"), kAlert);
    SwitchAlerts(true, true);
    // Whatever boxes came up while typing and saving are dropped here, so the comparison below
    // demands exactly one box from the measurement.
    ResetBoxes();
    QelPtr<QelAnalysisResult> result = Measure();
    ASSERT_TRUE(result);
    ASSERT_EQ(result->GetMatchGradeName(0), u"AISI 316");
    EXPECT_EQ(Boxes(), std::vector<std::u16string>{std::u16string(u"AISI 316: ") + kAlert});
    // The comparison above is an EXPECT and lets the test continue, so the list is checked again
    // before its first box is read.
    ASSERT_FALSE(prompter_->Boxes().empty());
    EXPECT_EQ(prompter_->Boxes()[0].caption, context_.String(CGradeAlertNotice::kCaptionString));
    EXPECT_EQ(beeps_, 1);
}

TEST_F(GradeAlertTest, TheSwitchesChooseBoxStatusLineAndBeep) {
    ASSERT_TRUE(SUCCEEDED(Manager()->SetGradeAlertText(plat::ToU16(lib_ / "Standard" / "AISI 316.grd").c_str(), kAlert)));
    // One measurement serves the whole table: the same result is handed to the dialog again for
    // each case, and each hand-over must produce its own alert.
    std::vector<QelPtr<QelAnalysisResult>> got = RunSimulatedTest(u"SS 316");
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(got[0]->GetMatchGradeName(0), u"AISI 316");
    const std::u16string shown = std::u16string(u"AISI 316: ") + kAlert;
    struct Case {
        int alerts, popup, beep;
        bool box, status;
        int beeps;
    };
    // The pop-up switch chooses the box instead of the status line, and the sound is independent
    // of that choice: {1, 0, 1} gives the status line and one beep. With alerts off the other two
    // switches count for nothing, so {0, 1, 1} gives no box, no status text and no beep.
    const Case cases[] = {
        {1, 1, 0, true, false, 0},
        {1, 0, 0, false, true, 0},
        {1, 0, 1, false, true, 1},
        {0, 1, 1, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.alerts << c.popup << c.beep);
        SetIntProperty(Mode().Get(), u"EnableGradeAlerts", c.alerts);
        SetIntProperty(Mode().Get(), u"EnableGradeAlertsPopup", c.popup);
        SetIntProperty(Mode().Get(), u"EnableGradeAlertsBeep", c.beep);
        ResetBoxes();
        beeps_ = 0;
        // The third case leaves the alert in the status line. Without this reset the fourth, which
        // expects none there, would find the old text.
        dialog_->SetStatusText(u"");
        dialog_->OnResultArrived(got[0].Get());
        EXPECT_EQ(Boxes(), c.box ? std::vector<std::u16string>{shown} : std::vector<std::u16string>{});
        // Both sides are booleans: where no alert is expected, any other status text is accepted.
        EXPECT_EQ(dialog_->StatusText() == shown, c.status) << plat::ToUtf8(dialog_->StatusText());
        EXPECT_EQ(beeps_, c.beeps);
    }
    // A grade without a text, and a fingerprint mode, tell nothing.
    SetIntProperty(Mode().Get(), u"EnableGradeAlertsPopup", 1);
    ASSERT_TRUE(SUCCEEDED(Manager()->SetGradeAlertText(plat::ToU16(lib_ / "Standard" / "AISI 316.grd").c_str(), u"")));
    ResetBoxes();
    dialog_->OnResultArrived(got[0].Get());
    EXPECT_TRUE(Boxes().empty());
    ASSERT_TRUE(SUCCEEDED(Manager()->SetGradeAlertText(plat::ToU16(lib_ / "Standard" / "AISI 316.grd").c_str(), kAlert)));
    SelectMode(kFingerprintMode);
    dialog_->OnResultArrived(got[0].Get());
    EXPECT_TRUE(Boxes().empty());
    SelectMode(kModeAlloy);
}

TEST_F(GradeAlertTest, AnAlertSurvivesItsLibrarysRename) {
    fs::create_directories(lib_ / "Мои сплавы");
    fs::copy_file(lib_ / "Standard" / "AISI 316.grd", lib_ / "Мои сплавы" / "AISI 316.grd");
    // Both libraries now hold the same AISI 316 record. With Standard disabled, the match has to
    // come from the copy, whose path carries the alert.
    ASSERT_TRUE(SUCCEEDED(context_.system->SetSetting(u"GradeLibraries", u"user", u"Disabled", u"Standard", true)));
    TypeAlert(QStringLiteral("Мои сплавы"), QStringLiteral("AISI 316"), kAlert);
    SwitchAlerts(true, false);

    // Typing the alert and saving the switches left other pages open, so the editor is opened
    // again before the library is picked for renaming.
    CEditLibrary* editor = OpenEditor();
    SelectRow(editor->List(), QStringLiteral("Мои сплавы"));
    Click(editor, CEditLibrary::kRename);
    ASSERT_EQ(Shown(), CLibInputDlg::kPageIndex);
    auto* name = Settings()->Page(CLibInputDlg::kPageIndex);
    Type(name, CLibInputDlg::kEdit, QStringLiteral("Наши"));
    Click(name, CLibInputDlg::kOk);
    ASSERT_TRUE(fs::exists(lib_ / "Наши" / "AISI 316.grd"));

    std::u16string text;
    Manager()->GetGradeAlertText(plat::ToU16(lib_ / "Наши" / "AISI 316.grd").c_str(), text);
    EXPECT_EQ(text, kAlert);
    // The variable still holds the alert from the read above, so the check also shows that a path
    // without a text empties the output.
    Manager()->GetGradeAlertText(plat::ToU16(lib_ / "Мои сплавы" / "AISI 316.grd").c_str(), text);
    EXPECT_EQ(text, u"") << "the old name keeps no text";
    ResetBoxes();
    // SetUp cleared the text of the record in Standard, so this box can come only from the text
    // that moved with the renamed library.
    ASSERT_TRUE(Measure());
    EXPECT_EQ(Boxes(), std::vector<std::u16string>{std::u16string(u"AISI 316: ") + kAlert});
}

}  // namespace
