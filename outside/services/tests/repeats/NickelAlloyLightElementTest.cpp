// Light elements in nickel alloys, read in both alloy modes as a user runs them (the modes' beams
// through the engine, noise seeds). Mg's region on the light-element beam expects a count or less
// of its own; its net comes mostly from its neighbours' regions through the overlap solution. A Mg
// reported detected at its limit (2-3 %) joins the normalisation and takes as much from Ni, so an
// absent Mg may show no more often than the 3-sigma rule's one-sided 0.13 % allows; a present light
// element well above its limit must show. Shipped and made compositions, one of them (Hastelloy X)
// no mode was tuned to.
#include "MeasurementEngine.h"
#include "StandInRuns.h"
#include "TestContext.h"
#include "calc/ElementLines.h"
#include "interfaces/QelMode.h"
#include "simulator/ReferenceSampleSet.h"
#include "simulator/SpectrumSynthesizer.h"
#include <algorithm>
#include <cmath>

namespace {

class NickelAlloyLightElements : public ServicesTest {};

constexpr int kMg = 12;
constexpr int kAl = 13;

sim::ReferenceSample Inconel718() {
    return {
        "Inconel 718",
        "alloy",
        {{28, 0.53}, {24, 0.19}, {26, 0.18}, {41, 0.05}, {42, 0.03}, {22, 0.01}, {13, 0.005}, {27, 0.005}}};
}

sim::ReferenceSample Alloy600() {
    return {"alloy 600",
            "alloy",
            {{28, 0.74},
             {24, 0.155},
             {26, 0.08},
             {25, 0.01},
             {29, 0.005},
             {14, 0.005},
             {22, 0.003},
             {13, 0.002}}};
}

// The alloy with `amount` of element z, in place of as much Ni (the first element).
sim::ReferenceSample WithInPlaceOfNi(sim::ReferenceSample alloy, int z, double amount) {
    for (auto it = alloy.elements.begin(); it != alloy.elements.end();)
        if (it->z == z) {
            alloy.elements.front().massFraction += it->massFraction;
            it = alloy.elements.erase(it);
        } else {
            ++it;
        }
    alloy.elements.front().massFraction -= amount;
    if (amount > 0.0) alloy.elements.push_back({z, amount});
    return alloy;
}

TEST_F(NickelAlloyLightElements, AbsentMgStaysUndetectedAndWithinItsErrorInBothAlloyModes) {
    constexpr int kSeeds = 400;
    // The one-sided 0.13 % with its margin: at most one result of 400.
    constexpr double kDetectedShare = 0.003;
    // 99 % within 3 sigma (the two-sided rule gives 99.73 %).
    constexpr double kBeyond3Share = 0.01;
    const std::vector<sim::ReferenceSample> alloys = {
        *sim::ReferenceSampleSet::Shipped().Find("Inconel 625"),
        Inconel718(),
        Alloy600(),
        {"Hastelloy X",
         "alloy",
         {{28, 0.484}, {24, 0.22}, {26, 0.185}, {42, 0.09}, {27, 0.015}, {74, 0.006}}},
    };
    const sim::SpectrumSynthesizer synth;
    for (const int mode : {kModeAlloy, kModeAlloyPlus})
        for (const sim::ReferenceSample& alloy : alloys) {
            SCOPED_TRACE(alloy.name + ", mode " + std::to_string(mode));
            std::string error;
            const std::vector<EngineRun> runs =
                RunSeedsOfStandIn(*context_, synth, mode, alloy, 1, kSeeds, error);
            ASSERT_EQ(runs.size(), static_cast<std::size_t>(kSeeds)) << error;
            int results = 0, detected = 0, beyond3 = 0, zeroLimit = 0;
            std::string first;
            for (std::size_t r = 0; r < runs.size(); ++r) {
                ASSERT_FALSE(runs[r].rows.empty()) << "seed " << r + 1 << ": " << runs[r].error;
                for (const ElementConcentration& e : runs[r].rows) {
                    if (e.z != kMg) continue;
                    ++results;
                    zeroLimit += !(e.lod > 0.0);
                    beyond3 += !(std::fabs(e.fraction) <= 1.5 * e.error2s);
                    if (!e.belowLod && detected++ == 0)
                        first = "seed " + std::to_string(r + 1) + ": Mg " + std::to_string(e.fraction) +
                                ", limit " + std::to_string(e.lod);
                }
            }
            ASSERT_EQ(results, kSeeds) << "every run reports Mg";
            EXPECT_EQ(zeroLimit, 0) << "Mg limits of 0";
            EXPECT_LE(detected, kDetectedShare * results)
                << detected << " of " << results << " detected, the first " << first;
            EXPECT_LE(beyond3, kBeyond3Share * results) << beyond3 << " of " << results << " beyond 3 sigma";
        }
}

// The decision is taken at the limit of zero concentration, the one the alloy reports without the
// element and a detected element reports. Decided at the noise of the counts as they are, the
// element's own counts raised the bar with its content, and a light element at twice that limit
// went unreported in many runs.
TEST_F(NickelAlloyLightElements, LightElementAtTwiceItsLimitIsDetected) {
    struct Case {
        sim::ReferenceSample alloy;
        int z;
    };
    const std::vector<Case> cases = {{Alloy600(), kMg}, {Alloy600(), kAl}, {Inconel718(), kAl}};
    const sim::SpectrumSynthesizer synth;
    for (const Case& c : cases)
        for (const int mode : {kModeAlloy, kModeAlloyPlus}) {
            SCOPED_TRACE(CElementLines::Symbol(c.z) + " in " + c.alloy.name + ", mode " +
                         std::to_string(mode));
            std::string error;
            // The limit without the element, as the alloy's results report it.
            std::vector<double> limits;
            for (const EngineRun& run :
                 RunSeedsOfStandIn(*context_, synth, mode, WithInPlaceOfNi(c.alloy, c.z, 0.0), 1, 40, error))
                for (const ElementConcentration& e : run.rows)
                    if (e.z == c.z) limits.push_back(e.lod);
            ASSERT_EQ(limits.size(), 40u) << error;
            std::sort(limits.begin(), limits.end());
            const double limit = limits[limits.size() / 2];
            constexpr int kSeeds = 200;
            const std::vector<EngineRun> runs = RunSeedsOfStandIn(
                *context_, synth, mode, WithInPlaceOfNi(c.alloy, c.z, 2.0 * limit), 1, kSeeds, error);
            ASSERT_EQ(runs.size(), static_cast<std::size_t>(kSeeds)) << error;
            std::vector<double> reported;
            for (const EngineRun& run : runs)
                for (const ElementConcentration& e : run.rows)
                    if (e.z == c.z && !e.belowLod) reported.push_back(e.lod);
            const int detected = static_cast<int>(reported.size());
            // A Gaussian reading 6 sigma above zero with its decision at 3 sigma is seen in 99.9 %.
            EXPECT_GE(detected, kSeeds * 9 / 10) << "at " << 2.0 * limit << ", twice its limit, detected in "
                                                 << detected << " of " << kSeeds << " runs";
            ASSERT_GT(detected, 0);
            std::sort(reported.begin(), reported.end());
            EXPECT_NEAR(reported[reported.size() / 2], limit, 0.15 * limit)
                << "the limit a detected element reports";
        }
}

} // namespace
