// What the factory pages set, through the method file they write, measured on the simulated
// instrument: a factory calibration (the pure and factor-set steps measured through the engine,
// the factor calculation over a mis-set factor table, then tests of the standards with other
// noise seeds against their certified values) and the Sherman routine's tube.
#include "MethodMeasurementFixture.h"
#include "calc/ElementLines.h"
#include "simulator/ReferenceSampleSet.h"
#include <cmath>
#include <fstream>
#include <functional>
#include <map>

namespace {

class FactorySettingsTest : public MethodMeasurementTest {};

// The largest relative deviation from the certified values of the sample's elements of at least
// 1 %, and that of each such element.
double WorstDeviation(const std::string& sample, const std::map<int, double>& read, std::string& detail) {
    const sim::ReferenceSample* reference = sim::ReferenceSampleSet::Shipped().Find(sample);
    double worst = 0.0;
    for (const sim::ElementFraction& e : reference->elements) {
        if (e.massFraction < 0.01) continue;
        const auto it = read.find(e.z);
        const double deviation = it == read.end() ? 1.0 : std::fabs(it->second / (e.massFraction * 100.0) - 1.0);
        detail += " " + CElementLines::Symbol(e.z) + plat::FormatA(" %.2f%%", deviation * 100.0);
        worst = std::max(worst, deviation);
    }
    return worst;
}

}  // namespace

TEST_F(FactorySettingsTest, TheFactorSetStageBringsTheStandardsToTheirCertifiedValuesOverAMisSetTable) {
    // A factor table set wrong on every region, through the method file the factor page writes.
    CCalculationModule* live = Live();
    ASSERT_NE(live, nullptr);

    for (int b = 0; b < live->GetNumberOfExposure(); ++b) {
        CalcFactorTable table = live->GetPureRateFactors(b);
        ASSERT_FALSE(table.empty());
        int i = 0;
        for (auto& [id, factor] : table) factor.first *= ++i % 2 ? 1.25 : 0.8;
        ASSERT_TRUE(live->SetPureRateFactors(table, b));
    }
    ASSERT_TRUE(live->SaveFile());

    CCalibrationProcedureLibrary* procedures = Calibration()->GetCalibrationProcedureLibrary();
    CPureProcedure* pure = procedures->GetPureProcedure(u"5-Pure");
    CFactorSetProcedure* standards = procedures->GetFactorSetProcedure(u"5-Factors");
    ASSERT_TRUE(pure && standards);
    // Standards and tests long enough that counting noise stays well inside 2 % of an element
    // of 1 % (the simulation takes no time for them).
    constexpr int kLongMs = 300000;
    for (CCalibrationProcedure* procedure : {static_cast<CCalibrationProcedure*>(pure), static_cast<CCalibrationProcedure*>(standards)})
        for (int i = 0; i < procedure->GetNumberOfSteps(); ++i) procedure->GetStep(i)->m_acquisitionTimeMs = kLongMs;
    for (int b = 1; b <= mode_->GetBeamCount(); ++b) {
        int minMs = 0, maxMs = 0, type = 0;
        ASSERT_EQ(mode_->GetBeamTimes(b, &minMs, &maxMs, &type), plat::S_OK);
        ASSERT_EQ(mode_->SetBeamTimes(b, kLongMs, kLongMs, type), plat::S_OK);
    }
    MeasureSteps(*pure);
    MeasureSteps(*standards);

    const std::vector<std::string> samples = {"SS 316", "Brass C360", "Inconel 625"};
    auto calibrate = [&](bool factorSet) {
        CCalculationModule calc;
        calc.SetSettingsFile(methodFile_);
        EXPECT_TRUE(calc.LoadMode(mode_.Get(), true, false, true));
        standards->SetPureStepShots(CFactorSetProcedure::PureStepShotsOf(StepsOf(*pure)));
        standards->SetFactorSetStepShots(CFactorSetProcedure::PureStepShotsOf(StepsOf(*standards)));
        EXPECT_TRUE(standards->CalcFactors(&calc, plat::FromUtf8(methodFile_.string()), kModeAlloy, true, 5, factorSet,
                                           true, false))
            << plat::ToUtf8(standards->GetCalcFactorsError());
        double worst = 0.0;
        for (std::size_t s = 0; s < samples.size(); ++s) {
            std::string detail;
            const double deviation = WorstDeviation(samples[s], Measure(samples[s], 501 + static_cast<int>(s)), detail);
            if (factorSet) {
                EXPECT_LT(deviation, 0.02) << samples[s] << detail;
            }
            worst = std::max(worst, deviation);
        }
        return worst;
    };
    const double pureOnly = calibrate(false);
    const double withFactorSet = calibrate(true);
    EXPECT_LT(withFactorSet, 0.5 * pureOnly) << "the factor-set stage improves on the pure stage alone";
    // The rounds' table lies beside the method file.
    EXPECT_TRUE(std::filesystem::is_regular_file(CFactorSetProcedure::DebugTableFileOf(methodFile_)));
}

TEST_F(FactorySettingsTest, TheShermanAnodeAndTubeFileReachTheCalculationAndBack) {
    const std::filesystem::path tubes = context_->SettingsFolder() / "FP" / "Sherman";
    ASSERT_TRUE(std::filesystem::is_regular_file(tubes / "Rh-Tube.ts")) << "the simulated tube is listed";
    CCalculationModule* live = Live();
    CCalcRCSherman* routine = live->GetBeamConfig()[0].GetShermanRoutine();
    ASSERT_NE(routine, nullptr);
    EXPECT_EQ(routine->GetCoherentZ(), 45) << "the anode of the simulated tube";
    std::ofstream(tubes / "Thick.ts") << "# A thicker window\nWindowBeUm=800\nTakeOffDeg=20\n";
    const std::map<int, double> shipped = Measure("SS 316", 7);
    ASSERT_GT(shipped.count(24), 0u);
    struct Case {
        const char* name;
        int anode;
        std::string tubeFile;
    };
    for (const Case& c : {Case{"silver anode", 47, ""}, Case{"thick window", 45, "Thick"}, Case{"shipped file", 45, "Rh-Tube"}}) {
        SCOPED_TRACE(c.name);
        routine->SetCoherentZ(c.anode);
        routine->SetGenericTubeConditionFileName(c.tubeFile);
        ASSERT_TRUE(live->SaveFile());
        const std::map<int, double> changed = Measure("SS 316", 7);
        ASSERT_GT(changed.count(24), 0u);
        // The same spectrum (same seed): only the tube the FP model takes differs.
        const double shift = std::fabs(changed.at(24) / shipped.at(24) - 1.0);
        if (c.tubeFile == "Rh-Tube") {
            EXPECT_LT(shift, 1e-9) << "the shipped file is the instrument's own tube";
        } else {
            // Against a reading that is otherwise exact to 1e-9: the model took the other tube.
            EXPECT_GT(shift, 3e-4) << changed.at(24) << " vs " << shipped.at(24);
        }
        routine->SetCoherentZ(45);
        routine->SetGenericTubeConditionFileName("");
        ASSERT_TRUE(live->SaveFile());
        EXPECT_NEAR(Measure("SS 316", 7).at(24), shipped.at(24), 1e-9 * shipped.at(24)) << "back";
    }
    // A tube file that is not there, or a name that leaves the folder, gives no numbers.
    for (const char* name : {"Missing", "../Sherman/Rh-Tube"}) {
        routine->SetGenericTubeConditionFileName(name);
        ASSERT_TRUE(live->SaveFile());
        EXPECT_TRUE(Measure("SS 316", 7).empty()) << name;
    }
}

TEST_F(FactorySettingsTest, ThePureTablesDilutionRelativeOffsetAndBaseTablesCorrectTheirElementAndBack) {
    CCalculationModule* live = Live();
    const CalcFactorTable shipped = live->GetPureRateFactors(0);
    ASSERT_EQ(shipped.count("24Ka"), 1u);
    const double cr = shipped.at("24Ka").first;
    const double plain = Measure("SS 316", 9).at(24);
    struct Case {
        const char* name;
        std::function<void()> set;
        double low, high;  // Cr over its plain reading
    };
    const Case cases[] = {
        // The factor holds for pure Cr and is 10 % larger diluted to nothing: at 17 % Cr about 8 %.
        {"dilution", [&] { live->SetPureRateFactors({{"24Ka", {cr, 0.1}}}, 0); }, 0.90, 0.95},
        {"relative offset", [&] { live->SetRelativeRateOffsets({{"24Ka", {0.05, 0.0}}}, 0); }, 1.03, 1.06},
        // The steel's base is iron: its own table holds; a nickel base table is not the steel's.
        {"iron base table", [&] { live->SetPureRateFactors({{"24Ka", {1.1 * cr, 0.0}}}, 0, "Fe"); }, 0.90, 0.94},
        {"nickel base table", [&] { live->SetPureRateFactors({{"24Ka", {1.1 * cr, 0.0}}}, 0, "Ni"); }, 1.0, 1.0},
        // The percent limit of the Sherman cut-offs caps what is reported.
        {"percent limit", [&] { live->SetShermanCutoffs({{"24Ka", {0.0, 10.0}}}, 0); }, 10.0 / plain, 10.0 / plain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CalcFactorTable table = shipped;
        c.set();
        if (live->GetPureRateFactors(0).size() == 1) {
            // A case that set the base-less table keeps every other region's factor.
            table["24Ka"] = live->GetPureRateFactors(0).at("24Ka");
            ASSERT_TRUE(live->SetPureRateFactors(table, 0));
        }
        ASSERT_TRUE(live->SaveFile());
        const double ratio = Measure("SS 316", 9).at(24) / plain;
        EXPECT_GE(ratio, c.low - 1e-9);
        EXPECT_LE(ratio, c.high + 1e-9);
        ASSERT_TRUE(live->SetPureRateFactors(shipped, 0));
        ASSERT_TRUE(live->SetRelativeRateOffsets({}, 0));
        ASSERT_TRUE(live->SetShermanCutoffs({}, 0));
        for (const char* base : {"Fe", "Ni"}) ASSERT_TRUE(live->SetPureRateFactors({}, 0, base));
        ASSERT_TRUE(live->SaveFile());
        EXPECT_NEAR(Measure("SS 316", 9).at(24), plain, 1e-9 * plain) << "back";
    }
}

TEST_F(FactorySettingsTest, AnElementBelowItsNSigmaCutIsReportedAsNotDetectedUntilTheCutGoes) {
    CCalculationModule* live = Live();
    Measure("SS 316", 9);
    ASSERT_FALSE(results_.belowLimit.at(42)) << "the steel's 2.5 % molybdenum is detected";
    ASSERT_TRUE(live->SetShermanCutoffs({{"42Ka", {1.0e4, 0.0}}}, 0));
    ASSERT_TRUE(live->SaveFile());
    const double cut = Measure("SS 316", 9).at(42);
    EXPECT_TRUE(results_.belowLimit.at(42));
    ASSERT_TRUE(live->SetShermanCutoffs({}, 0));
    ASSERT_TRUE(live->SaveFile());
    EXPECT_EQ(Measure("SS 316", 9).at(42), cut) << "the reading itself stays";
    EXPECT_FALSE(results_.belowLimit.at(42));
}

TEST_F(FactorySettingsTest, AnOverlapCorrectionTakesTheOverlappingElementsShareOffAndGoesBack) {
    CCalculationModule* live = Live();
    const std::map<int, double> plain = Measure("SS 316", 9);
    struct Case {
        const char* name;
        std::pair<double, double> factorAndLimit;
        double expectedCr;  // percent
    };
    const Case cases[] = {
        {"1 % of iron", {0.01, 0.0}, plain.at(24) - 0.01 * plain.at(26)},
        {"limited to 0.3 %", {0.01, 0.3}, plain.at(24) - 0.3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(live->SetOverlapCorrectionFactors({{"24Ka26Ka", c.factorAndLimit}}, 0));
        ASSERT_TRUE(live->SaveFile());
        const std::map<int, double> read = Measure("SS 316", 9);
        EXPECT_NEAR(read.at(24), c.expectedCr, 1e-9 * plain.at(24));
        EXPECT_NEAR(read.at(26), plain.at(26), 1e-9 * plain.at(26)) << "the overlapping iron stays";
        ASSERT_TRUE(live->SetOverlapCorrectionFactors({}, 0));
        ASSERT_TRUE(live->SaveFile());
        EXPECT_NEAR(Measure("SS 316", 9).at(24), plain.at(24), 1e-9 * plain.at(24)) << "back";
    }
}
