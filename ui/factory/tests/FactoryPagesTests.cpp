// The factory menu and the calculation settings page in the settings container of a main dialog
// over the measuring system's stand-in: the menu at each login level, the factory entry rule, the
// mode list, loading and refusing modes, the corrections and region-rule tabs written through to
// the mode and the settings file, the live object's re-read on leaving, and the layout.
#include "FactoryCalculationFixture.h"
#include "FactoryTestRun.h"
#include "calc/CalculationModule.h"
#include "factory/CalculationSettingsModes.h"
#include "factory/FactoryCalculation.h"
#include "factory/FactoryPages.h"
#include "factory/FactorySetup.h"
#include "factory/TabCorrections.h"
#include "factory/TabFactors.h"
#include "factory/TabRegions.h"
#include "framework/FactoryClient.h"
#include "interfaces/QelAnalysisResult.h"
#include "interfaces/QelElementList.h"
#include "interfaces/QelEngineModule.h"
#include "interfaces/QelEvent.h"
#include "interfaces/QelEventHub.h"
#include "interfaces/QelMeasurementEngine.h"
#include "interfaces/QelMessages.h"
#include "interfaces/QelSystemControl.h"
#include "pages/FactoryAccess.h"
#include "pages/PasswordPrompt.h"
#include "pages/SettingWrappers.h"
#include "pages/SystemAccess.h"
#include "pages/TwoListMover.h"
#include "shell/KeyBoardEdit.h"
#include "shell/Keyboard.h"
#include "shell/LogIn.h"
#include "shell/LoginState.h"
#include "shell/MainDlg.h"
#include "shell/SetupInst.h"
#include "shell/ViewLauncher.h"
#include "pages/EditField.h"
#include "platform/Files.h"
#include "platform/gui/Controls.h"
#include "platform/gui/ScriptedPrompter.h"
#include "platform/gui/StringTable.h"
#include "platform/gui/TestApplication.h"
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTabBar>
#include "pages/PageText.h"
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

namespace {

// Modes 20 and 26 have beam 1 on; 4, 5, 15 and 22 have it off (not offered, still openable by id);
// 22 may not be edited; 15 supports the packaging directive.
const std::string kModes = modes::File(20, {
    modes::kMetals20,
    {26, "Эмпирич. калибр.", "ModeValue 7=1\nModeValue 37=1\nBeam 1=40|10|10|1|None\n", {}, -1, "Эмпирич. стандарт"},
    {15, "Сплавы плюс", "ModeValue 7=3\nModeValue 29=1\nModeValue 37=1\nBeam 1=40|10|10|0|Cu\nBeam 2=15|30|10|1|Al\nBeam 3=8|50|20|1|None\n"},
    {5, "Сплавы", "ModeValue 7=1\nModeValue 37=1\nBeam 1=40|10|10|0|Cu\n"},
    {4, "Сплавы 4", "ModeValue 7=1\nModeValue 37=1\nBeam 1=40|10|10|0|Cu\n"},
    {22, "Пластик", "ModeValue 7=1\nBeam 1=40|10|10|0|Cu\n"},
});

// Adds two ways to reach a login level. LogIn goes through the login page and sets a user name as
// well as a level; OpenCalculation writes g_LoginLevel directly, for tests that are about the page
// and not about the login.
class FactoryPagesTest : public FactoryPageFixture {
protected:
    static void SetUpTestSuite() { UseModes(kModes); }

    CLogIn* Login() const { return dynamic_cast<CLogIn*>(dialog_->PageAt(CMainDlg::kLoginPage)); }
    // Through the login page, as a user would; false when the login was refused.
    bool LogIn(const char* name, const char* password) {
        dialog_->ShowPage(CMainDlg::kLoginPage);
        Login()->UserNameEdit()->setText(QString::fromUtf8(name));
        Login()->PasswordEdit()->setText(QString::fromUtf8(password));
        FindControl<QAbstractButton>(Login(), CLogIn::kLoginButton)->click();
        Pump();
        // Judged by the user name alone, so a refusal shows only if nobody was logged in before
        // the call. Tests that log in more than once call LogOut in between.
        return !g_LoginUserName.empty();
    }
    // Logging out uses the same button as logging in and types nothing, so it belongs only after a
    // successful LogIn.
    void LogOut() {
        dialog_->ShowPage(CMainDlg::kLoginPage);
        FindControl<QAbstractButton>(Login(), CLogIn::kLoginButton)->click();
        Pump();
    }
    CFactoryCalculation* OpenCalculation() {
        // Has to come before Show: below factory level the entry rule puts the menu in place of
        // the page, and the cast below would then not find the calculation page.
        g_LoginLevel = kLevelFactory;
        Show(CFactoryCalculation::kPageIndex);
        return dynamic_cast<CFactoryCalculation*>(Settings()->Page(CFactoryCalculation::kPageIndex));
    }
    std::u16string String(int id) const { return context_.String(id); }
};

// Runs through factory, admin, user and factory again on one dialog. The last round repeats the
// first to prove that buttons disabled for the lower levels come back and that the status text,
// 431 for admin and 430 for user, is cleared again.
TEST_F(FactoryPagesTest, TheMenuWorksOnlyForAFactoryLoginAndSaysWhyOtherwise) {
    struct Case {
        int level;
        bool enabled;
        int status;  // 0: empty
    };
    // One page for every level: a new login shows on the next entry.
    for (const Case& c : {Case{kLevelFactory, true, 0}, Case{kLevelAdmin, false, 431}, Case{kLevelUser, false, 430},
                          Case{kLevelFactory, true, 0}}) {
        g_LoginLevel = c.level;
        Show(CFactorySetup::kPageIndex);
        auto* menu = dynamic_cast<CFactorySetup*>(Settings()->Page(CFactorySetup::kPageIndex));
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(GetCurrentSetupPage(), menu) << c.level;
        for (const CFactorySetup::Entry& entry : CFactorySetup::Entries())
            EXPECT_EQ(FindControl<QAbstractButton>(menu, entry.control)->isEnabled(), c.enabled) << c.level << " " << entry.control;
        const QString status = FindControl<QLabel>(menu, CFactorySetup::kStatusText)->text();
        EXPECT_EQ(status.toStdU16String(), c.status ? String(c.status) : std::u16string()) << c.level;
    }
}

TEST_F(FactoryPagesTest, EachMenuButtonShowsItsPage) {
    g_LoginLevel = kLevelFactory;
    for (const CFactorySetup::Entry& entry : CFactorySetup::Entries()) {
        // Each click leaves the menu, so it is shown again before the next entry is tried.
        Show(CFactorySetup::kPageIndex);
        FindControl<QAbstractButton>(Settings()->Page(CFactorySetup::kPageIndex), entry.control)->click();
        Pump();
        EXPECT_EQ(GetCurrentSetupPageIndex(), entry.page) << entry.control;
    }
}

// Uses real logins, so the level comes from the login page and not from the test. Every page
// number is then asked for directly, without the menu buttons: a factory login gets the page
// itself, the other two get the menu page each time.
TEST_F(FactoryPagesTest, ALoginAtEachLevelOpensEveryFactoryPageByNumberOnlyAtFactoryLevel) {
    struct Login {
        const char* name;
        const char* password;
        int level;
    };
    for (const Login& login : {Login{"Factory", "5968", kLevelFactory}, Login{"admi", "5968", kLevelAdmin},
                               Login{"quelva", "3092", kLevelUser}}) {
        ASSERT_TRUE(LogIn(login.name, login.password)) << login.name;
        ASSERT_EQ(g_LoginLevel, login.level);
        for (int page : kFactoryPages) {
            Show(page);
            EXPECT_EQ(GetCurrentSetupPageIndex(), login.level == kLevelFactory ? page : kFactoryMenuPage)
                << login.name << " page " << page;
        }
        // Without this the name of the previous login would still be set, and LogIn could not tell
        // a refused login from a good one.
        LogOut();
    }
}

// Covers the way in that names no page number. Page 14 is left open by the factory login, and the
// user then only returns to the settings page, so the entry rule has to be applied on re-entry too
// and not just when a page is asked for.
TEST_F(FactoryPagesTest, AUserLoginAfterAFactoryLoginShowsTheMenuNotTheFactoryPageLeftOpen) {
    ASSERT_TRUE(LogIn("Factory", "5968"));
    Show(14);
    ASSERT_EQ(GetCurrentSetupPageIndex(), 14);
    LogOut();
    ASSERT_TRUE(LogIn("quelva", "3092"));
    dialog_->ShowPage(CMainDlg::kSettingsPage);
    Pump();
    EXPECT_EQ(GetCurrentSetupPageIndex(), kFactoryMenuPage);
    // Index and page object are checked separately, so the container cannot report the menu's
    // number while the old page is still the current one.
    EXPECT_EQ(GetCurrentSetupPage(), Settings()->Page(kFactoryMenuPage));
}

TEST_F(FactoryPagesTest, TheModeListOffersTheListedModesWhoseBeamOneIsOnInListOrder) {
    CFactoryCalculation* page = OpenCalculation();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(GetCurrentSetupPage(), page);
    QComboBox* combo = FindControl<QComboBox>(page, CFactoryCalculation::kModeCombo);
    ASSERT_EQ(combo->count(), 2);  // 20 and 26, in list order
    EXPECT_EQ(combo->itemText(0), QStringLiteral("Металлы"));
    EXPECT_EQ(combo->itemText(1), QStringLiteral("Эмпирич. калибр."));
    EXPECT_EQ(combo->currentIndex(), 0);  // the selected mode 20
    EXPECT_EQ(page->ModeId(), 20);
    EXPECT_TRUE(page->IsLoaded());
    EXPECT_TRUE(Boxes().empty());
    // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the
    // signal is sent by hand to stand for the click.
    combo->setCurrentIndex(1);
    emit combo->activated(1);
    EXPECT_EQ(page->ModeId(), 26);
    EXPECT_TRUE(page->IsLoaded());
    ASSERT_NE(page->Calculation(), nullptr);
    EXPECT_EQ(page->Calculation()->GetMode()->GetModeId(), 26);
    // Mode 15 is in the mode file, but its beam 1 line has 0 in the on field, so it has no place
    // in the combo and gives -1.
    EXPECT_EQ(page->ComboIndexOfMode(15), -1);
    EXPECT_EQ(page->ComboIndexOfMode(26), 1);
}

// Mode 15 can be the system's current mode although the combo does not offer it. The page then
// opens the first offered entry, mode 20, and shows exactly one box, so the user learns that
// another mode is being edited.
TEST_F(FactoryPagesTest, ASelectedModeThatIsNotOfferedOpensTheFirstOneWithItsMessage) {
    ASSERT_TRUE(plat::Succeeded(context_.modeManager->SetCurrentMode(15, 0)));
    CFactoryCalculation* page = OpenCalculation();
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], String(2042));
    EXPECT_EQ(page->ModeId(), 20);
    EXPECT_TRUE(page->IsLoaded());
}

TEST_F(FactoryPagesTest, AModeThatMayNotBeEditedDisablesTheTabsUntilAnEditableOneIsChosen) {
    CFactoryCalculation* page = OpenCalculation();
    page->TabBar()->setCurrentIndex(3);
    QWidget* regions = page->Tab(3);
    QWidget* corrections = page->Tab(2);
    // Opened by id, because the combo does not offer mode 22 either: its beam 1 is off.
    page->OpenMode(22);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], String(2039));
    EXPECT_FALSE(page->IsLoaded());
    // Qt's isEnabled is also false when a parent is disabled, so this holds whether the tab or its
    // single controls were switched off. For the same reason the checks after mode 26 is opened
    // fail if any parent was left disabled.
    for (QWidget* tab : {regions, corrections})
        for (QWidget* control : tab->findChildren<QWidget*>()) EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    page->OpenMode(26);
    EXPECT_TRUE(page->IsLoaded());
    EXPECT_TRUE(FindControl<QListWidget>(regions, CTabRegions::kBeam1Available)->isEnabled());
    EXPECT_TRUE(FindControl<QAbstractButton>(regions, CTabRegions::kBeam1Apply)->isEnabled());
    EXPECT_TRUE(FindControl<QComboBox>(corrections, CTabCorrections::kUseCorrection)->isEnabled());
    // Both scrolling tabs are usable again, not only their own controls.
    page->TabBar()->setCurrentIndex(0);
    Pump();
    EXPECT_TRUE(FindControl<QComboBox>(page->Tab(0), CTabFactors::kTableCombo)->isEnabled());
    EXPECT_TRUE(FindControl<QComboBox>(corrections, CTabCorrections::kLocationType)->isEnabled());
}

TEST_F(FactoryPagesTest, ADamagedSettingsFileIsRefusedAndLeftAsItIs) {
    const fs::path file = SettingsFileOf(26);
    fs::create_directories(file.parent_path());
    const std::string damaged = "RegionRules.Beam0=3,x\n";
    // The unnamed stream closes at the end of this statement, so the text is on disk before the
    // page opens. Binary mode keeps the line end as written, which the byte comparison further
    // down depends on.
    std::ofstream(file, std::ios::binary) << damaged;
    CFactoryCalculation* page = OpenCalculation();
    page->OpenMode(26);
    ASSERT_FALSE(Boxes().empty());
    EXPECT_EQ(Boxes().back(), String(774));
    EXPECT_FALSE(page->IsLoaded());
    EXPECT_EQ(page->Calculation(), nullptr);
    // A refused file must not be rewritten with defaults, or the user's damaged settings would be
    // lost for good; the bytes have to match exactly.
    EXPECT_EQ(Bytes(file), damaged);
    fs::remove(file);
    // Goes by way of mode 20, so that mode 26 is opened afresh after the refusal.
    page->OpenMode(20);
    page->OpenMode(26);  // a missing file is built from the method's tables
    EXPECT_TRUE(page->IsLoaded());
    EXPECT_TRUE(fs::exists(file));
}

// Follows the rule numbers through both list pairs. The file gives beam 1 rules 3 and 1, so of the
// five rules 2, 4 and 5 stay available in ascending order. The applied list keeps the file's
// order, 3 before 1, and is not sorted. The file has no entry for the other beams, so all five
// rules are available there.
TEST_F(FactoryPagesTest, TheRuleListsFollowTheFileAndEveryMoveIsWrittenThrough) {
    const fs::path file = SettingsFileOf(20);
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << "RegionRules.Beam0=3,1\n";
    // The expected lists below are written out for five rules; with another total they would all
    // have to change.
    ASSERT_EQ(CCalculationModule::GetTotalNumberOfRegionEliminationRules(), 5);
    CFactoryCalculation* page = OpenCalculation();
    page->TabBar()->setCurrentIndex(3);
    auto* tab = dynamic_cast<CTabRegions*>(page->Tab(3));
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->Beam1().Applied(), (std::vector<int>{3, 1}));
    EXPECT_EQ(tab->Beam1().Available(), (std::vector<int>{2, 4, 5}));
    EXPECT_EQ(tab->Beams23().Available(), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_TRUE(tab->Beams23().Applied().empty());
    auto* available = FindControl<QListWidget>(tab, CTabRegions::kBeam1Available);
    EXPECT_EQ(available->item(0)->text().toStdU16String(), CCalculationModule::GetRegionEliminationRuleDescription(2));
    EXPECT_EQ(available->currentRow(), 0);
    EXPECT_FALSE(FindControl<QAbstractButton>(tab, CTabRegions::kBeams23Withdraw)->isEnabled());

    // Row 1 of 2, 4, 5 is rule 4, and applying appends it: 3, 1 becomes 3, 1, 4. Withdrawing row 0
    // then takes out rule 3 and appends it to the available rules, which gives 2, 5, 3. Moved
    // rules go to the end of the other list, not back to their numeric place.
    available->setCurrentRow(1);  // rule 4
    FindControl<QAbstractButton>(tab, CTabRegions::kBeam1Apply)->click();
    EXPECT_EQ(tab->Beam1().Applied(), (std::vector<int>{3, 1, 4}));
    FindControl<QListWidget>(tab, CTabRegions::kBeam1Applied)->setCurrentRow(0);  // rule 3
    FindControl<QAbstractButton>(tab, CTabRegions::kBeam1Withdraw)->click();
    EXPECT_EQ(tab->Beam1().Available(), (std::vector<int>{2, 5, 3}));
    // The selection stays on row 0, which now holds rule 1, so the button can be used again
    // without a new choice.
    EXPECT_EQ(FindControl<QListWidget>(tab, CTabRegions::kBeam1Applied)->currentRow(), 0);
    FindControl<QAbstractButton>(tab, CTabRegions::kBeams23Apply)->click();  // rule 1

    // A separate module loads the file, so these rules can only have come from disk and not from
    // the page's own object. Index 0 is beam 1; indexes 1 and 2 both get rule 1, because the one
    // list pair for beams 2 and 3 writes to both.
    CCalculationModule stored;
    stored.SetSettingsFile(file);
    ASSERT_TRUE(stored.LoadFile());
    EXPECT_EQ(stored.GetRegionEliminationRuleVector(0), (std::vector<int>{1, 4}));
    EXPECT_EQ(stored.GetRegionEliminationRuleVector(1), (std::vector<int>{1}));
    EXPECT_EQ(stored.GetRegionEliminationRuleVector(2), (std::vector<int>{1}));
    fs::remove(file);
}

// The page edits its own calculation object and the file, while the engine measures with another,
// live object. This test shows when the two meet: the live one stays as it was after the edit and
// takes over the rules once the page is left.
TEST_F(FactoryPagesTest, LeavingThePageAfterAnEditHasTheLiveCalculationReadIt) {
    const fs::path file = SettingsFileOf(20);
    fs::remove(file);
    // An unchecked cast: it relies on the engine handing out a CCalculationModule.
    auto* live = static_cast<CCalculationModule*>(Engine()->GetCalculationModule());
    ASSERT_NE(live, nullptr);
    ASSERT_EQ(live->SettingsFile(), file);
    EXPECT_TRUE(live->GetRegionEliminationRuleVector(0).empty());
    CFactoryCalculation* page = OpenCalculation();
    page->TabBar()->setCurrentIndex(3);
    // No row is chosen by the test; the first available rule is preselected. With the file removed
    // above, no rule is applied yet, so that is rule 1.
    FindControl<QAbstractButton>(page->Tab(3), CTabRegions::kBeam1Apply)->click();  // rule 1
    EXPECT_TRUE(live->GetRegionEliminationRuleVector(0).empty());
    // Showing the menu is what leaves the calculation page and so triggers the re-read.
    Show(CFactorySetup::kPageIndex);
    EXPECT_EQ(live->GetRegionEliminationRuleVector(0), (std::vector<int>{1}));

    // The system measures on with the re-read settings: the simulated SS 316 (Fe 65.85, Cr 17.0,
    // Ni 12.0, Mo 2.5 %) comes out within its counting errors.
    QelSystemControl* control = StartSimulatedSystem(u"5");
    // A fatal assertion inside a helper ends only the helper. This check stops the test here,
    // before a control that may not have started is used.
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(plat::Succeeded(context_.modeManager->SetCurrentMode(20, 0)));
    QelPtr<QelAnalysisResult> result = RunOneTest(u"SS 316");
    control->ShutdownSystem();
    ExpectSS316(result.Get(), 0.02);
    // Removed so that the rule applied here does not carry over into later tests that open mode
    // 20.
    fs::remove(file);
}

// First checks the two rules by mode id alone, then the controls on the page. Modes 4, 5, 15 and
// 16 have the rational function, but of these only 15 has the beam corrections too, so mode 15 is
// the one that switches everything on.
TEST_F(FactoryPagesTest, TheModeDependentCorrectionsFollowTheModeId) {
    struct Case {
        int mode;
        bool rational;
        bool beams;
    };
    for (const Case& c : {Case{4, true, false}, Case{5, true, false}, Case{15, true, true}, Case{16, true, false},
                          Case{20, false, false}, Case{26, false, false}, Case{1, false, false}}) {
        EXPECT_EQ(CTabCorrections::HasRationalFunction(c.mode), c.rational) << c.mode;
        EXPECT_EQ(CTabCorrections::HasBeamCorrections(c.mode), c.beams) << c.mode;
    }
    // Live: the alloy-plus mode against the metals mode, which keeps values 19 to 23 as they are.
    SetIndexedValueFloat(Mode(20).Get(), 20, 4.5f);
    SetIndexedValueFloat(Mode(15).Get(), 20, 1.25f);
    SetIndexedValueInt(Mode(15).Get(), 18, 2);
    CFactoryCalculation* page = OpenCalculation();
    page->TabBar()->setCurrentIndex(2);
    QWidget* tab = page->Tab(2);
    // Mode 15 comes first, so its values are in the fields when mode 20 opens. Blank fields and
    // entry 0 then prove that the tab clears what the previous mode left, and not merely that it
    // started out empty.
    for (int mode : {15, 20}) {
        page->OpenMode(mode);
        ASSERT_TRUE(page->IsLoaded()) << mode;
        const bool beams = mode == 15;
        for (int id : {CTabCorrections::kBeamSiW1, CTabCorrections::kBeamSiW2, CTabCorrections::kBeamSMo1,
                       CTabCorrections::kBeamSMo2}) {
            EXPECT_EQ(FindControl<QLineEdit>(tab, id)->isEnabled(), beams) << mode << " " << id;
            if (!beams) {
                EXPECT_TRUE(FindControl<QLineEdit>(tab, id)->text().isEmpty());
            }
        }
        EXPECT_EQ(FindControl<QCheckBox>(tab, CTabCorrections::kMgCorrection)->isEnabled(), beams);
        EXPECT_EQ(FindControl<QComboBox>(tab, CTabCorrections::kRational)->isEnabled(), beams);
        EXPECT_EQ(FindControl<QComboBox>(tab, CTabCorrections::kRational)->currentIndex(), beams ? 2 : 0);
        EXPECT_EQ(FindControl<QCheckBox>(tab, CTabCorrections::kPackaging)->isEnabled(), beams);  // value 29
    }
    EXPECT_EQ(FindControl<QLineEdit>(tab, CTabCorrections::kBeamSMo2)->text(), QString());
    // The field for value 20 is blank and disabled in mode 20, yet the stored 4.5 is still there:
    // blanking the field must not be written to the mode.
    EXPECT_FLOAT_EQ(GetIndexedValueFloat(Mode(20).Get(), 20), 4.5f);
    page->OpenMode(15);
    EXPECT_EQ(FindControl<QLineEdit>(tab, CTabCorrections::kBeamSMo2)->text(), QStringLiteral("1.25"));
    // S-Mo beam 2 changes value 20 only.
    SetIndexedValueFloat(Mode(15).Get(), 22, 7.0f);
    QLineEdit* sMo2 = FindControl<QLineEdit>(tab, CTabCorrections::kBeamSMo2);
    sMo2->setText(QStringLiteral("3.5"));
    emit sMo2->textEdited(sMo2->text());
    EXPECT_FLOAT_EQ(GetIndexedValueFloat(Mode(15).Get(), 20), 3.5f);
    EXPECT_FLOAT_EQ(GetIndexedValueFloat(Mode(15).Get(), 22), 7.0f);
}

TEST_F(FactoryPagesTest, FillingTheCorrectionsWritesNothingAndEditsAreReadAsNumbers) {
    QelPtr<QelMode> mode = Mode(20);
    // Has more digits than the field shows. If filling or refreshing the tab wrote the text back,
    // the stored value would become 1.235 and the check after RefreshPage would fail.
    SetIndexedValueFloat(mode.Get(), 2, 1.23456f);
    CFactoryCalculation* page = OpenCalculation();
    page->TabBar()->setCurrentIndex(2);
    QWidget* tab = page->Tab(2);
    EXPECT_EQ(FindControl<QLineEdit>(tab, CTabCorrections::kPeakLocation)->text(), QStringLiteral("1.235"));
    page->RefreshPage();
    EXPECT_FLOAT_EQ(GetIndexedValueFloat(mode.Get(), 2), 1.23456f);  // not the shown 1.235

    QLineEdit* interval = FindControl<QLineEdit>(tab, CTabCorrections::kPileUpInterval);
    interval->setText(QStringLiteral("250"));
    // setText does not emit textEdited, which Qt keeps for typing, so the signal is sent by hand.
    // The field works in units of 1e-9: 250 typed is stored as 2.5e-7.
    emit interval->textEdited(interval->text());
    EXPECT_FLOAT_EQ(GetIndexedValueFloat(mode.Get(), 6), 2.5e-7f);
    // clear does not emit textEdited either, so nothing is written and the refresh brings back 250
    // from the stored value.
    interval->clear();
    page->Tab(2)->RefreshPage();
    EXPECT_EQ(interval->text(), QStringLiteral("250"));

    struct Text {
        const char* typed;
        double read;
    };
    // LeadingNumber skips leading blanks, reads as far as the text is a number and drops the rest,
    // so " -3e2x" gives -300. Text that does not start with a number gives 0.
    for (const Text& t : {Text{"12.5", 12.5}, Text{" -3e2x", -300}, Text{"+0.25", 0.25}, Text{"abc", 0}, Text{"", 0}})
        EXPECT_DOUBLE_EQ(LeadingNumber(QString::fromUtf8(t.typed)), t.read) << t.typed;
}

TEST_F(FactoryPagesTest, ACorrectionThatIsNoNumberIsNotWrittenAndLeavingItSaysWhy) {
    QelPtr<QelMode> mode = Mode(20);
    SetIndexedValueFloat(mode.Get(), 7, 2.5f);
    CFactoryCalculation* page = OpenCalculation();
    page->TabBar()->setCurrentIndex(2);
    QWidget* tab = page->Tab(2);
    QLineEdit* field = FindControl<QLineEdit>(tab, 1411);  // "Мин.Налож.", value 7
    ASSERT_EQ(field->text(), QStringLiteral("2.5"));
    // The fields are stricter than LeadingNumber: "12abc" is refused as a whole and not read as
    // 12. While typing, a refused text leaves the stored 2.5 alone and shows no box; only
    // editingFinished shows the message, headed by the field's label, and puts 2.5 back into the
    // field.
    for (const char* typed : {"abc", "12abc", ""}) {
        const std::size_t boxes = prompter_->Boxes().size();
        field->setText(QString::fromUtf8(typed));
        emit field->textEdited(field->text());
        EXPECT_FLOAT_EQ(GetIndexedValueFloat(mode.Get(), 7), 2.5f) << typed;
        emit field->editingFinished();
        ASSERT_EQ(prompter_->Boxes().size(), boxes + 1) << typed;
        EXPECT_EQ(prompter_->Boxes().back().text, u"Мин.Налож.: " + context_.String(9105)) << typed;
        EXPECT_EQ(field->text(), QStringLiteral("2.5")) << typed;
    }
    field->setText(QStringLiteral("3.25"));
    // A valid number is written while it is being typed, without waiting for editingFinished.
    emit field->textEdited(field->text());
    EXPECT_FLOAT_EQ(GetIndexedValueFloat(mode.Get(), 7), 3.25f);
}

TEST_F(FactoryPagesTest, AnUnknownValue12SelectsAssignedModes) {
    CFactoryCalculation* page = OpenCalculation();
    page->TabBar()->setCurrentIndex(2);
    for (int value : {0, 1, 2, 7, -1}) {
        SetIndexedValueInt(Mode(26).Get(), 12, value);
        // The value was changed behind the page's back, so mode 20 is opened in between to have
        // mode 26 loaded again.
        page->OpenMode(20);
        page->OpenMode(26);
        EXPECT_EQ(FindControl<QComboBox>(page->Tab(2), CTabCorrections::kUseCorrection)->currentIndex(),
                  CTabCorrections::UseCorrectionEntry(value));
        EXPECT_EQ(GetIndexedValueIntOrZero(Mode(26).Get(), 12), value);  // left as stored
    }
    // The loop takes its expected entry from UseCorrectionEntry itself and would pass with any
    // mapping. These two lines pin the mapping down: the unknown values 7 and -1 both select entry
    // 1.
    EXPECT_EQ(CTabCorrections::UseCorrectionEntry(7), 1);
    EXPECT_EQ(CTabCorrections::UseCorrectionEntry(-1), 1);
}

TEST_F(FactoryPagesTest, ThePeakLocationTypeDecidesThePolicyAndPeakFields) {
    CFactoryCalculation* page = OpenCalculation();
    page->TabBar()->setCurrentIndex(2);
    QWidget* tab = page->Tab(2);
    auto* type = FindControl<QComboBox>(tab, CTabCorrections::kLocationType);
    auto* policy = FindControl<QComboBox>(tab, CTabCorrections::kPolicy);
    struct Case {
        int entry;
        bool policyOn;
        bool peakOn;
        int storedType;
    };
    // The entry is not the stored type: entry 2 is stored as type 6. Entry 1 enables policy and
    // peak location, entry 2 only the policy, entry 0 neither. Entry 0 comes last so that the
    // check after the loop sees the policy combo without a selection.
    for (const Case& c : {Case{1, true, true, 1}, Case{2, true, false, 6}, Case{0, false, false, 0}}) {
        type->setCurrentIndex(c.entry);
        emit type->activated(c.entry);
        EXPECT_EQ(policy->isEnabled(), c.policyOn) << c.entry;
        EXPECT_EQ(FindControl<QLineEdit>(tab, CTabCorrections::kPeakLocation)->isEnabled(), c.peakOn) << c.entry;
        // Started at -1, which no case expects, so a call that succeeds without filling them in is
        // noticed.
        int storedType = -1, storedPolicy = -1;
        ASSERT_TRUE(plat::Succeeded(Mode(20)->GetPeakLocationSettings(&storedType, &storedPolicy)));
        EXPECT_EQ(storedType, c.storedType);
        if (c.entry == 1) {
            policy->setCurrentIndex(2);
            emit policy->activated(2);
            ASSERT_TRUE(plat::Succeeded(Mode(20)->GetPeakLocationSettings(&storedType, &storedPolicy)));
            EXPECT_EQ(storedPolicy, 0x1000001F);
        }
    }
    EXPECT_EQ(policy->currentIndex(), -1);
}

// Mode 15 is used because only there is the packaging box enabled. The first click turns the
// directive on and writes the defaults, with PackagingDirectiveInit set to 1 as the mark that they
// are in place. Later clicks find the mark and leave the levels to the user.
TEST_F(FactoryPagesTest, ThePackagingDefaultsAreWrittenTheFirstTimeOnly) {
    CFactoryCalculation* page = OpenCalculation();
    page->TabBar()->setCurrentIndex(2);
    page->OpenMode(15);
    QCheckBox* box = FindControl<QCheckBox>(page->Tab(2), CTabCorrections::kPackaging);
    ASSERT_TRUE(box->isEnabled());
    QelPtr<QelMode> mode = Mode(15);
    // Gives -1 when the property cannot be read, which none of the expected values equals.
    auto intProperty = [&](const char16_t* name) {
        int value = -1;
        GetIntProperty(mode.Get(), name, value);
        return value;
    };
    box->click();
    bool on = false;
    GetBoolProperty(mode.Get(), u"EnablePackagingDirective", on);
    EXPECT_TRUE(on);
    EXPECT_EQ(intProperty(u"PackagingDirectiveInit"), 1);
    EXPECT_EQ(intProperty(u"PackagingDirectiveActionLevel"), 100);
    EXPECT_EQ(intProperty(u"PackagingDirectiveNSigmaLOD"), 3);
    for (const char16_t* element : {u"PackagingDirectiveCr", u"PackagingDirectiveHg", u"PackagingDirectivePb",
                                    u"PackagingDirectiveCd"})
        EXPECT_EQ(intProperty(element), 1);
    // Stands for a change by the user. After switching off and on again the level must still be
    // 50; a second writing of the defaults would put it back to 100.
    SetIntProperty(mode.Get(), u"PackagingDirectiveActionLevel", 50);
    box->click();
    // The variable still holds true from the first read, so a false here must have come from the
    // mode.
    GetBoolProperty(mode.Get(), u"EnablePackagingDirective", on);
    EXPECT_FALSE(on);
    box->click();
    EXPECT_EQ(intProperty(u"PackagingDirectiveActionLevel"), 50);
}

TEST_F(FactoryPagesTest, TheDebugSwitchesAreSystemValues) {
    // The two switches start with opposite values, so check boxes wired to each other's number
    // would show up at once. Value 1006 belongs to the calculation log and 1005 to the peak log;
    // after both clicks the values have changed places.
    context_.system->SetSystemValue(1006, 1);
    context_.system->SetSystemValue(1005, 0);
    CFactoryCalculation* page = OpenCalculation();
    page->TabBar()->setCurrentIndex(2);
    QWidget* tab = page->Tab(2);
    EXPECT_TRUE(FindControl<QCheckBox>(tab, CTabCorrections::kCalcLog)->isChecked());
    EXPECT_FALSE(FindControl<QCheckBox>(tab, CTabCorrections::kPeakLog)->isChecked());
    FindControl<QCheckBox>(tab, CTabCorrections::kPeakLog)->click();
    FindControl<QCheckBox>(tab, CTabCorrections::kCalcLog)->click();
    EXPECT_EQ(context_.system->GetSystemValue(1005), 1);
    EXPECT_EQ(context_.system->GetSystemValue(1006), 0);
}

TEST_F(FactoryPagesTest, ThePagesLayOutCleanly) {
    // The menu is measured in both its forms: enabled buttons with an empty status, and disabled
    // buttons with the status text. The loop ends at user level, and OpenCalculation raises it to
    // factory again.
    for (int level : {kLevelFactory, kLevelUser}) {
        g_LoginLevel = level;
        Show(CFactorySetup::kPageIndex);
        pagelayout::ExpectPageFitsEverySize(*Settings(), QStringLiteral("factory-menu-level%1").arg(level));
    }
    CFactoryCalculation* page = OpenCalculation();
    // Mode 15 enables the mode-dependent corrections and the packaging box, so tab 2 is measured
    // with those fields filled and in use.
    page->OpenMode(15);
    for (int tab : {2, 3}) {
        page->TabBar()->setCurrentIndex(tab);
        pagelayout::ExpectPageFitsEverySize(*Settings(), QStringLiteral("factory-calculation-tab%1").arg(tab));
    }
}

} // namespace
