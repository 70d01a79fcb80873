// Repeated measurements as a user runs them (the shipped modes' beams, filters and balance rules
// through the engine's calculation): the reported errors against the spread of the results, and
// runs of noise that once let a light element its beam cannot see into a normalised matrix. The
// sample's truth only judges the results.
#include "EngineTest.h"
#include "calc/ElementLines.h"
#include "interfaces/QelModeManager.h"
#include "simulator/ReferenceSampleSet.h"
#include "simulator/SpectrumSynthesizer.h"
#include <cmath>
#include <map>

namespace {

using MeasurementSpread = EngineTest;

struct Case {
    sim::ReferenceSample sample;
    int mode;
};

const sim::ReferenceSample& Shipped(const char* name) { return *sim::ReferenceSampleSet::Shipped().Find(name); }

// The reported 1-sigma of each element well above its limit (five times its mean limit) against
// the standard deviation of its results over 100 runs: within a factor 1.3 either way, for
// normalised alloys, a soil with its oxide balance and a polymer, shipped samples and
// compositions no mode was tuned to.
TEST_F(MeasurementSpread, TheReportedErrorsMatchTheSpreadOfRepeatedRuns) {
    constexpr int kSeeds = 100;
    constexpr double kFactor = 1.3;
    const std::vector<Case> cases = {
        {Shipped("SS 316"), kModeAlloy},
        {Shipped("Inconel 625"), kModeAlloy},
        {Shipped("Gold 18K"), kModeAlloy},
        {Shipped("Soil SL-1"), kModeSoil},
        {Shipped("PE RoHS"), kModeRohs},
        {{"Cu-Ni 70/30", "alloy", {{29, 0.687}, {28, 0.30}, {26, 0.008}, {25, 0.005}}}, kModeAlloy},
        {{"Ti-3Al-2.5V", "alloy", {{22, 0.942}, {13, 0.03}, {23, 0.025}, {26, 0.003}}}, kModeAlloy},
        {{"soil Fe 3 Zn 0.2", "soil",
          {{8, 0.48}, {14, 0.30}, {13, 0.08}, {20, 0.04}, {26, 0.03}, {19, 0.02}, {12, 0.015}, {11, 0.01},
           {22, 0.004}, {30, 0.002}, {6, 0.019}}},
         kModeSoil},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sample.name);
        const std::vector<EngineRun> runs = Runs(c.mode, c.sample, 1, kSeeds);
        struct Sums {
            std::vector<double> values;
            double sigma = 0.0, lod = 0.0;
        };
        std::map<int, Sums> by;
        for (const EngineRun& run : runs) {
            ASSERT_FALSE(run.rows.empty()) << run.error;
            for (const ElementConcentration& e : run.rows) {
                Sums& s = by[e.z];
                s.values.push_back(e.fraction);
                s.sigma += e.error2s / 2.0;
                s.lod += e.lod;
            }
        }
        int checked = 0;
        for (const auto& [z, s] : by) {
            const double n = static_cast<double>(s.values.size());
            if (c.sample.FractionOf(z) < 5.0 * s.lod / n) continue;
            const double spread = SpreadOf(s.values).deviation;
            const double ratio = spread / (s.sigma / n);
            EXPECT_TRUE(ratio > 1.0 / kFactor && ratio < kFactor)
                << CElementLines::Symbol(z) << ": spread " << spread << " against a reported sigma of " << s.sigma / n;
            ++checked;
        }
        EXPECT_GE(checked, 2);
    }
}

// Every seed of ranges in which noise once lifted Na (which the alloy mode's 40 kV beam cannot
// measure) over its limit: it joined the normalised matrix at tens of percent, took as much from
// every other element, or kept the iteration from converging. Each run now gives a result, Na is
// never detected, and every main element stays within 5 sigma of its value.
TEST_F(MeasurementSpread, NoiseNeverLetsALightElementItsBeamCannotSeeIntoAnAlloy) {
    struct Range {
        sim::ReferenceSample sample;
        int first, count;
    };
    const std::vector<Range> ranges = {
        {Shipped("Inconel 625"), 1, 100},
        {Shipped("Gold 18K"), 1, 100},
        {Shipped("SS 316"), 1, 200},
        {{"gold 14K", "gold", {{79, 0.585}, {29, 0.27}, {47, 0.1}, {30, 0.045}}}, 1, 200},
    };
    for (const Range& range : ranges) {
        SCOPED_TRACE(range.sample.name);
        const std::vector<EngineRun> runs = Runs(kModeAlloy, range.sample, range.first, range.count);
        for (std::size_t r = 0; r < runs.size(); ++r) {
            const int seed = range.first + static_cast<int>(r);
            ASSERT_FALSE(runs[r].rows.empty()) << "seed " << seed << ": " << runs[r].error;
            for (const ElementConcentration& e : runs[r].rows) {
                if (e.z == 11) {
                    EXPECT_TRUE(e.belowLod) << "seed " << seed << ": Na " << e.fraction << " limit " << e.lod;
                }
                const double truth = range.sample.FractionOf(e.z);
                if (truth >= 0.03) {
                    EXPECT_NEAR(e.fraction, truth, 5.0 * e.error2s / 2.0) << "seed " << seed << ": " << e.symbol;
                }
            }
        }
    }
}

}  // namespace
