// Elements an aluminium alloy does not hold, read in the alloy mode as a user runs it (the mode's
// beams through the engine, noise seeds). With a few percent of Mg left out of the matrix, Al read
// low, the normalisation moved every other element with it and Cl K-alpha, P and S were reported
// detected in a tenth of the runs or more, their errors several times narrower than their spread.
// The 3-sigma rule allows 0.13 % one-sided; the compositions are made here, not tuned to.
#include "AluminiumSamples.h"
#include "StandInRuns.h"
#include "MeasurementEngine.h"
#include "TestContext.h"
#include "calc/ElementLines.h"
#include "interfaces/QelModeManager.h"
#include "simulator/ReferenceSampleSet.h"
#include "simulator/SpectrumSynthesizer.h"
#include <cmath>
#include <map>

namespace {

class AluminiumAbsentElements : public ServicesTest {};

struct Tally {
    int results = 0, detected = 0, beyond3 = 0;
};

TEST_F(AluminiumAbsentElements, ClAndTheOtherAbsentElementsStayUndetectedAndWithinTheirErrors) {
    constexpr int kSeeds = 200;
    // The one-sided 0.13 % and the two-sided 0.27 %, with their statistical margin over 200 runs.
    constexpr double kDetectedShare = 0.005;
    constexpr double kBeyond3Share = 0.01;
    const std::vector<sim::ReferenceSample> alloys = {
        {"Al 7075",
         "alloy",
         {{13, 0.90}, {30, 0.056}, {12, 0.025}, {29, 0.016}, {24, 0.0023}, {26, 0.002}, {14, 0.001}}},
        Al6061(),
        Al5083(),
    };
    const sim::SpectrumSynthesizer synth;
    for (const sim::ReferenceSample& alloy : alloys) {
        SCOPED_TRACE(alloy.name);
        std::string error;
        const std::vector<EngineRun> runs = RunSeedsOfStandIn(*context_, synth, kModeAlloy, alloy, 1, kSeeds, error);
        ASSERT_EQ(runs.size(), static_cast<std::size_t>(kSeeds)) << error;
        std::map<int, Tally> by;
        int ran = 0;
        for (const EngineRun& run : runs) {
            // A run that does not converge is counted elsewhere; here only what is reported.
            if (run.rows.empty()) continue;
            ++ran;
            for (const ElementConcentration& e : run.rows) {
                if (alloy.FractionOf(e.z) > 0.0) continue;
                Tally& t = by[e.z];
                ++t.results;
                t.detected += !e.belowLod;
                t.beyond3 += !(std::fabs(e.fraction) <= 1.5 * e.error2s);
            }
        }
        ASSERT_GE(ran, kSeeds - 2) << "runs with a result";
        ASSERT_TRUE(by.count(17)) << "the alloy mode reports Cl";
        // Cl by itself; the rest pooled, as by chance one of some thirty elements may show once.
        Tally all;
        for (const auto& [z, t] : by) {
            all.results += t.results, all.detected += t.detected, all.beyond3 += t.beyond3;
            SCOPED_TRACE(CElementLines::Symbol(z));
            EXPECT_LE(t.beyond3, kBeyond3Share * t.results) << t.beyond3 << " of " << t.results << " beyond 3 sigma";
        }
        const Tally& cl = by[17];
        EXPECT_LE(cl.detected, kDetectedShare * cl.results) << cl.detected << " of " << cl.results << " Cl results detected";
        EXPECT_LE(all.detected, kDetectedShare * all.results)
            << all.detected << " of " << all.results << " absent-element results detected";
    }
}

}  // namespace
