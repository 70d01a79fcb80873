// The hardware page's collimation switches where they act, used as service staff and an operator
// would in the main dialog over the stand-in: a mode whose collimation is not allowed offers no
// collimator on the collimator tab and measures without the one its configuration stored, in
// every configuration of the mode; with "overwrite in all configurations" the collimator switched
// on the tab is written into every configuration of the mode, without it into the shown one only.
#include "FactoryCalculationFixture.h"
#include "PageLayout.h"
#include "factory/FactoryHardwareMiscDlg.h"
#include "options/CollimatorDlg.h"
#include "pages/Collimation.h"
#include "pages/SetupPage.h"
#include "shell/TestCondition2.h"
#include <QCheckBox>
#include <QComboBox>
#include <QTabBar>

namespace {

using Hardware = CFactoryHardwareMiscDlg;
using Tab = CCollimatorDlg;

// Two one-beam modes with a collimator: the list shows mode 5 first, then mode 20 (current).
const std::string kModes = modes::File(20, {
    {5, "Сплавы", "ModeValue 7=1\nCollimator=1\nBeam 1=40|10|10|1|Cu\n"},
    {20, "Металлы", "ModeValue 7=1\nCollimator=1\nBeam 1=40|10|10|1|Cu\n"},
});
constexpr int kMetalsEntry = 1;

class FactoryCollimationRuleTest : public FactoryPageFixture {
protected:
    static void SetUpTestSuite() { UseModes(kModes); }
    void SetUp() override {
        CTestCondition2::SetOptionCreator(CTestCondition2::Collimator, CreateSetupPage<CCollimatorDlg>);
        FactoryPageFixture::SetUp();
        if (HasFatalFailure()) return;
        // A second configuration of the current mode, made from the first.
        QelPtr<QelMode> second;
        ASSERT_TRUE(plat::Succeeded(context_.modeManager->CreateMethod(second.Out(), 20, u"Второй", 1)));
        ASSERT_EQ(Configuration(1)->GetMethodName(), u"Второй");
    }
    // The host hands the UI the measuring system's measurement control, collimator included.
    void BeforeMainDialog(const fs::path&) override {
        control_ = GetExistingMeasurementControl(engineModule_.Get());
        ASSERT_TRUE(control_);
        context_.measurementControl = [this] { return control_.Get(); };
    }
    void TearDown() override {
        FactoryPageFixture::TearDown();
        control_.Reset();
        CTestCondition2::SetOptionCreator(CTestCondition2::Collimator, nullptr);
    }
    QelPtr<QelMode> Configuration(int index) const {
        QelPtr<QelMode> mode;
        if (plat::Failed(context_.modeManager->GetModeEx(mode.Out(), 20, index))) mode.Reset();
        return mode;
    }
    // The hardware page showing mode 20's switches.
    Hardware* OpenMetalsRule() {
        Hardware* page = OpenFromFactoryMenu<Hardware>(14158);
        if (!page) return nullptr;
        auto* chooser = FindControl<QComboBox>(page, Hardware::kCollimationMode);
        chooser->setCurrentIndex(kMetalsEntry);
        emit chooser->activated(kMetalsEntry);
        Pump();
        EXPECT_EQ(chooser->currentText(), QStringLiteral("Металлы"));
        return page;
    }
    // The collimator tab of the test conditions, chosen by its caption.
    Tab* OpenCollimatorTab() {
        dialog_->OpenSetupPage(0, CSetupInst::kReturnToAnalysis, 0, nullptr);
        Pump();
        CTestCondition2* conditions = Settings()->TestConditions();
        if (!conditions) return nullptr;
        const QString caption = QStringLiteral("Настройки коллиматора");
        QStringList captions;
        for (int i = 0; i < conditions->Tabs()->count(); ++i)
            captions << conditions->Tabs()->tabText(i);
        for (int i = 0; i < conditions->Tabs()->count(); ++i)
            if (conditions->Tabs()->tabText(i) == caption) conditions->Tabs()->setCurrentIndex(i);
        Pump();
        auto* tab = dynamic_cast<Tab*>(conditions->OptionPage(CTestCondition2::Collimator));
        EXPECT_TRUE(tab && tab->isVisible()) << "the tab of the simulated instrument's collimator among " << captions.join(u',').toStdString();
        return tab;
    }
    static QCheckBox* CollimatorBox(Tab* tab) { return FindControl<QCheckBox>(tab, Tab::kEnableCollimator); }
    QelPtr<QelMeasurementControl> control_;
};

TEST_F(FactoryCollimationRuleTest, AModeWhoseCollimationIsNotAllowedOffersNoCollimatorAndMeasuresWithoutIt) {
    // Both configurations stored with the collimator on.
    for (int i : {0, 1}) {
        ASSERT_TRUE(plat::Succeeded(Configuration(i)->SetCollimatorEnabled(true)));
        Configuration(i)->Save();
    }
    Hardware* page = OpenMetalsRule();
    ASSERT_NE(page, nullptr);
    auto* allowed = FindControl<QAbstractButton>(page, Hardware::kCollimationAllowed);
    ASSERT_TRUE(allowed->isChecked());
    allowed->click();
    Pump();
    for (int i : {0, 1}) {
        EXPECT_FALSE(Configuration(i)->IsCollimationAllowed()) << "the rule is the mode's, configuration " << i;
        EXPECT_FALSE(page::Collimated(Configuration(i).Get())) << i;
    }
    EXPECT_TRUE(Mode(5)->IsCollimationAllowed()) << "mode 5 keeps its own rule";

    // Whichever configuration is active, the tab offers no collimator and shows none in use.
    for (int i : {0, 1}) {
        ASSERT_TRUE(plat::Succeeded(context_.modeManager->ActivateMethod(20, Configuration(i)->GetMethodHandle())));
        Tab* tab = OpenCollimatorTab();
        ASSERT_NE(tab, nullptr);
        EXPECT_FALSE(CollimatorBox(tab)->isVisible()) << i;
        EXPECT_FALSE(FindControl<QWidget>(tab, Tab::kEnableCollimatorLabel)->isVisible()) << i;
        EXPECT_FALSE(CollimatorBox(tab)->isChecked()) << i;
        // A switch that still reaches the tab stores nothing.
        CollimatorBox(tab)->setChecked(true);
        tab->OnEnableCollimator();
        EXPECT_FALSE(page::CollimatorInUse(Configuration(i).Get())) << i;
        EXPECT_TRUE(Boxes().empty());
        if (i == 1) pagelayout::ExpectPageFitsEverySize(*Settings(), QStringLiteral("collimator-not-allowed"));
    }

    // Allowed again, the stored collimator is back on the tab.
    page = OpenMetalsRule();
    ASSERT_NE(page, nullptr);
    FindControl<QAbstractButton>(page, Hardware::kCollimationAllowed)->click();
    Pump();
    Tab* tab = OpenCollimatorTab();
    ASSERT_NE(tab, nullptr);
    EXPECT_TRUE(CollimatorBox(tab)->isVisible());
    EXPECT_TRUE(CollimatorBox(tab)->isChecked());
    EXPECT_TRUE(page::Collimated(Configuration(1).Get()));
}

TEST_F(FactoryCollimationRuleTest, TheCollimatorSwitchedOnTheTabGoesIntoEveryConfigurationOnlyWithOverwrite) {
    const struct {
        bool overwrite;
        bool otherConfigurationOn;
    } cases[] = {{false, false}, {true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.overwrite);
        for (int i : {0, 1}) {
            ASSERT_TRUE(plat::Succeeded(Configuration(i)->SetCollimatorEnabled(false)));
            Configuration(i)->Save();
        }
        Hardware* page = OpenMetalsRule();
        ASSERT_NE(page, nullptr);
        auto* overwrite = FindControl<QAbstractButton>(page, Hardware::kCollimationOverwrite);
        if (overwrite->isChecked() != c.overwrite) overwrite->click();
        Pump();
        EXPECT_EQ(Configuration(1)->GetCollimationOverwrite(), c.overwrite);

        Tab* tab = OpenCollimatorTab();
        ASSERT_NE(tab, nullptr);
        ASSERT_TRUE(CollimatorBox(tab)->isVisible());
        CollimatorBox(tab)->click();
        Pump();
        EXPECT_TRUE(Configuration(0)->IsCollimatorEnabled()) << "the shown configuration";
        EXPECT_EQ(Configuration(1)->IsCollimatorEnabled(), c.otherConfigurationOn);
        EXPECT_FALSE(Mode(5)->IsCollimatorEnabled()) << "another mode is not a configuration of this one";
        CollimatorBox(tab)->click();
        Pump();
        EXPECT_FALSE(Configuration(0)->IsCollimatorEnabled());
        EXPECT_FALSE(Configuration(1)->IsCollimatorEnabled());
    }
    EXPECT_TRUE(Boxes().empty()) << "one beam: nothing to refuse";
}

} // namespace
