// The peak location chosen on the corrections tab over the running simulated system: with the
// stand-in's detector drifting, the steel reads off until the tab's "Полн.Мульти" finds the
// scale, and reads drifted again once "Нет" is chosen back.
#include "FactoryCalculationFixture.h"
#include "FactoryTestRun.h"
#include "TestScratch.h"
#include "factory/FactoryCalculation.h"
#include "factory/FactorySetup.h"
#include "factory/TabCorrections.h"
#include "interfaces/QelElementList.h"
#include "interfaces/QelSystemControl.h"
#include "shell/LoginState.h"
#include "shell/SetupInst.h"
#include <QComboBox>
#include <QTabBar>
#include <gtest/gtest.h>
#include <cmath>
#include <map>

namespace {

// Measures the same steel four times on one simulated system and compares the runs: undrifted,
// drifted, drifted with a location chosen, and drifted with that choice withdrawn. Steel turns
// each result into a map by symbol, while CorrectionsTab and Choose work the page as a user would.
// The order matters, because the first two maps are the references for the last two.
const std::string kModes = modes::File(20, {
    modes::kMetals20,
    {5, "Сплавы", "ModeValue 7=1\nModeValue 37=1\n" + modes::kAlloyBeams},
});

// Cr, Fe and Ni of a result: reading and error, percent.
std::map<std::u16string, std::pair<double, double>> Steel(const QelPtr<QelAnalysisResult>& result) {
    std::map<std::u16string, std::pair<double, double>> read;
    QelPtr<QelElementList> elements;
    // A null result skips the call and leaves the map empty, which the size check below also
    // reports.
    EXPECT_TRUE(result && plat::Succeeded(result->GetElementList(elements.Out())));
    for (int i = 0; elements && i < elements->GetRowCount(); ++i) {
        const ElementResultRow& row = elements->GetRows()[i];
        if (std::u16string(row.symbol) == u"Cr" || std::u16string(row.symbol) == u"Fe" || std::u16string(row.symbol) == u"Ni")
            read[row.symbol] = {row.concentration, row.error};
    }
    EXPECT_EQ(read.size(), 3u);
    return read;
}

class PeakLocationEffectTest : public FactoryPageFixture {
protected:
    static void SetUpTestSuite() { UseModes(kModes); }
    void TearDown() override {
        // The drift is not part of the fixture's own state, so it is zeroed here, where a failed
        // ASSERT cannot skip it.
        scratch::SetStandInDetectorDrift(0.0, 0.0);
        FactoryPageFixture::TearDown();
    }

    QWidget* CorrectionsTab() {
        g_LoginLevel = kLevelFactory;
        Show(CFactoryCalculation::kPageIndex);
        auto* page = dynamic_cast<CFactoryCalculation*>(Settings()->Page(CFactoryCalculation::kPageIndex));
        page->OpenMode(5);
        page->TabBar()->setCurrentIndex(2);
        Pump();
        return page->Tab(2);
    }
    static void Choose(QWidget* tab, int id, int entry) {
        auto* box = FindControl<QComboBox>(tab, id);
        ASSERT_TRUE(box->isEnabled()) << id;
        box->setCurrentIndex(entry);
        // setCurrentIndex does not emit activated, which Qt keeps for user choices, so it is
        // emitted by hand.
        emit box->activated(entry);
    }
};

}  // namespace

TEST_F(PeakLocationEffectTest, TheLocationChosenOnTheTabBringsTheDriftedSteelBackAndNoneLeavesItDrifted) {
    QelSystemControl* control = StartSimulatedSystem(u"7");
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(plat::Succeeded(context_.modeManager->SetCurrentMode(5, 0)));
    const auto plain = Steel(RunOneTest(u"SS 316"));

    ASSERT_TRUE(scratch::SetStandInDetectorDrift(0.012, 0.03)) << "the stand-in has no detector drift";
    const auto drifted = Steel(RunOneTest(u"SS 316"));
    double moved = 0.0;
    // Takes the largest relative change: 17.0 falling to 16.3 gives 0.041, enough on its own to
    // pass the 0.03 limit.
    for (const auto& [symbol, reading] : plain) moved = std::max(moved, std::fabs(drifted.at(symbol).first / reading.first - 1.0));
    EXPECT_GT(moved, 0.03) << "the drift moves the steel's readings by several %";

    QWidget* tab = CorrectionsTab();
    Choose(tab, CTabCorrections::kLocationType, 2);  // "Полн.Мульти"
    Choose(tab, CTabCorrections::kPolicy, 2);        // "Нет Cal Check"
    pagelayout::ExpectPageFitsEverySize(*Settings(), QStringLiteral("factory-corrections-peak-location"));
    Show(CFactorySetup::kPageIndex);
    const QelPtr<QelAnalysisResult> located = RunOneTest(u"SS 316");
    ASSERT_TRUE(located);
    EXPECT_EQ(located->GetStatus(), kResultStatusOk);
    // The tolerance is the sum of both errors: 17.00 and 17.15, each with an error of 0.10, differ
    // by 0.15 where 0.20 is allowed.
    for (const auto& [symbol, reading] : Steel(located))
        EXPECT_NEAR(reading.first, plain.at(symbol).first, reading.second + plain.at(symbol).second)
            << plat::ToUtf8(symbol);

    tab = CorrectionsTab();
    // Only the location goes back. The policy stays at entry 2 and the drift stays on, so the
    // drifted run is the reference again.
    Choose(tab, CTabCorrections::kLocationType, 0);  // "Нет"
    Show(CFactorySetup::kPageIndex);
    for (const auto& [symbol, reading] : Steel(RunOneTest(u"SS 316")))
        EXPECT_DOUBLE_EQ(reading.first, drifted.at(symbol).first) << plat::ToUtf8(symbol);
    control->ShutdownSystem();
}
