// What a factory calibration leaves behind acts at once: SS 316 read with mis-set factors, the
// pure steps measured and the mode recovered, then read again without a mode change; the
// recovery keeps the user's factor sets and region rules; the page keeps the mode's active
// method (the fixture's mode 5 has two, the second active).
#include "FactoryCalibrateFixture.h"
#include "pages/PageText.h"
#include <map>
#include <set>

namespace {

namespace fs = std::filesystem;
using plat::gui::FindControl;


class FactoryCalibrationEffectTest : public FactoryCalibrateFixture {
protected:
    static void SetUpTestSuite() { UseModes(kFactoryCalibrateModes); }

    // The method file of mode 5 as a page that keeps its own copy writes it.
    void EditMethod(const std::function<void(CCalculationModule&)>& edit) {
        CCalculationModule calc;
        calc.SetSettingsFile(SettingsFileOf(5));
        ASSERT_TRUE(calc.LoadMode(Mode(5).Get(), true, false, true));
        edit(calc);
        ASSERT_TRUE(calc.SaveFile());
    }
    static std::map<std::u16string, double> Concentrations(QelAnalysisResult* result) {
        std::map<std::u16string, double> out;
        QelPtr<QelElementList> elements;
        if (!result || plat::Failed(result->GetElementList(elements.Out()))) return out;
        for (int i = 0; i < elements->GetRowCount(); ++i)
            out[elements->GetRows()[i].symbol] = elements->GetRows()[i].concentration;
        return out;
    }
    std::map<std::u16string, double> MeasureSS316() {
        Simulate(u"Sample", u"SS 316");
        const auto result = RunOneTest(u"SS 316");
        EXPECT_TRUE(result) << "the test did not run";
        return Concentrations(result.Get());
    }
    int CurrentMethod() const {
        QelPtr<QelMode> mode;
        if (context_.modeManager->GetCurrentMode(mode.Out()) != plat::S_OK || !mode) return -1;
        return mode->GetModeId() == 5 ? mode->GetMethodHandle() : -1;
    }
};

TEST_F(FactoryCalibrationEffectTest, MisSetFactorsThenPureStepsAndRecoveryReadSS316WithoutAModeChange) {
    ASSERT_NE(Open(), nullptr);
    ASSERT_EQ(CurrentMethod(), 2);
    // Beam 1's pure rate factors mis-set: Fe 10 % low, Ni 10 % high.
    EditMethod([](CCalculationModule& calc) {
        CalcFactorTable table = calc.GetPureRateFactors(0);
        ASSERT_TRUE(table.count("26Ka") && table.count("28Ka"));
        table["26Ka"].first *= 0.9;
        table["28Ka"].first *= 1.1;
        ASSERT_TRUE(calc.SetPureRateFactors(table, 0));
    });
    // The write reaches the next test: Fe reads high, Ni low.
    std::map<std::u16string, double> read = MeasureSS316();
    ASSERT_TRUE(read.count(u"Fe") && read.count(u"Ni"));
    EXPECT_GT(read[u"Fe"], 65.85 * 1.03);
    EXPECT_LT(read[u"Ni"], 12.0 * 0.95);

    // The pure standards under the window from here on.
    Simulate(u"Sample", u"");
    ASSERT_TRUE(Standardize());
    ASSERT_GT(List(Page::kRemaining)->count(), 0);
    MeasureAllPureSteps(false);
    ASSERT_GT(List(Page::kDone)->count(), 0);
    // Each shot keeps its beam's filter (Cu on beam 1, Al on beam 2, by the wheel's numbers) and
    // its repeat: the shots of a step are numbered 1 up.
    const CCalibrationShotLibrary& shots = *Module()->GetCalibrationShotLibrary();
    ASSERT_GT(shots.GetNumberOfCalibrationShots(), 0);
    std::map<std::pair<std::u16string, bool>, std::set<int>> repeats;
    for (int i = 0; i < shots.GetNumberOfCalibrationShots(); ++i) {
        const CCalibrationShot& shot = *shots.GetCalibrationShot(i);
        const bool beam1 = shot.m_condition.m_kV > 30.0f;
        EXPECT_EQ(shot.m_condition.m_filter, beam1 ? 3 : 2) << plat::ToUtf8(shot.m_name);
        repeats[{shot.m_name, beam1}].insert(shot.m_analysisNumber);
    }
    for (const auto& [step, numbers] : repeats) {
        EXPECT_EQ(*numbers.begin(), 1) << plat::ToUtf8(step.first);
        EXPECT_EQ(*numbers.rbegin(), static_cast<int>(numbers.size())) << plat::ToUtf8(step.first);
    }
    Click(Page::kRecovery);
    EXPECT_EQ(Text(Page::kCalcStatus), Q(context_.String(Page::kRecoveredString)));
    EXPECT_EQ(CurrentMethod(), 2) << "no mode or method change in between";

    read = MeasureSS316();
    for (const auto& [symbol, certified] : {std::pair{u"Fe", 65.85}, std::pair{u"Cr", 17.0}, std::pair{u"Ni", 12.0}}) {
        ASSERT_TRUE(read.count(symbol)) << plat::ToUtf8(symbol);
        EXPECT_NEAR(read[symbol], certified, 0.02 * certified) << plat::ToUtf8(symbol);
    }
}

TEST_F(FactoryCalibrationEffectTest, RecoveryKeepsTheUserFactorSetsAndRegionRules) {
    const CalcUserFactorSets sets{{u"", {{u"24Ka", {1.0, 0.0}}}}, {u"NewFactor1", {{u"24Ka", {1.1, 0.0}}}}};
    EditMethod([&sets](CCalculationModule& calc) {
        ASSERT_TRUE(calc.SetUserFactor(sets, u"NewFactor1", -1));
        ASSERT_TRUE(calc.SetUserFactor(sets, u"", 1));
        ASSERT_TRUE(calc.SetRegionEliminationRuleVector({4}, 0));
        ASSERT_TRUE(calc.SetRegionEliminationRuleVector({2, 5}, 1));
    });
    ASSERT_NE(Open(), nullptr);
    Click(Page::kRecovery);
    EXPECT_EQ(Text(Page::kCalcStatus), Q(context_.String(Page::kRecoveredString)));
    EXPECT_TRUE(Boxes().empty()) << plat::ToUtf8(LastBox());

    CCalculationModule stored;
    stored.SetSettingsFile(SettingsFileOf(5));
    ASSERT_TRUE(stored.LoadMode(Mode(5).Get(), true, false, true));
    std::u16string current;
    EXPECT_EQ(stored.GetUserFactor(current, -1), sets);
    EXPECT_EQ(current, u"NewFactor1");
    EXPECT_EQ(stored.GetUserFactor(current, 1), sets);
    EXPECT_EQ(current, u"");
    EXPECT_EQ(stored.GetRegionEliminationRuleVector(0), std::vector<int>{4});
    EXPECT_EQ(stored.GetRegionEliminationRuleVector(1), (std::vector<int>{2, 5}));
    // The engine's module reads the recovered file, sets and rules included.
    auto* live = static_cast<CCalculationModule*>(Engine()->GetCalculationModule());
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(live->GetUserFactor(current, -1), sets);
    EXPECT_EQ(live->GetRegionEliminationRuleVector(0), std::vector<int>{4});
}

TEST_F(FactoryCalibrationEffectTest, TheEnginesModuleRereadsOnlyWritesByAnotherModule) {
    ASSERT_NE(Open(), nullptr);
    auto* live = static_cast<CCalculationModule*>(Engine()->GetCalculationModule());
    ASSERT_NE(live, nullptr);
    // The live module's own save does not reload it: what a page holds of it stays.
    live->SetSmartBeamRegions({"26Ka"});
    ASSERT_TRUE(live->SaveFile());
    live->SetSmartBeamRegions({"29Ka"});
    ASSERT_EQ(Engine()->GetCalculationModule(), live);
    EXPECT_EQ(live->GetSmartBeamRegions(), CalcRegionSet{"29Ka"});
    // Another module's write is read at the next use.
    EditMethod([](CCalculationModule& calc) { calc.SetSmartBeamRegions({"24Ka"}); });
    ASSERT_EQ(Engine()->GetCalculationModule(), live);
    EXPECT_EQ(live->GetSmartBeamRegions(), CalcRegionSet{"24Ka"});
    // So is the file's removal: the method's defaults again (the shipped alloy configuration).
    fs::remove(SettingsFileOf(5));
    Engine()->GetCalculationModule();
    EXPECT_EQ(live->GetSmartBeamRegions(), CCalculationModule::ShippedSmartBeamRegionsOf(5));
}

TEST_F(FactoryCalibrationEffectTest, ThePageMakesItsModeCurrentWithTheActiveMethod) {
    ASSERT_EQ(CurrentMethod(), -1) << "mode 20 is current first";
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(CurrentMethod(), 2);
    QelPtr<QelMode> mode = Mode(5);
    ASSERT_TRUE(mode);
    EXPECT_EQ(mode->GetMethodHandle(), 2) << "the mode's active method is kept";
}

}  // namespace
