// An absent light element in a steel or nickel alloy has a region that expects well under a
// count: Na's window and side windows hold a few counts of the neighbours' L-line tails. Taken from
// those few observed counts, the noise of a net shrank exactly when its background came out low,
// which is when the net came out high: Na read several sigma above zero in 1-2 % of runs where
// the 3-sigma rule allows 0.3 %. The noise comes from what the fit's model expects there now.
// Measured as a user runs it (the alloy mode's beams through the engine), on shipped alloys and
// on compositions no mode was tuned to.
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

class SparseRegionLimit : public ServicesTest {};

struct Tally {
    int results = 0, beyond3 = 0, detected = 0, zeroLimit = 0;
};

TEST_F(SparseRegionLimit, AbsentLightElementsOfSteelsAndNickelAlloysStayWithinTheirErrorsAndUndetected) {
    constexpr int kSeeds = 400;
    // The 3-sigma rule's two-sided 0.27 %, with its statistical margin over 400 results.
    constexpr double kBeyond3Share = 0.005;
    // One-sided 0.13 %, with its margin over the few thousand results of a sample.
    constexpr double kDetectedShare = 0.003;
    const auto& shipped = sim::ReferenceSampleSet::Shipped();
    const std::vector<sim::ReferenceSample> samples = {
        *shipped.Find("SS 316"),
        *shipped.Find("Inconel 625"),
        {"duplex 2205", "alloy", {{26, 0.675}, {24, 0.22}, {28, 0.055}, {42, 0.031}, {25, 0.015}, {14, 0.004}}},
        {"alloy 600",
         "alloy",
         {{28, 0.74}, {24, 0.155}, {26, 0.08}, {25, 0.01}, {29, 0.005}, {14, 0.005}, {22, 0.003}, {13, 0.002}}},
    };
    const sim::SpectrumSynthesizer synth;
    for (const sim::ReferenceSample& sample : samples) {
        SCOPED_TRACE(sample.name);
        std::string error;
        const std::vector<EngineRun> runs = RunSeedsOfStandIn(*context_, synth, kModeAlloy, sample, 1, kSeeds, error);
        ASSERT_EQ(runs.size(), static_cast<std::size_t>(kSeeds)) << error;
        std::map<int, Tally> by;
        Tally all;
        for (std::size_t r = 0; r < runs.size(); ++r) {
            ASSERT_FALSE(runs[r].rows.empty()) << "seed " << r + 1 << ": " << runs[r].error;
            for (const ElementConcentration& e : runs[r].rows) {
                if (e.z < 11 || e.z > 17 || sample.FractionOf(e.z) > 0.0) continue;
                for (Tally* t : {&by[e.z], &all}) {
                    ++t->results;
                    t->beyond3 += !(std::fabs(e.fraction) <= 1.5 * e.error2s);
                    t->detected += !e.belowLod;
                    t->zeroLimit += !(e.lod > 0.0);
                }
            }
        }
        ASSERT_GE(by.size(), 5u) << "the alloy mode reports the light elements";
        for (const auto& [z, t] : by) {
            SCOPED_TRACE(CElementLines::Symbol(z));
            EXPECT_LE(t.beyond3, kBeyond3Share * t.results) << t.beyond3 << " of " << t.results << " beyond 3 sigma";
            EXPECT_EQ(t.zeroLimit, 0);
        }
        EXPECT_LE(all.detected, kDetectedShare * all.results)
            << all.detected << " of " << all.results << " absent light-element results detected";
    }
}

} // namespace
