// The material class of a screened sample under the calculation module's cutoff rules: a rule
// with entries replaces the shipped threshold, an empty one keeps it.
#include "ResultScreening.h"
#include "interfaces/QelMode.h"
#include <gtest/gtest.h>

namespace {

// Checks how the cutoff rules steer the class of a sample and, through it, the verdict. The rows
// are built here from percents, which become mass fractions. The first test gives MaterialClassOf
// one rule at a time; the second runs one sample through Screen twice, before and after a cutoff
// is set, so that only the class can change the verdict.
ElementConcentration Element(int z, const char* symbol, double percent, bool below = false) {
    ElementConcentration e;
    e.z = z;
    e.symbol = symbol;
    e.fraction = percent / 100.0;
    // 10 ppm, under every content used here, so a row is marked undetected by its flag and not by
    // its numbers.
    e.lod = 1e-5;
    e.belowLod = below;
    return e;
}

TEST(MaterialClassCutoffs, EachRuleWithEntriesReplacesItsShippedThreshold) {
    using R = CCalcRCRoHSWEEEClassification;
    // Brass; PVC; polyethylene with 3 % Zn filler and 0.5 % Cl.
    const std::vector<ElementConcentration> brass = {Element(29, "Cu", 60), Element(30, "Zn", 38)};
    const std::vector<ElementConcentration> pvc = {Element(6, "C", 40), Element(17, "Cl", 55)};
    // The lead reads 0.2 %, over the 0.1 % cutoff one case sets for it, so only its flag keeps the
    // sample a polymer there.
    const std::vector<ElementConcentration> filled = {Element(6, "C", 85), Element(30, "Zn", 3), Element(17, "Cl", 0.5),
                                                      Element(82, "Pb", 0.2, true)};
    const struct {
        const char* what;
        int rule;
        RoHSCutoffTable table;
        const std::vector<ElementConcentration>* sample;
        int expected;
    } cases[] = {
        {"shipped: brass is an alloy", R::kGeneral, {}, &brass, screening::kAlloy},
        {"shipped: PVC from a fifth of chlorine", R::kGeneral, {}, &pvc, screening::kPvc},
        {"shipped: 3 % metals is a polymer", R::kGeneral, {}, &filled, screening::kPolymer},
        {"an alloy sum of iron only: brass is no alloy", R::kAlloySum, {{"Fe", {1, 0}}, {"Cu", {0, 0}}}, &brass,
         screening::kPolymer},
        {"an alloy sum of copper and zinc", R::kAlloySum, {{"cu", {1, 0}}, {"Zn", {1, 0}}}, &brass, screening::kAlloy},
        {"an alloy sum all off keeps the shipped metals", R::kAlloySum, {{"Fe", {0, 0}}, {"Cu", {0, 0}}}, &brass,
         screening::kAlloy},
        {"PVC from 0.3 % chlorine", R::kPVC, {{"Cl", {0.3, 0}}}, &filled, screening::kPvc},
        {"a PVC cutoff above the chlorine", R::kPVC, {{"Cl", {60, 0}}}, &pvc, screening::kPolymer},
        {"mixed from 2 % zinc", R::kMixed, {{"Zn", {2, 0}}}, &filled, screening::kMixed},
        {"an element under its detection limit reaches no cutoff", R::kMixed, {{"Pb", {0.1, 0}}}, &filled,
         screening::kPolymer},
        {"rules the class has no use for change nothing", R::kHighBrPlastics, {{"Cl", {0.1, 0}}}, &filled,
         screening::kPolymer},
    };
    // PVC and mixed cutoffs are in percent: the filled plastic's 0.5 % Cl reaches 0.3 and makes it
    // PVC, while the PVC's 55 % misses 60 and leaves it a polymer.
    for (const auto& c : cases) {
        // Fresh rules for each case, so no entries carry over from the one before.
        R rules;
        rules.SetRule(c.rule, c.table);
        EXPECT_EQ(screening::MaterialClassOf(*c.sample, &rules), c.expected) << c.what;
    }
    EXPECT_EQ(screening::MaterialClassOf(filled, nullptr), screening::kPolymer) << "no module: the shipped thresholds";
}

TEST(MaterialClassCutoffs, TheClassTheRulesGiveChoosesTheLimits) {
    // 600 ppm Pb at 5 ppm sigma: under the polymer pass level (700) by 3 sigma, over the mixed
    // one (500) and under its fail level (1500).
    std::vector<ElementConcentration> sample = {Element(6, "C", 85), Element(30, "Zn", 3), Element(82, "Pb", 0.06)};
    // A two-sigma mass fraction: 10 ppm here, so three sigma are 15 ppm.
    sample.back().error2s = 10e-6;
    const CCalcRCRoHSWEEEScreening iec;
    CCalcRCRoHSWEEEClassification rules;
    const auto polymer = screening::Screen(sample, kModeRohs, 0, iec, &rules);
    EXPECT_EQ(polymer.materialClass, screening::kPolymer);
    EXPECT_EQ(polymer.verdict, screening::kPassed);
    // The sample's 3 % Zn reaches this 2 % cutoff. Its lead, 585 to 615 ppm with three sigma
    // either way, then lies between the mixed levels and neither passes nor fails.
    rules.SetMixedCutoff({{"Zn", {2, 0}}});
    const auto mixed = screening::Screen(sample, kModeRohs, 0, iec, &rules);
    EXPECT_EQ(mixed.materialClass, screening::kMixed);
    EXPECT_EQ(mixed.verdict, screening::kUndetermined);
}

}  // namespace
