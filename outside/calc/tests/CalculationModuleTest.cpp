// Methods loaded from a mode's beams: each beam's regions from its voltage and filter, and the
// combining beam that reports every region from one beam.
#include "calc/CalculationModule.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

namespace {

// True as soon as one region carries exactly this element symbol. Elements can have several
// regions, and an empty table gives false.
bool Holds(const CCalcBeamConfig& beam, const std::string& element) {
    const auto& regions = beam.GetRegionTable().Regions();
    return std::any_of(regions.begin(), regions.end(), [&](const CalcRegion& r) { return r.element == element; });
}

TEST(CalculationModuleTest, EachBeamMeasuresTheLinesItsVoltageAndFilterLetThrough) {
    CCalculationModule calc;
    ASSERT_TRUE(calc.LoadActiveMethod({{40, "Cu"}, {15, "Al"}}));
    const auto& beams = calc.GetBeamConfig();
    // Two beams go in and three come out: the extra one sits last, at index 2, and
    // GetExtraBeamConfig reports that it is there.
    ASSERT_EQ(beams.size(), 3u);
    EXPECT_TRUE(calc.GetExtraBeamConfig());
    struct Case {
        std::size_t beam;
        const char* element;
        bool held;
    };
    // Beam 0 is the 40 kV one and beam 1 the 15 kV one. The K edge of molybdenum lies near 20 keV,
    // so 15 kV cannot excite its K lines while 40 kV can.
    const Case cases[] = {{0, "Mo", true}, {0, "Fe", true}, {0, "Ti", true}, {0, "Al", false}, {0, "Sn", false},
                          {1, "Fe", true}, {1, "Ca", true}, {1, "Si", false}, {1, "Mo", false}};
    for (const Case& c : cases) EXPECT_EQ(Holds(beams[c.beam], c.element), c.held) << c.beam << " " << c.element;
    for (const CCalcBeamConfig& beam : beams) {
        const auto order = beam.GetRegionTable().GetRegionEnergyOrder();
        // Starts again at 0 for each beam, since the energies must rise within one beam's order
        // and not from beam to beam.
        double last = 0;
        for (const std::string& name : order) {
            const auto& regions = beam.GetRegionTable().Regions();
            const auto it = std::find_if(regions.begin(), regions.end(), [&](const CalcRegion& r) { return r.name == name; });
            // Has to stop the test here, because the next lines dereference the iterator.
            ASSERT_NE(it, regions.end());
            EXPECT_GE(it->energyKeV, last);
            last = it->energyKeV;
        }
    }
    // Region names are the atomic number followed by the line, so 26Ka is iron. An unknown name
    // gives an empty string and no error.
    EXPECT_EQ(beams[0].GetRegionTable().GetRegionElementName("26Ka"), "Fe");
    EXPECT_EQ(beams[0].GetRegionTable().GetRegionElementName("Xx"), "");
}

TEST(CalculationModuleTest, TheCombiningBeamReportsSharedRegionsFromTheLowerVoltage) {
    CCalculationModule calc;
    ASSERT_TRUE(calc.LoadActiveMethod({{40, "Cu"}, {15, "Al"}}));
    const auto& beams = calc.GetBeamConfig();
    ASSERT_EQ(beams.size(), 3u);
    EXPECT_EQ(beams[0].GetCalcRoutineConfig(CCalcRCCombineConcentration::kRoutineId), nullptr);
    const auto* routine = beams[2].GetCalcRoutine<CCalcRCCombineConcentration>();
    ASSERT_NE(routine, nullptr);
    EXPECT_EQ(beams[2].GetCalcRoutineConfig(13), nullptr);
    // The map's beamIndex counts in the order given to LoadActiveMethod: 0 is 40 kV and 1 is 15
    // kV. Iron is in both and goes to 1, while molybdenum is absent at 15 kV and stays with 0. A
    // missing key makes at() throw, which fails the test.
    const auto& map = routine->GetRegionToBeamMap();
    EXPECT_EQ(map.at("26Ka").beamIndex, 1);  // both beams measure iron
    EXPECT_EQ(map.at("42Ka").beamIndex, 0);
    EXPECT_EQ(map.at("20Ka").beamIndex, 1);
}

TEST(CalculationModuleTest, OneBeamHasNoCombiningBeamAndNoBeamsLoadNothing) {
    CCalculationModule calc;
    ASSERT_TRUE(calc.LoadActiveMethod({{40, "Cu"}}));
    EXPECT_EQ(calc.GetBeamConfig().size(), 1u);
    EXPECT_FALSE(calc.GetExtraBeamConfig());
    // The same module still holds the 40 kV beam here, so a refused empty load must also drop what
    // was loaded before.
    EXPECT_FALSE(calc.LoadActiveMethod({}));
    EXPECT_TRUE(calc.GetBeamConfig().empty());
    EXPECT_FALSE(calc.GetExtraBeamConfig());
}

} // namespace

namespace {

TEST(CalculationModuleTest, WithTheAlModeOffTheMethodHasNoLightElementsAndGetsThemBackWhenOn) {
    CCalculationModule calc;
    ASSERT_TRUE(calc.LoadActiveMethod({{40, "None"}, {15, "None"}}));
    std::set<std::string> on;
    // The set merges the beams, so an element measured by both counts once. The size comparison
    // further down depends on that.
    calc.GetUniqueElementRegionFromAllBeam(on);
    for (const char* light : {"Mg", "Al", "Si", "P", "S"}) EXPECT_TRUE(on.count(light)) << light;
    EXPECT_TRUE(on.count("Fe"));

    // Takes effect on the method already loaded, with no new LoadActiveMethod call in between.
    calc.SetAlMode(false);
    std::set<std::string> off;
    calc.GetUniqueElementRegionFromAllBeam(off);
    for (const char* light : {"Mg", "Al", "Si", "P", "S"}) EXPECT_FALSE(off.count(light)) << light;
    EXPECT_TRUE(off.count("Cl")) << "chlorine is no light element of the Al mode";
    // Exactly the five light elements may go. A larger difference would mean the switch also
    // removed something else.
    EXPECT_EQ(off.size() + 5, on.size());
    for (const CCalcBeamConfig& beam : calc.GetBeamConfig()) EXPECT_FALSE(Holds(beam, "Si"));

    // A method loaded while the Al mode is off leaves them out too.
    ASSERT_TRUE(calc.LoadActiveMethod({{15, "None"}}));
    EXPECT_FALSE(Holds(calc.GetBeamConfig().front(), "Al"));
    calc.SetAlMode(true);
    EXPECT_TRUE(Holds(calc.GetBeamConfig().front(), "Al"));
}

TEST(CalculationModuleTest, SaveFileNeedsAFileAndKeepsTheOldOneWhenTheFolderIsUnwritable) {
    CCalculationModule calc;
    EXPECT_FALSE(calc.SaveFile()) << "no file set";
    EXPECT_FALSE(calc.LoadFile());
    const char* tmp = std::getenv("QUELVA_TEST_TMP");
    const std::filesystem::path folder = std::filesystem::path(tmp ? tmp : "/tmp") / "calc-save";
    // Drops what an earlier run left, so the file read at the end can only come from this run.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    calc.SetSettingsFile(folder / "Mode22-1.ini");
    // 1.5 is the value that reaches the disk, and 9.0 below is the one whose save should fail.
    CCalcRCSurfaceBulkClassification surface;
    surface.m_PassThresholdLevel = 1.5f;
    calc.SetSurfaceBulkSetting(surface);
    ASSERT_TRUE(calc.SaveFile());
    // Without write permission on the folder no file can be created or renamed in it, yet the
    // existing one can still be read.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    surface.m_PassThresholdLevel = 9.0f;
    calc.SetSurfaceBulkSetting(surface);
    // The result is kept and the permissions are restored before anything can leave the test.
    // Otherwise the next run could not empty the folder.
    const bool saved = calc.SaveFile();
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    // A user such as root is not bound by the permission bits, so the failure cannot be provoked
    // there.
    if (saved) GTEST_SKIP() << "the folder stays writable for this user";
    // A second module is needed to see the disk, because the first one holds 9.0 in memory.
    CCalculationModule loaded;
    loaded.SetSettingsFile(folder / "Mode22-1.ini");
    ASSERT_TRUE(loaded.LoadFile());
    EXPECT_EQ(loaded.GetSurfaceBulkSetting()->m_PassThresholdLevel, 1.5f) << "a failed save leaves the old file whole";
}

TEST(CalculationModuleTest, RegionRulesKeepTheirOrderThroughTheFileAndABadListChangesNothing) {
    const char* tmp = std::getenv("QUELVA_TEST_TMP");
    const std::filesystem::path folder = std::filesystem::path(tmp ? tmp : "/tmp") / "calc-rules";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    // Rule numbers run from 1 to count inclusive, so 0 and count + 1 have no description.
    const int count = CCalculationModule::GetTotalNumberOfRegionEliminationRules();
    EXPECT_TRUE(CCalculationModule::GetRegionEliminationRuleDescription(0).empty());
    EXPECT_TRUE(CCalculationModule::GetRegionEliminationRuleDescription(count + 1).empty());
    EXPECT_FALSE(CCalculationModule::GetRegionEliminationRuleDescription(count).empty());

    CCalculationModule calc;
    calc.SetSettingsFile(folder / "Mode5-1.ini");
    // Unknown numbers are dropped without failing the call: count + 1 and 0 go, and 3 stays ahead
    // of 1 because the list is not sorted.
    EXPECT_TRUE(calc.SetRegionEliminationRuleVector({3, count + 1, 1, 0}, 0));
    EXPECT_EQ(calc.GetRegionEliminationRuleVector(0), (std::vector<int>{3, 1})) << "numbers outside the catalogue go";
    // The second argument is the beam index. 3 is refused and 2 is accepted just below.
    EXPECT_FALSE(calc.SetRegionEliminationRuleVector({1}, 3));
    EXPECT_TRUE(calc.SetRegionEliminationRuleVector({2}, 2));
    ASSERT_TRUE(calc.SaveFile());

    CCalculationModule loaded;
    loaded.SetSettingsFile(calc.SettingsFile());
    ASSERT_TRUE(loaded.LoadFile());
    EXPECT_EQ(loaded.GetRegionEliminationRuleVector(0), (std::vector<int>{3, 1}));
    EXPECT_TRUE(loaded.GetRegionEliminationRuleVector(1).empty());
    EXPECT_EQ(loaded.GetRegionEliminationRuleVector(2), (std::vector<int>{2}));

    // Reading is stricter than the setter: one bad entry refuses the file instead of being
    // dropped. The other two lines name a beam past the last and a number that is not whole.
    for (const char* bad : {"RegionRules.Beam0=1,9\n", "RegionRules.Beam3=1\n", "RegionRules.Beam0=1.5\n"}) {
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // Init reads it.
        std::ofstream(calc.SettingsFile(), std::ios::trunc) << bad;
        EXPECT_FALSE(loaded.Init(true, false, true)) << bad;
        EXPECT_EQ(loaded.GetRegionEliminationRuleVector(0), (std::vector<int>{3, 1})) << bad;
    }
}

TEST(CalculationModuleTest, TheLeadPaintRoutineSitsOnTheFirstBeamAndIsKeptInTheSettingsFile) {
    const char* tmp = std::getenv("QUELVA_TEST_TMP");
    const std::filesystem::path folder = std::filesystem::path(tmp ? tmp : "/tmp") / "calc-lead-paint";
    // The folder is removed and not made again here, so the save has to cope with its absence.
    std::filesystem::remove_all(folder);
    CCalculationModule calc;
    calc.SetSettingsFile(folder / "Mode28-1.ini");
    ASSERT_TRUE(calc.LoadActiveMethod({{40, "Cu"}}));
    EXPECT_EQ(calc.GetLeadPaintRoutine(), nullptr) << "only the lead-paint method has it";
    calc.SetLeadPaintMethod(true);
    CCalcRCLeadPaint* lead = calc.GetLeadPaintRoutine();
    ASSERT_NE(lead, nullptr);
    // It is the same object and not a copy, so the edits below change what the module saves.
    EXPECT_EQ(lead, calc.GetBeamConfig().front().GetLeadPaintRoutine());
    lead->m_SaturationK1 = 0.0123f;
    lead->m_ComptonRatio = 2.5f;
    lead->m_InterpolatedValue = 7;
    lead->m_Changed = 1;
    // Lengths 2, 1 and 2 do not match, so the call is refused and the point count stays 0.
    EXPECT_FALSE(lead->SetShielding({1.0f, 2.0f}, {1.5f}, {2.5f, 3.5f})) << "the lists go together";
    EXPECT_EQ(lead->ShieldingPointCount(), 0);
    ASSERT_TRUE(lead->SetShielding({0.12345f, 2.0f}, {1.5f, 2.5f}, {3.0f, 4.0f}));
    // Taken by value, because the reload below may replace the beams and with them the object
    // behind the pointer. After it the routine is fetched anew.
    const CCalcRCLeadPaint saved = *lead;
    ASSERT_TRUE(calc.SaveFile());
    // A reload of the method (the Al mode) keeps the routine.
    calc.SetAlMode(!calc.GetAlMode());
    ASSERT_NE(calc.GetLeadPaintRoutine(), nullptr);
    EXPECT_EQ(*calc.GetLeadPaintRoutine(), saved);

    CCalculationModule loaded;
    loaded.SetSettingsFile(calc.SettingsFile());
    // The method flag and the load come before LoadFile, so that the routine is there to receive
    // the values.
    loaded.SetLeadPaintMethod(true);
    ASSERT_TRUE(loaded.LoadActiveMethod({{40, "Cu"}}));
    ASSERT_TRUE(loaded.LoadFile());
    EXPECT_EQ(*loaded.GetLeadPaintRoutine(), saved);

    // A file that is not whole (unequal lists, a bad number) changes nothing.
    for (const char* bad : {"LeadPaint.La=1,2,3\n", "LeadPaint.SaturationK2=1,5\n", "LeadPaint.Lb=1;2\n",
                            "LeadPaint.InterpolatedValue=1.5\n"}) {
        // The first line is valid on its own. A loader that applied lines as it read them would
        // leave 9 in SaturationK1 and fail the comparison with the saved routine.
        std::ofstream(calc.SettingsFile()) << "LeadPaint.SaturationK1=9\n" << bad;
        EXPECT_FALSE(loaded.LoadFile()) << bad;
        EXPECT_EQ(*loaded.GetLeadPaintRoutine(), saved) << bad;
    }
    loaded.SetLeadPaintMethod(false);
    EXPECT_EQ(loaded.GetLeadPaintRoutine(), nullptr);
}

} // namespace
