// "Пересчет" of a stored test takes the mode's own corrections (the corrections tab's values) as
// the live test took them: the rational function and the FP deconvolution switch.
#include "StandIn.h"
#include "framework/FactoryClient.h"
#include "pages/PageContext.h"
#include "pages/ServiceContext.h"
#include "pages/SettingWrappers.h"
#include "results/Reprocessing.h"
#include <map>

namespace {

std::map<int, double> Concentrations(int id) { return standin::StoredConcentrations(id); }

// The stored test re-run; the new result's concentrations.
std::map<int, double> ReRun(const PageContext& context, int stored) {
    auto r = standin::NewResult();
    std::u16string name =
        r && plat::Succeeded(standin::System()->LoadResult(stored, r.Get())) ? r->GetDisplayName() : std::u16string();
    EXPECT_TRUE(RecalculateStoredTest(context, name));
    return Concentrations(static_cast<int>(standin::System()->GetMaxRecordId(1, u"AnalysisResults", nullptr)));
}

TEST(ReprocessingCorrections, AReRunTakesTheModesRationalFunctionAndDeconvolutionSwitch) {
    standin::EmptyResults();
    GetModeManager(true)->SetCurrentMode(kModeAlloy, -1);
    QelPtr<QelMode> mode;
    ASSERT_EQ(GetModeManager(true)->GetCurrentMode(mode.Out()), plat::S_OK);
    const PageContext context = ServiceContext();
    const int plain = standin::RunSimulatedTest(u"SS 316");
    ASSERT_GT(plain, 0);
    SetIndexedValueInt(mode.Get(), 18, 2);
    SetIndexedValueInt(mode.Get(), 24, 0);
    const int corrected = standin::RunSimulatedTest(u"SS 316");
    ASSERT_GT(corrected, 0);
    const std::map<int, double> live = Concentrations(corrected);
    const std::map<int, double> again = ReRun(context, corrected);
    ASSERT_EQ(again.size(), live.size());
    for (const auto& [z, level] : live) EXPECT_NEAR(again.at(z), level, 1e-9 * std::max(1.0, std::fabs(level))) << z;
    // Back to the shipped values: the first test re-run reads what it read.
    SetIndexedValueInt(mode.Get(), 18, 0);
    SetIndexedValueInt(mode.Get(), 24, 1);
    const std::map<int, double> first = Concentrations(plain);
    const std::map<int, double> firstAgain = ReRun(context, plain);
    for (const auto& [z, level] : first) EXPECT_NEAR(firstAgain.at(z), level, 1e-9 * std::max(1.0, std::fabs(level))) << z;
    EXPECT_NE(ReRun(context, corrected), live) << "the re-run follows the mode's values";
}

}  // namespace
