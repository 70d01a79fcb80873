// "Пересчет" of a stored test calculates with the test's own method, as the live test did: the
// method's factors and its user factors, not the shipped ones.
#include "StandIn.h"
#include "calc/CalculationModule.h"
#include "framework/FactoryClient.h"
#include "interfaces/QelEngine.h"
#include "pages/PageContext.h"
#include "pages/ServiceContext.h"
#include "results/Reprocessing.h"
#include <map>

namespace {

std::map<int, double> Concentrations(int id) { return standin::StoredConcentrations(id); }

std::u16string DisplayName(int id) {
    auto r = standin::NewResult();
    return r && plat::Succeeded(standin::System()->LoadResult(id, r.Get())) ? r->GetDisplayName() : std::u16string();
}

// The stored test re-run; the new result's concentrations.
std::map<int, double> ReRun(const PageContext& context, int stored) {
    std::u16string name = DisplayName(stored);
    EXPECT_TRUE(RecalculateStoredTest(context, name));
    return Concentrations(static_cast<int>(standin::System()->GetMaxRecordId(1, u"AnalysisResults", nullptr)));
}

CCalculationModule* LiveMethod() {
    QelObject* object = nullptr;
    EXPECT_TRUE(plat::Succeeded(QelCreateObjectClient(kQelEngineId, &object)));
    auto engine = QelPtr<QelEngine>::Adopt(static_cast<QelEngine*>(object));
    return engine ? static_cast<CCalculationModule*>(engine->GetCalculationModule()) : nullptr;
}

TEST(ReprocessingMethod, AReRunReadsWhatTheLiveTestReadWithTheMethodsFactorsAndUserFactors) {
    standin::EmptyResults();
    GetModeManager(true)->SetCurrentMode(kModeAlloy, -1);
    const PageContext context = ServiceContext();
    CCalculationModule* method = LiveMethod();
    ASSERT_NE(method, nullptr);
    // The method's chromium factor set low and a user factor on nickel, in the method's file.
    const CalcFactorTable shipped = method->GetPureRateFactors(0);
    CalcFactorTable edited = shipped;
    ASSERT_EQ(edited.count("24Ka"), 1u);
    edited["24Ka"].first *= 0.8;
    ASSERT_TRUE(method->SetPureRateFactors(edited, 0));
    ASSERT_TRUE(method->SetUserFactor({{u"", {{u"28Ka", {1.0, 0.0}}}}, {u"N", {{u"28Ka", {1.1, 0.0}}}}}, u"N", -1));
    ASSERT_TRUE(method->SaveFile());

    const int stored = standin::RunSimulatedTest(u"SS 316");
    ASSERT_GT(stored, 0);
    const std::map<int, double> live = Concentrations(stored);
    ASSERT_GT(live.count(24), 0u);
    // The same spectrum through the same method: the same numbers.
    const std::map<int, double> again = ReRun(context, stored);
    ASSERT_EQ(again.size(), live.size());
    for (const auto& [z, level] : live) {
        ASSERT_EQ(again.count(z), 1u) << z;
        EXPECT_NEAR(again.at(z), level, 1e-9 * std::max(1.0, std::fabs(level))) << z;
    }
    // Each setting back in turn: the re-run of the same test follows the method. The user
    // factor corrects the reported nickel alone.
    ASSERT_TRUE(method->SetUserFactor({}, u"", -1));
    ASSERT_TRUE(method->SaveFile());
    const std::map<int, double> withoutUserFactor = ReRun(context, stored);
    EXPECT_NEAR(withoutUserFactor.at(28), live.at(28) / 1.1, 1e-9 * live.at(28));
    EXPECT_NEAR(withoutUserFactor.at(24), live.at(24), 1e-9 * live.at(24));
    ASSERT_TRUE(method->SetPureRateFactors(shipped, 0));
    ASSERT_TRUE(method->SaveFile());
    EXPECT_LT(ReRun(context, stored).at(24), 0.9 * live.at(24)) << "chromium reads lower with its factor back";
}

}  // namespace
