// What the factor-set stage fits by the calibration page's choices: the factor-set selection,
// per-base tables in mode 15, and the debug output in the data folder. The beam is calculated by
// a linear stand-in of the measuring system: a region's reading is its certified value times its
// true factor in the standard's base over the factor the method gives that base.
#include "CalcTestFolder.h"
#include "FactorSetTestSteps.h"
#include "calc/CalculationModule.h"
#include "calc/FactorSetProcedure.h"
#include "platform/Text.h"
#include <gtest/gtest.h>
#include <fstream>
#include <map>
#include <sstream>

namespace {

using calctest::Shot;
using calctest::Step;

const std::vector<CalcBeamSetup> kBeam = {{40, "Cu", 50}};
constexpr double kTrueNi = 1.0e4;   // in an iron base; 20 % more in a nickel base
constexpr double kTrueCu = 5.0e3;
constexpr double kPurePlus = 1.1;   // the true iron factor over the pure step's rate
// The stand-in tells the standards by their live time.
constexpr double kSteelSeconds = 100, kNickelSeconds = 200;
const std::vector<std::pair<int, double>> kSteel = {{26, 0.7}, {28, 0.2995}, {29, 0.0005}};
const std::vector<std::pair<int, double>> kNickel = {{28, 0.7}, {26, 0.3}};

double PureFe() {
    static const double rate = CFactorSetProcedure::PureRateOf(Step(u"Fe", 26, {Shot(26, 1)}), {26});
    return rate;
}

struct Choice : ::testing::Test {
    CCalculationModule calc;
    CFactorSetProcedure procedure;
    std::filesystem::path folder, file;

    void SetUp() override {
        folder = calctest::Folder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        file = folder / "Mode5-0.ini";
        ASSERT_TRUE(calc.LoadActiveMethod(kBeam));
        ASSERT_TRUE(calc.SetPureRateFactors({{"26Ka", {1.0, 0.0}}, {"28Ka", {2.0 * kTrueNi, 0.0}}, {"29Ka", {2.0 * kTrueCu, 0.0}}}, 0));
        CCalculationModule::SetTestQuantifier([](const CCalculationModule& method,
                                                 const std::vector<CCalculationModule::MeasuredBeam>& beams,
                                                 std::vector<ElementConcentration>& out, std::vector<std::size_t>& beamOf,
                                                 std::string&) {
            const bool nickel = beams.front().spectrum.liveTimeSeconds > kSteelSeconds;
            const std::string base = nickel ? "Ni" : "Fe";
            const CalcFactorTable plain = method.GetPureRateFactors(beams.front().beam);
            const CalcFactorTable own = method.GetPureRateFactors(beams.front().beam, base);
            const std::map<std::string, double> truth = {
                {"26Ka", kPurePlus * PureFe()}, {"28Ka", nickel ? 1.2 * kTrueNi : kTrueNi}, {"29Ka", kTrueCu}};
            out.clear();
            for (const auto& [z, certified] : nickel ? kNickel : kSteel) {
                const std::string id = z == 26 ? "26Ka" : z == 28 ? "28Ka" : "29Ka";
                const auto it = own.find(id);
                const double factor = it != own.end() && it->second.first > 0.0 ? it->second.first : plain.at(id).first;
                out.push_back({z, CElementLines::Symbol(z), certified * truth.at(id) / factor, 0, 0, false});
            }
            beamOf.assign(out.size(), 0);
            return true;
        });
        procedure.SetPureStepShots({Step(u"Fe", 26, {Shot(26, 1)})});
        procedure.SetFactorSetStepShots(Standards());
    }
    static std::vector<CalcPureStepShots> Standards() {
        return {Step(u"SS", 0, {Shot(26, 2, kSteelSeconds)}, kSteel), Step(u"Inconel", 0, {Shot(28, 3, kNickelSeconds)}, kNickel)};
    }
    void TearDown() override { CCalculationModule::SetTestQuantifier(nullptr); }

    bool Run(int mode) {
        return procedure.CalcFactors(&calc, plat::FromUtf8(file.string()), mode, mode != kModeAlloyPlus, 4, true, false,
                                     false);
    }
    // The factor of a region as the method file keeps it (0 when the table lacks it).
    double Stored(const std::string& id, const std::string& base = {}) {
        CCalculationModule stored;
        stored.LoadActiveMethod(kBeam);
        stored.SetSettingsFile(file);
        EXPECT_TRUE(stored.LoadFile());
        const CalcFactorTable table = stored.GetPureRateFactors(0, base);
        return table.count(id) ? table.at(id).first : 0.0;
    }
};

// The weighted mean of the two standards' true nickel factors (weights: certified squared).
const double kSharedNi = (0.2995 * 0.2995 * kTrueNi + 0.7 * 0.7 * 1.2 * kTrueNi) / (0.2995 * 0.2995 + 0.7 * 0.7);

TEST_F(Choice, TheSelectionChoosesWhichFactorsTheStandardsFit) {
    struct Case {
        const char* name;
        int selection;
        double fe, ni, cu;
    };
    const Case cases[] = {
        {"default: the factors the pure steps left free", CFactorSetProcedure::kSelectionDefault, PureFe(), kSharedNi,
         2.0 * kTrueCu},
        {"original: none", CFactorSetProcedure::kSelectionOriginal, PureFe(), 2.0 * kTrueNi, 2.0 * kTrueCu},
        {"based on the factors: the pure step's too", CFactorSetProcedure::kSelectionFactors, kPurePlus * PureFe(),
         kSharedNi, 2.0 * kTrueCu},
        {"total composition: traces too", CFactorSetProcedure::kSelectionComposition, kPurePlus * PureFe(), kSharedNi,
         kTrueCu},
        {"an unknown selection is the default", 9, PureFe(), kSharedNi, 2.0 * kTrueCu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(calc.SetPureRateFactors({{"26Ka", {1.0, 0.0}}, {"28Ka", {2.0 * kTrueNi, 0.0}}, {"29Ka", {2.0 * kTrueCu, 0.0}}}, 0));
        procedure.m_factorSetSelection = c.selection;
        ASSERT_TRUE(Run(kModeAlloy)) << plat::ToUtf8(procedure.GetCalcFactorsError());
        EXPECT_NEAR(Stored("26Ka"), c.fe, 1e-9 * c.fe);
        EXPECT_NEAR(Stored("28Ka"), c.ni, 1e-9 * c.ni);
        EXPECT_NEAR(Stored("29Ka"), c.cu, 1e-9 * c.cu);
        EXPECT_EQ(Stored("28Ka", "Fe"), 0.0) << "one table serves every base outside mode 15";
    }
}

TEST_F(Choice, InMode15EachStandardsFactorsGoIntoItsBasesTableAndTheDebugOutputShowsThem) {
    procedure.m_debugOutput = true;
    procedure.m_debugOutputFolder = folder / "CalibrationSummary";
    const std::filesystem::path output = CFactorSetProcedure::DebugOutputFileOf(procedure.m_debugOutputFolder, kModeAlloyPlus);
    ASSERT_TRUE(Run(kModeAlloyPlus)) << plat::ToUtf8(procedure.GetCalcFactorsError());
    EXPECT_NEAR(Stored("28Ka", "Fe"), kTrueNi, 1e-9 * kTrueNi);
    EXPECT_NEAR(Stored("28Ka", "Ni"), 1.2 * kTrueNi, 1e-9 * kTrueNi);
    EXPECT_NEAR(Stored("28Ka"), 2.0 * kTrueNi, 1e-9 * kTrueNi) << "the base-less table stays";
    std::ifstream in(output);
    std::stringstream text;
    text << in.rdbuf();
    // The pure step's rate, then each standard read on the factors written: right in its base.
    EXPECT_EQ(text.str().rfind("Stage;Beam;Step;Element;Certified %;Measured %;Error 2s %;Region;Factor\nPure;1;Fe;Fe;;;;26Ka;", 0), 0u)
        << text.str();
    EXPECT_NE(text.str().find("FactorSet;1;SS;Ni;29.9500;29.9500;0.0000;28Ka;10000\n"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("FactorSet;1;Inconel;Ni;70.0000;70.0000;0.0000;28Ka;12000\n"), std::string::npos) << text.str();

    // With the factor-set stage skipped its standards are not read, measured or not.
    procedure.SetFactorSetStepShots({Step(u"SS", 0, {}, kSteel)});
    ASSERT_TRUE(procedure.CalcFactors(&calc, plat::FromUtf8(file.string()), kModeAlloyPlus, false, 4, false, false, false))
        << plat::ToUtf8(procedure.GetCalcFactorsError());
    std::ifstream skipped(output);
    std::stringstream pureOnly;
    pureOnly << skipped.rdbuf();
    EXPECT_NE(pureOnly.str().find("\nPure;1;Fe;Fe;;;;26Ka;"), std::string::npos) << pureOnly.str();
    EXPECT_EQ(pureOnly.str().find("FactorSet;"), std::string::npos) << pureOnly.str();
    procedure.SetFactorSetStepShots(Standards());

    // Without the flag nothing is written; a folder that cannot be made fails the calculation
    // before the method file is written.
    std::filesystem::remove(output);
    procedure.m_debugOutput = false;
    ASSERT_TRUE(Run(kModeAlloyPlus));
    EXPECT_FALSE(std::filesystem::exists(output));
    std::filesystem::remove(file);
    procedure.m_debugOutput = true;
    std::ofstream(folder / "NotAFolder") << "x";
    procedure.m_debugOutputFolder = folder / "NotAFolder";
    EXPECT_FALSE(Run(kModeAlloyPlus));
    EXPECT_NE(procedure.GetCalcFactorsError().find(u"The debug output could not be written"), std::u16string::npos);
    EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace
