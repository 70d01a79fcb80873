// The factor-set stage of the factory factor calculation: the factors the pure steps leave free
// fitted to the standards in rounds, its flags (skip, every round, the rounds' table) and its
// refusals. The beams are calculated by a linear stand-in of the measuring system: a region's
// reading is its certified value times its true factor over the method's factor.
#include "CalcTestFolder.h"
#include "FactorSetTestSteps.h"
#include "calc/CalculationModule.h"
#include "calc/CalculationStatus.h"
#include "calc/FactorSetProcedure.h"
#include "platform/Text.h"
#include <gtest/gtest.h>
#include <fstream>
#include <sstream>

namespace {

using calctest::Shot;
using calctest::Step;

const std::vector<CalcBeamSetup> kBeam = {{40, "Cu", 50}};
// Fe has a pure step; Ni has none, and its factor is set twice its true value.
constexpr double kTrueNi = 1.0e4;

struct Stage : ::testing::Test {
    CCalculationModule calc;
    CFactorSetProcedure procedure;
    std::vector<std::u16string> iterations, standards;
    std::u16string lastError;
    std::filesystem::path file;

    void SetUp() override {
        file = calctest::Folder(::testing::UnitTest::GetInstance()->current_test_info()->name()) / "Mode5-0.ini";
        ASSERT_TRUE(calc.LoadActiveMethod(kBeam));
        ASSERT_TRUE(calc.SetPureRateFactors({{"26Ka", {1.0, 0.0}}, {"28Ka", {2.0 * kTrueNi, 0.0}}}, 0));
        // The stand-in reads the standard's certified values as the method's factors make them.
        CCalculationModule::SetTestQuantifier([](const CCalculationModule& method,
                                                 const std::vector<CCalculationModule::MeasuredBeam>& beams,
                                                 std::vector<ElementConcentration>& out, std::vector<std::size_t>& beamOf,
                                                 std::string&) {
            const CalcFactorTable table = method.GetPureRateFactors(beams.front().beam);
            out = {{26, "Fe", 0.7, 0, 0, false}, {28, "Ni", 0.3 * kTrueNi / table.at("28Ka").first, 0, 0, false}};
            beamOf.assign(out.size(), 0);
            return true;
        });
        procedure.m_statusSink = [this](const CalculationStatusEvent& event) {
            if (const CalcFactorsStatus* status = event.GetEventPropertyObject(CalculationStatusEvent::kCalcFactorsStatus)) {
                iterations.push_back(status->GetIterationText());
                standards.push_back(status->GetStandardText());
                if (!status->GetErrorText().empty()) lastError = status->GetErrorText();
            }
        };
        procedure.SetPureStepShots({Step(u"Fe", 26, {Shot(26, 1)})});
        procedure.SetFactorSetStepShots({Step(u"SS", 0, {Shot(26, 2)}, {{26, 0.7}, {28, 0.3}})});
    }
    void TearDown() override { CCalculationModule::SetTestQuantifier(nullptr); }

    bool Run(bool factorSet, bool debug, bool everyRound) {
        return procedure.CalcFactors(&calc, plat::FromUtf8(file.string()), 5, true, 4, factorSet, debug, everyRound);
    }
    double StoredNi() {
        CCalculationModule stored;
        stored.LoadActiveMethod(kBeam);
        stored.SetSettingsFile(file);
        EXPECT_TRUE(stored.LoadFile());
        return stored.GetPureRateFactors(0).at("28Ka").first;
    }
};

TEST_F(Stage, TheFreeFactorIsFittedInRoundsUntilSettledOrInEveryRoundWhenAsked) {
    struct Case {
        bool everyRound;
        std::vector<std::u16string> rounds;
    };
    // The first round fits the factor, the second sees no change and ends the rounds.
    for (const Case& c : {Case{false, {u"1/1", u"1/4", u"2/4"}}, Case{true, {u"1/1", u"1/4", u"2/4", u"3/4", u"4/4"}}}) {
        SCOPED_TRACE(c.everyRound);
        iterations.clear();
        ASSERT_TRUE(calc.SetPureRateFactors({{"26Ka", {1.0, 0.0}}, {"28Ka", {2.0 * kTrueNi, 0.0}}}, 0));
        ASSERT_TRUE(Run(true, false, c.everyRound)) << plat::ToUtf8(procedure.GetCalcFactorsError());
        EXPECT_EQ(iterations, c.rounds);
        EXPECT_NEAR(StoredNi(), kTrueNi, 1e-9 * kTrueNi);
        EXPECT_NE(calc.GetPureRateFactors(0).at("26Ka").first, 1.0) << "Fe comes from its pure step";
        EXPECT_EQ(calc.GetFactorSetStatus(0), CCalculationModule::kFactorSetCalculated);
    }
    EXPECT_EQ(standards.back(), u"SS");
}

TEST_F(Stage, SkippingTheStageLeavesTheFreeFactorAndOnlyTheDebugFlagWritesTheRoundsTable) {
    ASSERT_TRUE(Run(false, false, false));
    EXPECT_DOUBLE_EQ(StoredNi(), 2.0 * kTrueNi);
    EXPECT_EQ(iterations, std::vector<std::u16string>{u"1/1"}) << "the pure stage only";
    EXPECT_FALSE(std::filesystem::exists(CFactorSetProcedure::DebugTableFileOf(file)));

    ASSERT_TRUE(Run(true, true, false));
    std::ifstream in(CFactorSetProcedure::DebugTableFileOf(file));
    std::stringstream text;
    text << in.rdbuf();
    // A row per round, standard and certified element: Ni read at half its certified 30 %, then right.
    EXPECT_NE(text.str().find("1;1;SS;Ni;30.0000;15.0000;28Ka;20000;0;1"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("2;1;SS;Ni;30.0000;30.0000;28Ka;10000;0;1"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find(";Fe;70.0000;70.0000;26Ka;"), std::string::npos) << text.str();
}

TEST_F(Stage, AStandardWithoutShotOrCertifiedValuesFailsAndWritesNothing) {
    struct Case {
        const char* name;
        CalcPureStepShots standard;
        std::u16string error;
    };
    const Case cases[] = {
        {"unmeasured", Step(u"SS", 0, {}, {{28, 0.3}}), u"No shot of the standard SS on beam 1"},
        {"no assays", Step(u"SS", 0, {Shot(26, 3)}), u"No certified composition of the standard SS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        procedure.SetFactorSetStepShots({c.standard});
        EXPECT_FALSE(Run(true, true, false));
        EXPECT_EQ(procedure.GetCalcFactorsError(), c.error);
        EXPECT_EQ(lastError, c.error);
        EXPECT_FALSE(std::filesystem::exists(file));
        EXPECT_FALSE(std::filesystem::exists(CFactorSetProcedure::DebugTableFileOf(file)));
        // Skipping the stage does not need the standards.
        EXPECT_TRUE(Run(false, false, false));
        std::filesystem::remove(file);
    }
    // Without the measuring system's calculation the standards cannot be read.
    CCalculationModule::SetTestQuantifier(nullptr);
    procedure.SetFactorSetStepShots({Step(u"SS", 0, {Shot(26, 4)}, {{28, 0.3}})});
    EXPECT_FALSE(Run(true, false, false));
    EXPECT_NE(procedure.GetCalcFactorsError().find(u"could not be calculated"), std::u16string::npos);
}

}  // namespace
