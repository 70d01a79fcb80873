// Which beam each element is taken from: the method's element configuration first, then the
// light elements from the lowest voltage and the others from the lowest limit; and the
// configuration as the calculation-settings file keeps it.
#include "calc/CalculationModule.h"
#include "calc/ElementBeamChoice.h"
#include "CalcTestFolder.h"
#include <gtest/gtest.h>

namespace {

using Assignment = CElementBeamChoice::Assignment;

// Rows are below their limit unless a test asks otherwise, so a case that passes no flag is
// decided by assignment, voltage and limit alone, and an undetected element still gets a beam.
ElementConcentration Row(int z, double lod, bool detected = false) {
    ElementConcentration row;
    row.z = z;
    row.lod = lod;
    row.belowLod = !detected;
    return row;
}

// An Assignment built from {} is false and leaves the beam open to every element; one holding a
// set reserves the beam for those atomic numbers.
CElementBeamChoice::Configuration Config(Assignment assigned, std::vector<std::pair<int, int>> rules = {}) {
    return {std::move(assigned), std::move(rules)};
}

TEST(ElementBeamChoice, TheConfigurationDecidesAndOpenElementsGoToOpenBeamsByTheirSignal) {
    // Beam 0: 40 kV, beam 1: 15 kV; Fe (26) is measured better by beam 1, Mg (12) only there,
    // Si (14) by both, Mo (42) only by beam 0.
    const std::vector<ElementConcentration> high = {Row(14, 0.02), Row(26, 0.004), Row(42, 0.001)};
    // Fe's limit is 0.002 here against 0.004 in the other beam, so the limit rule alone picks beam
    // 1 for it.
    const std::vector<ElementConcentration> low = {Row(12, 0.01), Row(14, 0.005), Row(26, 0.002)};
    struct Case {
        const char* what;
        Assignment high, low;
        // Atomic number to the beam's index in the list given to Choose, not to its voltage.
        std::map<int, std::size_t> expected;
    };
    // In the second case beam 1 is reserved for 12 and 14, so Fe goes to beam 0 in spite of the
    // worse limit. In the fourth both beams are reserved and neither names Si, so the voltage rule
    // chooses between them again and gives beam 1. In the fifth only beam 0 is open and takes Si
    // and Fe, while Mg stays with beam 1, the only one with a row for it.
    const Case cases[] = {
        {"all open: light from the low voltage, Fe from the lower limit", {}, {}, {{12, 1}, {14, 1}, {26, 1}, {42, 0}}},
        {"light elements on beam 1: Fe goes back to the open beam 0", {}, std::set<int>{12, 14},
         {{12, 1}, {14, 1}, {26, 0}, {42, 0}}},
        {"Fe assigned to beam 1, Si to neither: Si takes the open beam 0", {}, std::set<int>{26},
         {{12, 1}, {14, 0}, {26, 1}, {42, 0}}},
        {"an element only a closed beam measures still comes from it", std::set<int>{42}, std::set<int>{26},
         {{12, 1}, {14, 1}, {26, 1}, {42, 0}}},
        {"assigned to a beam that does not measure it: the rule decides", {}, std::set<int>{42},
         {{12, 1}, {14, 0}, {26, 0}, {42, 0}}},
        {"both beams assign Si: the first beam", std::set<int>{14}, std::set<int>{14, 12},
         {{12, 1}, {14, 0}, {26, 1}, {42, 0}}},
    };
    // The 40 kV beam must stay first, because the expected indices and the tie in the last case
    // depend on this order.
    for (const Case& c : cases)
        EXPECT_EQ(CElementBeamChoice::Choose({{40.0, high, Config(c.high)}, {15.0, low, Config(c.low)}}), c.expected)
            << c.what;
}

TEST(ElementBeamChoice, ARuleDropsAnElementFromItsBeamOnlyWhileTheOtherElementIsDetected) {
    // Co (27) is measured best by beam 0; the rule "Co under Fe Kb" drops it where Fe is detected.
    const auto beams = [](bool ironDetected, std::vector<std::pair<int, int>> rules0,
                          std::vector<std::pair<int, int>> rules1) {
        // Each beam carries its own rules, and the iron flag is set in both, so a rule finds Fe
        // detected in whichever beam holds it.
        return std::vector<CElementBeamChoice::Beam>{
            {40.0, {Row(25, 0.001, true), Row(26, 0.004, ironDetected), Row(27, 0.001)}, Config({}, std::move(rules0))},
            {15.0, {Row(26, 0.002, ironDetected), Row(27, 0.002)}, Config({}, std::move(rules1))}};
    };
    // The element to drop comes first, the one whose detection triggers the drop second.
    const std::pair<int, int> coUnderFe{27, 26};
    // Without rules Co follows the lower limit, 0.001 in beam 0 against 0.002 in beam 1.
    EXPECT_EQ(CElementBeamChoice::Choose(beams(true, {}, {})).at(27), 0u);
    EXPECT_EQ(CElementBeamChoice::Choose(beams(true, {coUnderFe}, {})).at(27), 1u) << "the other beam gives it";
    EXPECT_EQ(CElementBeamChoice::Choose(beams(false, {coUnderFe}, {})).at(27), 0u) << "no iron, no rule";
    // Looked up with count, since at() would throw for an element that has no beam left. Fe stays,
    // as a rule removes just the first of its pair.
    const auto both = CElementBeamChoice::Choose(beams(true, {coUnderFe}, {coUnderFe}));
    EXPECT_EQ(both.count(27), 0u) << "dropped by every beam: not reported";
    EXPECT_EQ(both.count(26), 1u);
}

TEST(ElementBeamChoice, TheConfigurationComesFromTheSmartBeamAndFpRegionsByCalculationBeam) {
    CCalculationModule calc;
    ASSERT_TRUE(calc.LoadActiveMethod({{40, "Cu", 10}, {15, "Al", 30}, {8, "None", 50}}));
    // The smart beam's regions end up on calculation beam 1, together with that beam's own FP
    // region: 12 and 26 below.
    calc.SetSmartBeamRegions({"12Ka"});
    calc.SetBeamNRegionsUsedInFP(1, {"26Ka"});
    calc.SetBeamNRegionsUsedInFP(2, {"20Ka", "82La"});
    // Rules are set by number for one beam and come back as element pairs; number 5 on beam 2
    // becomes {26, 25}.
    ASSERT_TRUE(calc.SetRegionEliminationRuleVector({4, 2}, 0));
    ASSERT_TRUE(calc.SetRegionEliminationRuleVector({5}, 2));
    const auto all = CElementBeamChoice::Configured(calc, {0, 1, 2});
    ASSERT_EQ(all.size(), 3u);
    EXPECT_FALSE(all[0].assigned) << "beam 1 is the main beam: always open";
    EXPECT_EQ(all[1].assigned, (std::set<int>{12, 26}));
    EXPECT_EQ(all[2].assigned, (std::set<int>{20, 82}));
    using Rules = std::vector<std::pair<int, int>>;
    EXPECT_EQ(all[0].rules, (Rules{{27, 26}, {16, 42}}));
    EXPECT_TRUE(all[1].rules.empty());
    EXPECT_EQ(all[2].rules, (Rules{{26, 25}}));
    // A test that measures only beams 1 and 3.
    const auto some = CElementBeamChoice::Configured(calc, {0, 2});
    ASSERT_EQ(some.size(), 2u);
    // Results follow the order of the beams asked for, so position 1 holds calculation beam 2.
    EXPECT_EQ(some[1].assigned, (std::set<int>{20, 82}));
    calc.SetBeamNRegionsUsedInFP(2, {});
    EXPECT_FALSE(CElementBeamChoice::Configured(calc, {2})[0].assigned) << "an empty set leaves the beam open";
}

TEST(ElementBeamChoice, OnlyTheAlloyMethodShipsASmartBeamAndAnEmptiedOneIsKeptEmpty) {
    EXPECT_EQ(CCalculationModule::ShippedSmartBeamRegionsOf(kModeAlloy),
              (CalcRegionSet{"12Ka", "13Ka", "14Ka", "15Ka", "16Ka"}));
    EXPECT_TRUE(CCalculationModule::ShippedSmartBeamRegionsOf(kModeSoil).empty());
    const auto file = calctest::Folder("element-beam-choice") / "Mode5-0.ini";
    CCalculationModule calc;
    calc.SetShippedMode(kModeAlloy);
    ASSERT_TRUE(calc.LoadActiveMethod({{40, "Cu", 10}, {15, "Al", 30}}));
    EXPECT_EQ(calc.GetSmartBeamRegions().size(), 5u);
    // Emptied after the method is loaded, because loading a two-beam alloy method fills in the
    // five shipped regions.
    calc.SetSmartBeamRegions({});
    calc.SetSettingsFile(file);
    ASSERT_TRUE(calc.SaveFile());
    CCalculationModule again;
    again.SetShippedMode(kModeAlloy);
    ASSERT_TRUE(again.LoadActiveMethod({{40, "Cu", 10}, {15, "Al", 30}}));
    again.SetSettingsFile(file);
    // The second module has the shipped regions again by now, so an empty set after this call can
    // come only from the file.
    ASSERT_TRUE(again.LoadFile());
    EXPECT_TRUE(again.GetSmartBeamRegions().empty());
    CCalculationModule single;
    single.SetShippedMode(kModeAlloy);
    ASSERT_TRUE(single.LoadActiveMethod({{40, "Cu", 10}}));
    EXPECT_TRUE(single.GetSmartBeamRegions().empty()) << "a method of one beam has no smart beam";
}

} // namespace
