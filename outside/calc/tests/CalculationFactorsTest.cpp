// The method sections of the calculation-settings file: factor tables, offsets and cut-offs,
// region sets and the Sherman and background routines, each kept through a fresh load without
// touching the others; and the shipped routines of a newly loaded method.
#include "CalcTestFolder.h"
#include "calc/CalculationModule.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

namespace {

using calctest::Folder;

// Tests refer to these setups by index, 0 to 2, and a loaded module is expected to append a
// combining beam at index 3. Their kV times uA products all differ (2000, 1500 and 1600), so a
// value computed from the wrong setup shows up.
const std::vector<CalcBeamSetup> kBeams = {{40, "Cu", 50}, {15, "Al", 100}, {8, "None", 200}};

// A set drops the order and repetition of lines, so a save that only moves a section within the
// file does not count as a change. A file that cannot be opened gives an empty set.
std::set<std::string> Lines(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::set<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.insert(line);
    return lines;
}

TEST(CalculationFactorsTest, RegionIdentifiersAreFoundByAtomicNumber) {
    CRegionTable table({{"26Ka", "Fe", 6.4}, {"82Lb", "Pb", 12.6}});
    std::string id;
    ASSERT_TRUE(table.GetRegionID(26, id));
    EXPECT_EQ(id, "26Ka");
    ASSERT_TRUE(table.GetRegionID(82, id));
    EXPECT_EQ(id, "82Lb");
    // After this failed lookup only the return value is checked; what `id` then holds is left
    // open.
    EXPECT_FALSE(table.GetRegionID(29, id));
}

TEST(CalculationFactorsTest, ANewMethodHasShermanOnEveryBeamAndBackgroundSubtractionOnBeamOne) {
    CCalculationModule calc;
    ASSERT_TRUE(calc.LoadActiveMethod(kBeams));
    ASSERT_EQ(calc.GetNumberOfBeamConfig(), 4) << "three beams and the combining one";
    for (int b = 0; b < 3; ++b) EXPECT_NE(calc.GetBeamConfig()[b].GetShermanRoutine(), nullptr) << b;
    EXPECT_EQ(calc.GetBeamConfig()[3].GetShermanRoutine(), nullptr) << "the combining beam calculates nothing";
    const CCalcRCDeconvBKSubtraction* bk = calc.GetBeamConfig()[0].GetBkSubtractionRoutine();
    ASSERT_NE(bk, nullptr);
    // The energy order is a sequence while the routine keeps a set, so it is converted before
    // comparing. The new method must subtract background under every region of beam one, in
    // whatever order.
    const std::vector<std::string> order = calc.GetBeamConfig()[0].GetRegionEnergyOrder();
    EXPECT_EQ(bk->GetRegion(), CalcRegionSet(order.begin(), order.end()));
    EXPECT_EQ(calc.GetBeamConfig()[1].GetBkSubtractionRoutine(), nullptr);
    EXPECT_FALSE(calc.SetBkSubElement(1, {"26Ka"})) << "a beam without the routine";
    EXPECT_NE(calc.GetRegionTable(1), nullptr);
    // With four beams the valid indices are 0 to 3, so 4 is the first one past the end and must
    // give null.
    EXPECT_EQ(calc.GetRegionTable(4), nullptr);
}

TEST(CalculationFactorsTest, ShippedPureRateFactorsComeFromTheRegisteredSource) {
    // The source is static, shared by every module, and has to be registered before the load that
    // is to use it. Returning kV times uA marks each table with the beam it was made for.
    CCalculationModule::SetShippedPureRateFactorSource([](const CalcBeamSetup& setup, const CRegionTable& table) {
        CalcFactorTable out;
        for (const CalcRegion& r : table.Regions()) out[r.name] = {setup.kV * setup.uA, 0.0};
        return out;
    });
    CCalculationModule calc;
    ASSERT_TRUE(calc.LoadActiveMethod(kBeams));
    // Cleared so that modules in later tests of the same process do not pick up these factors. The
    // reads below come after this, so they also show that the module keeps the factors it got
    // during the load.
    CCalculationModule::SetShippedPureRateFactorSource(nullptr);
    const CalcFactorTable pure = calc.GetPureRateFactors(1);
    ASSERT_FALSE(pure.empty());
    EXPECT_DOUBLE_EQ(pure.begin()->second.first, 15.0 * 100.0) << "beam 2 gets its own setup";
    EXPECT_TRUE(calc.GetPureRateFactors(3).empty()) << "the combining beam has none";
}

// Each edit, saved and read by a fresh object, gives the same value, and no line of another
// section of the file changes.
TEST(CalculationFactorsTest, EachEditSurvivesAFreshLoadAndLeavesTheOtherSectionsAlone) {
    // The checks compare doubles with ==, so these values test the text format: 1/3 has no finite
    // decimal form and needs 17 significant digits to come back unchanged, and -4e-7 would turn
    // into zero with a few fixed decimals.
    const CalcFactorTable table = {{"26Ka", {1.0 / 3.0, 2.5}}, {"28Ka", {-4e-7, 0.0}}};
    struct Edit {
        const char* name;
        const char* section;  // the prefix of the lines it may change
        std::function<void(CCalculationModule&)> apply;
        std::function<bool(const CCalculationModule&)> check;
    };
    // Factor keys read Factors, kind, beam index and, optionally, a base name.
    // "Factors.0.1.Fe-NotStainless=" is thus kind 0 (pure rates) on beam index 1 for that base.
    // The lambdas capture `table` by reference, which works because they run only inside this
    // test.
    const Edit edits[] = {
        {"pure", "Factors.0.0=", [&](CCalculationModule& c) { c.SetPureRateFactors(table, 0); },
         [&](const CCalculationModule& c) { return c.GetPureRateFactors(0) == table; }},
        {"pure per base", "Factors.0.1.Fe-NotStainless=",
         [&](CCalculationModule& c) { c.SetPureRateFactors(table, 1, "Fe-NotStainless"); },
         [&](const CCalculationModule& c) {
             // The second half makes sure a table stored for one base does not appear as the
             // beam's general table. It counts on no shipped factor source being registered.
             return c.GetPureRateFactors(1, "Fe-NotStainless") == table && c.GetPureRateFactors(1).empty();
         }},
        {"offsets", "Factors.100.0.Al=", [&](CCalculationModule& c) { c.SetRelativeRateOffsets(table, 0, "Al"); },
         [&](const CCalculationModule& c) { return c.GetRelativeRateOffsets(0, "Al") == table; }},
        {"cut-offs", "Factors.101.2=", [&](CCalculationModule& c) { c.SetShermanCutoffs(table, 2); },
         [&](const CCalculationModule& c) { return c.GetShermanCutoffs(2) == table; }},
        {"compton", "Factors.1.0=", [&](CCalculationModule& c) { c.SetComptonFactors(table, 0); },
         [&](const CCalculationModule& c) { return c.GetComptonFactors(0) == table; }},
        {"cl", "Factors.3.1=", [&](CCalculationModule& c) { c.SetClExponentialCorrectionFactors(table, 1); },
         [&](const CCalculationModule& c) { return c.GetClExponentialCorrectionFactors(1) == table; }},
        {"overlap", "Factors.4.0=",
         [&](CCalculationModule& c) { c.SetOverlapCorrectionFactors({{"26Ka28Ka", {0.5, 1.0}}}, 0); },
         [&](const CCalculationModule& c) { return c.GetOverlapCorrectionFactors(0).count("26Ka28Ka") == 1; }},
        {"low Pb", "Factors.5.0=", [&](CCalculationModule& c) { c.SetLowPbSolderFactors(table, 0); },
         [&](const CCalculationModule& c) { return c.GetLowPbSolderFactors(0) == table; }},
        {"surface", "Factors.10.0=", [&](CCalculationModule& c) { c.SetSurfaceCaliFactors(table, 0); },
         [&](const CCalculationModule& c) { return c.GetSurfaceCaliFactors(0) == table; }},
        {"smart beam", "SmartBeam=", [](CCalculationModule& c) { c.SetSmartBeamRegions({"26Ka", "29Ka"}); },
         [](const CCalculationModule& c) { return c.GetSmartBeamRegions() == CalcRegionSet{"26Ka", "29Ka"}; }},
        {"fp beam 3", "FPRegions.2=", [](CCalculationModule& c) { c.SetBeamNRegionsUsedInFP(2, {"20Ka"}); },
         [](const CCalculationModule& c) {
             // Beam index 1 must stay empty, showing that the set went to the one beam named.
             return c.GetBeamNRegionsUsedInFP(2) == CalcRegionSet{"20Ka"} && c.GetBeamNRegionsUsedInFP(1).empty();
         }},
        {"background", "BkSub.0=", [](CCalculationModule& c) { c.SetBkSubElement(0, {"26Ka"}); },
         [](const CCalculationModule& c) {
             return c.GetBeamConfig()[0].GetBkSubtractionRoutine()->GetRegion() == CalcRegionSet{"26Ka"};
         }},
        {"sherman", "Sherman.1.",
         [](CCalculationModule& c) {
             // Every setting of the routine has its own line, so the section prefix stops at
             // "Sherman.1." instead of at an equals sign.
             CCalcRCSherman* r = c.GetBeamConfig()[1].GetShermanRoutine();
             r->SetGenericTubeConditionFileName("Rh40kV");
             r->SetIntegrationInterval(7);
             r->SetCoherentZ(45);
             r->SetComptonZ(6);
             r->SetMaxIterations(33);
             r->SetUseLE(2);
             r->SetLECut(0.125);
             r->SetUsePureRateCaching(false);
         },
         [](const CCalculationModule& c) {
             // Beam index 0 is compared with a default-constructed routine to show that none of
             // the edits reached another beam.
             const CCalcRCSherman* r = c.GetBeamConfig()[1].GetShermanRoutine();
             return r && r->GetGenericTubeConditionFileName() == "Rh40kV" && r->GetIntegrationInterval() == 7 &&
                    r->GetCoherentZ() == 45 && r->GetComptonZ() == 6 && r->GetMaxIterations() == 33 &&
                    r->GetUseLE() == 2 && r->GetLECut() == 0.125 && !r->GetUsePureRateCaching() &&
                    *c.GetBeamConfig()[0].GetShermanRoutine() == CCalcRCSherman();
         }},
    };
    const std::filesystem::path file = Folder("calc-factors") / "Mode15-1.ini";
    for (const Edit& edit : edits) {
        // All edits share one path, so the file is removed each time; otherwise the sections of
        // earlier edits would be in the baseline.
        std::filesystem::remove(file);
        CCalculationModule calc;
        calc.SetSettingsFile(file);
        ASSERT_TRUE(calc.LoadActiveMethod(kBeams));
        // This and the elimination rule put bystander lines in the file that a careless save could
        // lose. The Compton factors use beam index 2, so even the "compton" edit, with prefix
        // "Factors.1.0=", may not touch them.
        calc.SetComptonFactors({{"13Ka", {9.0, 9.0}}}, 2);
        calc.SetRegionEliminationRuleVector({2}, 0);
        ASSERT_TRUE(calc.SaveFile());
        const std::set<std::string> before = Lines(file);
        edit.apply(calc);
        ASSERT_TRUE(calc.SaveFile());
        CCalculationModule fresh;
        fresh.SetSettingsFile(file);
        // The method is loaded first, so the beams exist when the file's per-beam sections are
        // read.
        ASSERT_TRUE(fresh.LoadActiveMethod(kBeams));
        ASSERT_TRUE(fresh.LoadFile()) << edit.name;
        EXPECT_TRUE(edit.check(fresh)) << edit.name;
        const std::set<std::string> after = Lines(file);
        // A changed line is caught twice: its old text is missing from `after` here, and its new
        // text is missing from `before` in the next loop. rfind with position 0 matches only at
        // the start of the line, so a result of 0 means the line begins with the section prefix.
        for (const std::string& line : before)
            if (!after.count(line)) { EXPECT_EQ(line.rfind(edit.section, 0), 0u) << edit.name << ": " << line; }
        for (const std::string& line : after)
            if (!before.count(line)) { EXPECT_EQ(line.rfind(edit.section, 0), 0u) << edit.name << ": " << line; }
    }
}

TEST(CalculationFactorsTest, ADamagedMethodSectionIsRefusedAndChangesNothing) {
    const std::filesystem::path file = Folder("calc-factors-bad") / "Mode5-1.ini";
    CCalculationModule calc;
    calc.SetSettingsFile(file);
    ASSERT_TRUE(calc.LoadActiveMethod(kBeams));
    calc.SetPureRateFactors({{"26Ka", {2.0, 0.0}}}, 0);
    // Among the refused forms are a missing second number, an unknown factor kind, a region given
    // twice, a fraction where a whole number belongs, a beam index that is no number, empty region
    // names, and regions for index 3, the combining beam.
    for (const char* bad : {"Factors.0.0=26Ka:1\n", "Factors.7.0=26Ka:1:2\n", "Factors.0.0=26Ka:x:2\n",
                            "Factors.0.0=26Ka:1:2;26Ka:1:2\n", "Sherman.0.UseLE=3\n", "Sherman.0.Interval=2.5\n",
                            "Sherman.x.Interval=2\n", "BkSub.0=26Ka,,\n", "FPRegions.3=26Ka\n"}) {
        // The first line is valid and would set 26Ka to 5. Finding 2.0 afterwards proves that a
        // refused file is not applied even in part. The temporary stream closes at the end of this
        // statement, so the text is on disk before LoadFile reads it.
        std::ofstream(file, std::ios::trunc) << "Factors.0.0=26Ka:5:0\n" << bad;
        EXPECT_FALSE(calc.LoadFile()) << bad;
        EXPECT_EQ(calc.GetPureRateFactors(0).at("26Ka").first, 2.0) << bad;
    }
    EXPECT_FALSE(calc.SetPureRateFactors({{"26Ka=1", {1.0, 0.0}}}, 0)) << "a key the file cannot hold";
    // A dot separates the parts of a key, so a base name containing one is refused when set,
    // before it can reach the file.
    EXPECT_FALSE(calc.SetPureRateFactors({{"26Ka", {1.0, 0.0}}}, 0, "a.b"));
}

} // namespace
