// The factory pages whose choices are written when made, used as service staff use them in the
// main dialog over the stand-in after a factory login: the calibration setup page's choosers, the
// region elimination lists of the calculation page and the hardware page's collimation switches,
// each chosen with the mouse and the keyboard, a stored choice the page cannot show left alone,
// everything back after a restart over the same folders, and the pages at both sizes.
#include "FactoryCalculationFixture.h"
#include "PageLayout.h"
#include "calc/CalibrationModule.h"
#include "common/FileOps.h"
#include "pages/SystemAccess.h"
#include "factory/FactoryCalculation.h"
#include "factory/FactoryCalibrationSetupDlg.h"
#include "factory/FactoryHardwareMiscDlg.h"
#include "factory/FactorySetup.h"
#include "factory/TabRegions.h"
#include "pages/TwoListMover.h"
#include "shell/LogIn.h"
#include "shell/ViewLauncher.h"
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QListWidget>

namespace {

// Mode 1: one beam, no factor set; mode 5: three beams, a factor set and a collimator; mode 20:
// the metals mode with a collimator.
const std::string kModes = modes::File(20, {
    {1, "Общий", "ModeValue 7=1\nModeValue 37=1\nBeam 1=40|10|10|1|Cu\n"},
    {5, "Сплавы", "ModeValue 7=3\nModeValue 37=1\nModeValue 39=1\nCollimator=1\nBeam 1=40|10|10|1|Cu\nBeam 2=15|30|20|1|Al\nBeam 3=8|50|30|1|None\n"},
    {20, "Металлы", "ModeValue 7=1\nModeValue 37=1\nCollimator=1\nBeam 1=40|10|10|1|Cu\n"},
});

// Steel offered for mode 5 beams 1 and 2, Soil for beam 2 only.
constexpr const char* kRegions =
    "Quelva region tables\t1\n"
    "table\tSteel\n"
    "region\t13\t1.4\t1.6\t4\t0\t0\t0\n"
    "region\t26\t6.2\t6.6\t4\t0\t0\t0\n"
    "table\tSoil\n"
    "choice\t5\t1\tSteel\n"
    "choice\t5\t2\tSoil\n"
    "choice\t5\t2\tSteel\n"
    "end\t2\t2\t3\n";

using SetupPage = CFactoryCalibrationSetupDlg;
using Hardware = CFactoryHardwareMiscDlg;

class FactoryChoosersTest : public FactoryPageFixture {
protected:
    static void SetUpTestSuite() { UseModes(kModes); }
    void SetUp() override {
        FactoryPageFixture::SetUp();
        SetFactoryCalibrationMode(0);
        LoadRegionTables();
    }
    void LoadRegionTables() {
        if (!engineModule_) return;
        const fs::path file = fs::path(common::PlatformPathText(context_.SettingsPath(u""))) / CCalRegionsTableLibrary::kFileName;
        std::ofstream(file, std::ios::binary | std::ios::trunc) << kRegions;
        ASSERT_NE(Module(), nullptr);
        ASSERT_TRUE(Module()->GetRegionsTableLibrary()->Load(file));
    }
    // The program started again: the module-wide mode choice is gone with it.
    void RestartProgram() {
        Restart();
        SetFactoryCalibrationMode(0);
        LoadRegionTables();
    }
    CCalibrationModule* Module() const { return static_cast<CCalibrationModule*>(engineModule_->GetCalibrationModule()); }
    template <typename Page> Page* Open(int menuButton) { return OpenFromFactoryMenu<Page>(menuButton); }
    static QComboBox* Combo(QWidget* page, int id) { return FindControl<QComboBox>(page, id); }
    static void Choose(QComboBox* combo, int entry) {
        combo->setCurrentIndex(entry);
        emit combo->activated(entry);
        Pump();
    }
    // A key pressed on the control with the focus.
    static void Press(Qt::Key key) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(focus, &press);
        Pump();
    }
    std::u16string Procedure(int mode, int kind) const {
        return context_.system->GetCalibrationProcedureName(mode, Mode(mode)->GetKey(), kind);
    }
    std::u16string Table(int mode, int beam) const {
        return context_.system->GetSelectedRegionsTable(mode, Mode(mode)->GetKey(), beam);
    }
};

TEST_F(FactoryChoosersTest, TheCalibrationSetupChoicesAreStoredWhenMadeAndComeBackAfterARestart) {
    constexpr int kPure = CCalibrationProcedureLibrary::kPureProcedureKind;
    constexpr int kFactors = CCalibrationProcedureLibrary::kFactorSetProcedureKind;
    // A pure procedure of mode 1 the library no longer has: shown as none, and kept.
    context_.system->SetCalibrationProcedureName(1, Mode(1)->GetKey(), u"Gone", kPure);
    SetupPage* page = Open<SetupPage>(1406);
    ASSERT_NE(page, nullptr);
    QComboBox* modes = Combo(page, SetupPage::kModeCombo);
    ASSERT_EQ(modes->count(), 3);
    EXPECT_EQ(GetFactoryCalibrationMode(), 1);
    EXPECT_EQ(Combo(page, SetupPage::kPureCombo)->currentIndex(), Combo(page, SetupPage::kPureCombo)->count() - 1);
    EXPECT_EQ(Procedure(1, kPure), u"Gone") << "showing no procedure writes none";

    // The arrow key on the mode chooser chooses mode 5 as a click does.
    modes->setFocus();
    Press(Qt::Key_Down);
    EXPECT_EQ(modes->currentText(), QStringLiteral("Сплавы"));
    EXPECT_EQ(GetFactoryCalibrationMode(), 5);
    EXPECT_EQ(Table(5, 1), u"Steel") << "the library's default, shown, is the choice";
    Choose(Combo(page, SetupPage::kBeamCombo), 1);
    Choose(Combo(page, SetupPage::kTableCombo), Combo(page, SetupPage::kTableCombo)->findText(QStringLiteral("Soil")));
    EXPECT_EQ(Table(5, 2), u"Soil");
    EXPECT_EQ(Table(5, 1), u"Steel");
    Choose(Combo(page, SetupPage::kPureCombo), 0);
    Choose(Combo(page, SetupPage::kFactorSetCombo), 0);
    EXPECT_EQ(Procedure(5, kPure), u"5-Pure");
    EXPECT_EQ(Procedure(5, kFactors), u"5-Factors");
    EXPECT_TRUE(FindControl<QWidget>(page, SetupPage::kCalibrateButton)->isEnabled());
    // Tab leaves the chooser without choosing anything.
    Combo(page, SetupPage::kPureCombo)->setFocus();
    Press(Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), Combo(page, SetupPage::kPureCombo));
    EXPECT_EQ(Procedure(5, kPure), u"5-Pure");
    EXPECT_TRUE(Boxes().empty());

    RestartProgram();
    page = Open<SetupPage>(1406);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Procedure(1, kPure), u"Gone");
    Choose(Combo(page, SetupPage::kModeCombo), Combo(page, SetupPage::kModeCombo)->findText(QStringLiteral("Сплавы")));
    EXPECT_EQ(Combo(page, SetupPage::kPureCombo)->currentText(), QStringLiteral("5-Pure"));
    EXPECT_EQ(Combo(page, SetupPage::kFactorSetCombo)->currentText(), QStringLiteral("5-Factors"));
    EXPECT_EQ(Combo(page, SetupPage::kTableCombo)->currentText(), QStringLiteral("Steel"));
    Choose(Combo(page, SetupPage::kBeamCombo), 1);
    EXPECT_EQ(Combo(page, SetupPage::kTableCombo)->currentText(), QStringLiteral("Soil"));
    pagelayout::ExpectPageFitsEverySize(*Settings(), QStringLiteral("factory-calibration-setup-chosen"));
}

TEST_F(FactoryChoosersTest, EachRuleMovedIsWrittenToTheSettingsFileAndComesBackAfterARestart) {
    auto* page = Open<CFactoryCalculation>(1019);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->ModeId(), 20);
    page->TabBar()->setCurrentIndex(3);
    Pump();
    auto* tab = dynamic_cast<CTabRegions*>(page->Tab(3));
    ASSERT_NE(tab, nullptr);
    const fs::path file = SettingsFileOf(20);
    auto stored = [&file](int beam) {
        CCalculationModule fresh;
        fresh.SetSettingsFile(file);
        EXPECT_TRUE(fresh.LoadFile());
        return fresh.GetRegionEliminationRuleVector(beam);
    };
    // The arrows pick the second rule of beam 1, a press applies it; beams 2 and 3 take the first.
    auto* available = FindControl<QListWidget>(tab, CTabRegions::kBeam1Available);
    available->setFocus();
    Press(Qt::Key_Down);
    EXPECT_EQ(available->currentRow(), 1);
    FindControl<QAbstractButton>(tab, CTabRegions::kBeam1Apply)->click();
    FindControl<QAbstractButton>(tab, CTabRegions::kBeams23Apply)->click();
    Pump();
    EXPECT_EQ(stored(0), std::vector<int>{2});
    EXPECT_EQ(stored(1), std::vector<int>{1});
    EXPECT_EQ(stored(2), std::vector<int>{1});
    // Withdrawn again: written at once too.
    FindControl<QAbstractButton>(tab, CTabRegions::kBeams23Withdraw)->click();
    Pump();
    EXPECT_TRUE(stored(1).empty());
    // The withdrawn rule went to the end of the list: the first one offered now is rule 2.
    FindControl<QAbstractButton>(tab, CTabRegions::kBeams23Apply)->click();
    Pump();
    EXPECT_EQ(stored(1), std::vector<int>{2});
    EXPECT_TRUE(Boxes().empty());

    RestartProgram();
    page = Open<CFactoryCalculation>(1019);
    ASSERT_NE(page, nullptr);
    page->TabBar()->setCurrentIndex(3);
    Pump();
    tab = dynamic_cast<CTabRegions*>(page->Tab(3));
    EXPECT_EQ(tab->Beam1().Applied(), std::vector<int>{2});
    EXPECT_EQ(tab->Beams23().Applied(), std::vector<int>{2});
    EXPECT_EQ(FindControl<QListWidget>(tab, CTabRegions::kBeam1Applied)->count(), 1);
    pagelayout::ExpectPageFitsEverySize(*Settings(), QStringLiteral("factory-region-rules"));
}

TEST_F(FactoryChoosersTest, TheCollimationSwitchesFollowTheChosenModeAreWrittenAtOnceAndComeBack) {
    Hardware* page = Open<Hardware>(14158);
    ASSERT_NE(page, nullptr);
    QComboBox* chooser = Combo(page, Hardware::kCollimationMode);
    ASSERT_EQ(chooser->count(), 2) << "the modes with a collimator";
    auto* allowed = FindControl<QAbstractButton>(page, Hardware::kCollimationAllowed);
    auto* overwrite = FindControl<QAbstractButton>(page, Hardware::kCollimationOverwrite);
    EXPECT_EQ(chooser->currentText(), QStringLiteral("Сплавы"));
    EXPECT_TRUE(allowed->isChecked());
    EXPECT_TRUE(overwrite->isEnabled());
    allowed->click();
    Pump();
    EXPECT_FALSE(Mode(5)->IsCollimationAllowed());
    EXPECT_FALSE(overwrite->isEnabled()) << "no overwrite while collimation is not allowed";

    // The arrow key shows mode 20's switches, which are its own.
    chooser->setFocus();
    Press(Qt::Key_Down);
    EXPECT_EQ(chooser->currentText(), QStringLiteral("Металлы"));
    EXPECT_TRUE(allowed->isChecked());
    EXPECT_TRUE(overwrite->isEnabled());
    overwrite->click();
    Pump();
    EXPECT_TRUE(Mode(20)->GetCollimationOverwrite());
    EXPECT_FALSE(Mode(5)->GetCollimationOverwrite());
    Press(Qt::Key_Up);
    EXPECT_FALSE(allowed->isChecked());
    EXPECT_FALSE(overwrite->isChecked());
    EXPECT_TRUE(Boxes().empty());

    RestartProgram();
    page = Open<Hardware>(14158);
    ASSERT_NE(page, nullptr);
    chooser = Combo(page, Hardware::kCollimationMode);
    allowed = FindControl<QAbstractButton>(page, Hardware::kCollimationAllowed);
    overwrite = FindControl<QAbstractButton>(page, Hardware::kCollimationOverwrite);
    EXPECT_FALSE(allowed->isChecked());
    EXPECT_FALSE(overwrite->isEnabled());
    Choose(chooser, 1);
    EXPECT_TRUE(allowed->isChecked());
    EXPECT_TRUE(overwrite->isChecked());
    pagelayout::ExpectPageFitsEverySize(*Settings(), QStringLiteral("factory-hardware-collimation"));
}

} // namespace
