// An aluminium alloy in the alloy mode: its Mg and Si lie below their limits on the mode's beams,
// yet a percent of Mg absorbs Al K-alpha about as much as a tenth of the aluminium does. Left out
// of the matrix it read Al some 7 % low before the normalisation and so every other element as
// much high, with errors that knew nothing of it; a few percent of Zn also raised Al's limit at
// zero concentration past the point where a normalised element was taken for noise and dropped.
// Measured as a user runs it (the shipped alloy mode's beams through the engine, noise seeds);
// the certified compositions, made here and not tuned to, are the reference the results are
// judged by, the spread of the repeats the one their errors are judged by.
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

class AluminiumMatrix : public ServicesTest {
protected:
    std::vector<EngineRun> Runs(const sim::ReferenceSample& sample, int first, int count) {
        std::string error;
        std::vector<EngineRun> runs = RunSeedsOfStandIn(*context_, synth_, kModeAlloy, sample, first, count, error);
        EXPECT_EQ(runs.size(), static_cast<std::size_t>(count)) << error;
        return runs;
    }
    const sim::SpectrumSynthesizer synth_;
};

const std::vector<sim::ReferenceSample>& Alloys() {
    static const std::vector<sim::ReferenceSample> alloys = {
        Al6061(),
        Al5083(),
        {"Al 7075", "alloy", {{13, 0.899}, {30, 0.056}, {12, 0.025}, {29, 0.016}, {24, 0.0023}, {26, 0.0017}}},
    };
    return alloys;
}

struct Tally {
    std::vector<double> values;
    double sigma = 0.0;
    int within3 = 0;
};

// Every main element (1 % or more) within 3 sigma of its certified value in nearly every run, and
// Fe, Cu and Cr without a bias beyond twice the standard error of their mean; for all of them the
// reported error matches the spread of the repeats. The bound at zero narrows the spread of the
// others where Mg or Si read below it, and their errors take the noise Mg and Si pass on as held
// within their bounds, not that of their readings. A reading of Mg
// raised by noise is read with a smaller error than the truth would have (more Mg, more Al
// K-alpha absorbed, so less Mg per count): a few runs in a hundred lie just beyond 3 sigma. Mg and
// Si, where not detected, are reported so, with their limits.
TEST_F(AluminiumMatrix, AlloysReadWithinTheirErrorsWithMgAndSiBelowTheirLimits) {
    constexpr int kSeeds = 150;
    for (const sim::ReferenceSample& alloy : Alloys()) {
        SCOPED_TRACE(alloy.name);
        const std::vector<EngineRun> runs = Runs(alloy, 1, kSeeds);
        std::map<int, Tally> by;
        int undetected = 0;
        for (std::size_t r = 0; r < runs.size(); ++r) {
            ASSERT_FALSE(runs[r].rows.empty()) << "seed " << r + 1 << ": " << runs[r].error;
            for (const ElementConcentration& e : runs[r].rows) {
                const double truth = alloy.FractionOf(e.z);
                if (e.z == 12 || e.z == 14) {
                    EXPECT_GT(e.lod, 0.0) << e.symbol;
                    undetected += e.belowLod;
                }
                if (truth < 0.01 && e.z != 26 && e.z != 29 && e.z != 24) continue;
                if (truth == 0.0) continue;
                Tally& t = by[e.z];
                t.values.push_back(e.fraction);
                t.sigma += e.error2s / 2.0;
                t.within3 += std::fabs(e.fraction - truth) <= 1.5 * e.error2s;
            }
        }
        EXPECT_GT(undetected, kSeeds / 2) << "Mg and Si should mostly lie below their limits here";
        for (const auto& [z, t] : by) {
            SCOPED_TRACE(CElementLines::Symbol(z));
            const double truth = alloy.FractionOf(z);
            const double n = static_cast<double>(t.values.size());
            const Spread spread = SpreadOf(t.values);
            const double sigma = t.sigma / n;
            EXPECT_GT(spread.deviation / sigma, 0.6) << "spread " << spread.deviation << ", reported sigma " << sigma;
            EXPECT_LT(spread.deviation / sigma, 1.3) << "spread " << spread.deviation << ", reported sigma " << sigma;
            if (truth >= 0.01) {
                EXPECT_GE(t.within3, 0.97 * n) << "runs within 3 sigma of " << truth;
            }
            if (z == 26 || z == 29 || z == 24) {
                EXPECT_NEAR(spread.mean, truth, 2.0 * spread.deviation / std::sqrt(n)) << "mean of " << n << " runs";
            }
        }
    }
}

// Without noise a few percent of Zn and Cu must not make aluminium itself look like noise: Al is
// detected and every element that is there reads its value.
TEST_F(AluminiumMatrix, ZincAndCopperLeaveTheAluminiumBaseDetected) {
    const sim::ReferenceSample& alloy = Alloys()[2];
    const std::vector<EngineRun> runs = Runs(alloy, 0, 1);
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_FALSE(runs[0].rows.empty()) << runs[0].error;
    for (const ElementConcentration& e : runs[0].rows) {
        const double truth = alloy.FractionOf(e.z);
        if (truth >= 0.001 && e.z != 12) {
            EXPECT_FALSE(e.belowLod) << e.symbol;
            EXPECT_NEAR(e.fraction, truth, 0.02 * truth) << e.symbol;
        }
    }
}

}  // namespace
