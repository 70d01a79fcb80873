// Nickel and cobalt alloys in the alloy modes: half a percent of Al in Inconel 718 lies below its
// limit on the mode's beams. Dropped from the normalised sum, it read every other element 0.5 %
// high even without noise, and Ni lay beyond 3 sigma in half of the runs. Entered at its reading
// cut at zero, its noise reaches the others by the spread of that value: passed on whole, it
// made the errors of an alloy without Al too wide. Measured as a user runs it (the shipped modes'
// beams through the engine, noise seeds, and seed 0 for the expected counts); the compositions,
// made here and not tuned to, are the reference the results are judged by, the spread of the
// repeats the one their errors are judged by.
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

struct Alloy {
    sim::ReferenceSample sample;
    int mode;
};

class NickelAlloyError : public ServicesTest {
protected:
    std::vector<EngineRun> Runs(const Alloy& alloy, int first, int count) {
        std::string error;
        std::vector<EngineRun> runs = RunSeedsOfStandIn(*context_, synth_, alloy.mode, alloy.sample, first, count, error);
        EXPECT_EQ(runs.size(), static_cast<std::size_t>(count)) << error;
        return runs;
    }
    const sim::SpectrumSynthesizer synth_;
};

// W-bearing cobalt alloys in the mode that measures W.
const std::vector<Alloy>& Alloys() {
    static const std::vector<Alloy> alloys = {
        {{"Inconel 718",
          "alloy",
          {{28, 0.53}, {24, 0.19}, {26, 0.18}, {41, 0.05}, {42, 0.03}, {22, 0.01}, {13, 0.005}, {27, 0.005}}},
         kModeAlloy},
        {*sim::ReferenceSampleSet::Shipped().Find("Inconel 625"), kModeAlloy},
        {{"Waspaloy", "alloy", {{28, 0.573}, {24, 0.195}, {27, 0.135}, {42, 0.043}, {22, 0.03}, {13, 0.014}, {26, 0.01}}},
         kModeAlloy},
        {{"alloy 600",
          "alloy",
          {{28, 0.74}, {24, 0.155}, {26, 0.08}, {25, 0.01}, {29, 0.005}, {14, 0.005}, {22, 0.003}, {13, 0.002}}},
         kModeAlloy},
        {{"Co 61 Cr 28 W 4.5",
          "alloy",
          {{27, 0.605}, {24, 0.28}, {74, 0.045}, {28, 0.025}, {26, 0.025}, {14, 0.011}, {25, 0.009}}},
         kModeAlloyPlus},
    };
    return alloys;
}

// The elements whose readings are judged against their values, and those whose errors are
// judged against their spread. Si beside W is left to the W M lines that lie on its line.
constexpr double kMajor = 0.03;
constexpr double kMain = 0.01;
bool Judged(const Alloy& alloy, int z) {
    return alloy.sample.FractionOf(z) >= kMain && !(z == 14 && alloy.sample.FractionOf(74) > 0.0);
}

// Without noise every major element reads its value: Al below its limit missing from the sum
// moved them all by its share.
TEST_F(NickelAlloyError, ExpectedCountsReadTheMajorElements) {
    for (const Alloy& alloy : Alloys()) {
        SCOPED_TRACE(alloy.sample.name);
        const std::vector<EngineRun> runs = Runs(alloy, 0, 1);
        ASSERT_EQ(runs.size(), 1u);
        ASSERT_FALSE(runs[0].rows.empty()) << runs[0].error;
        for (const ElementConcentration& e : runs[0].rows) {
            const double truth = alloy.sample.FractionOf(e.z);
            if (truth >= kMajor) {
                EXPECT_NEAR(e.fraction, truth, 0.003 * truth) << e.symbol;
            }
        }
    }
}

struct Tally {
    std::vector<double> values;
    double sigma = 0.0;
    int beyond3 = 0;
};

// Over 200 seeds every major element's mean lies within 0.3 % of its value, every main one's
// spread of the repeats matches its reported error within a factor 1.3 either way, and at most
// one run in a hundred lies beyond 3 sigma.
TEST_F(NickelAlloyError, MainElementsReadWithinTheirErrors) {
    constexpr int kSeeds = 200;
    constexpr double kFactor = 1.3;
    for (const Alloy& alloy : Alloys()) {
        SCOPED_TRACE(alloy.sample.name);
        const std::vector<EngineRun> runs = Runs(alloy, 1, kSeeds);
        std::map<int, Tally> by;
        for (std::size_t r = 0; r < runs.size(); ++r) {
            ASSERT_FALSE(runs[r].rows.empty()) << "seed " << r + 1 << ": " << runs[r].error;
            for (const ElementConcentration& e : runs[r].rows) {
                if (!Judged(alloy, e.z)) continue;
                const double truth = alloy.sample.FractionOf(e.z);
                Tally& t = by[e.z];
                t.values.push_back(e.fraction);
                t.sigma += e.error2s / 2.0;
                t.beyond3 += !(std::fabs(e.fraction - truth) <= 1.5 * e.error2s);
            }
        }
        EXPECT_GE(by.size(), 3u);
        for (const auto& [z, t] : by) {
            SCOPED_TRACE(CElementLines::Symbol(z));
            const double truth = alloy.sample.FractionOf(z);
            const double n = static_cast<double>(t.values.size());
            const Spread spread = SpreadOf(t.values);
            const double sigma = t.sigma / n;
            if (truth >= kMajor) {
                EXPECT_NEAR(spread.mean, truth, 0.003 * truth) << "mean of " << n << " runs";
            }
            EXPECT_GT(spread.deviation / sigma, 1.0 / kFactor) << "spread " << spread.deviation << ", reported sigma " << sigma;
            EXPECT_LT(spread.deviation / sigma, kFactor) << "spread " << spread.deviation << ", reported sigma " << sigma;
            EXPECT_LE(t.beyond3, kSeeds / 100) << "runs beyond 3 sigma of " << truth;
        }
    }
}

}  // namespace
