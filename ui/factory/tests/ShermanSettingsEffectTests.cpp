// The Sherman settings of the factors tab over the running simulated system: the simulated tube's
// anode and tube-condition file are what the tab shows, and the anode chosen there is the one the
// next test's calculation takes, until it is chosen back.
#include "FactoryCalculationFixture.h"
#include "FactoryTestRun.h"
#include "factory/FactoryCalculation.h"
#include "factory/FactorySetup.h"
#include "factory/TabFactors.h"
#include "interfaces/QelElementList.h"
#include "interfaces/QelSystemControl.h"
#include "shell/LoginState.h"
#include "shell/SetupInst.h"
#include <QComboBox>
#include <QTabBar>
#include <gtest/gtest.h>
#include <cmath>

namespace {

const std::string kModes = modes::File(20, {
    modes::kMetals20,
    {5, "Сплавы", "ModeValue 7=1\nModeValue 37=1\n" + modes::kAlloyBeams},
});

double Chromium(const QelPtr<QelAnalysisResult>& result) {
    QelPtr<QelElementList> elements;
    EXPECT_TRUE(result && plat::Succeeded(result->GetElementList(elements.Out())));
    for (int i = 0; elements && i < elements->GetRowCount(); ++i)
        if (std::u16string(elements->GetRows()[i].symbol) == u"Cr") return elements->GetRows()[i].concentration;
    return -1.0;
}

class ShermanSettingsEffectTest : public FactoryPageFixture {
protected:
    static void SetUpTestSuite() { UseModes(kModes); }

    CTabFactors* FactorsTab() { return static_cast<CTabFactors*>(CalculationTab(5, 0)); }
    static QComboBox* Combo(CTabFactors* tab, int id) { return static_cast<QComboBox*>(tab->Control(id)); }
    static void Choose(CTabFactors* tab, int id, const QString& text) {
        QComboBox* box = Combo(tab, id);
        const int index = box->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        box->setCurrentIndex(index);
        emit box->activated(index);
    }
};

TEST_F(ShermanSettingsEffectTest, TheTabShowsTheSimulatedTubeAndItsAnodeActsOnTheNextTestAndBack) {
    QelSystemControl* control = StartSimulatedSystem(u"5");
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(plat::Succeeded(context_.modeManager->SetCurrentMode(5, 0)));
    const double shipped = Chromium(RunOneTest(u"SS 316"));
    ASSERT_GT(shipped, 10.0);

    CTabFactors* tab = FactorsTab();
    EXPECT_EQ(Combo(tab, CTabFactors::kAnode1)->currentText(), QStringLiteral("Rh")) << "the simulated tube's anode";
    EXPECT_GE(Combo(tab, CTabFactors::kTis1)->findText(QStringLiteral("Rh-Tube")), 0) << "its tube-condition file";
    pagelayout::ExpectPageFitsEverySize(*Settings(), QStringLiteral("factory-sherman-simulated-tube"));

    Choose(tab, CTabFactors::kAnode1, QStringLiteral("W"));
    Show(CFactorySetup::kPageIndex);
    const double tungsten = Chromium(RunOneTest(u"SS 316"));
    // The same seed gives the same spectrum: only the tube the FP model takes differs.
    EXPECT_GT(std::fabs(tungsten / shipped - 1.0), 3e-4) << tungsten << " vs " << shipped;

    tab = FactorsTab();
    Choose(tab, CTabFactors::kAnode1, QStringLiteral("Rh"));
    Show(CFactorySetup::kPageIndex);
    EXPECT_NEAR(Chromium(RunOneTest(u"SS 316")), shipped, 1e-9 * shipped);
    control->ShutdownSystem();
}

}  // namespace
