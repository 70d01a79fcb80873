// The error of a normalised near-pure base over repeated runs as a user runs them (the shipped
// alloy modes through the engine): its minors at their limits are counted in some runs and left
// to the base in others, and the base's reported sigma must cover that swing as well as its
// counting noise. The sample's truth only judges the results.
#include "EngineTest.h"
#include "SweptSamples.h"
#include "calc/ElementLines.h"
#include <algorithm>
#include <cmath>

namespace {

using NearPureBaseError = EngineTest;

const sim::ReferenceSample& Made(const std::string& name) {
    for (const sim::ReferenceSample& s : swept::MoreMade())
        if (s.name == name) return s;
    static const sim::ReferenceSample none;
    ADD_FAILURE() << "no sample " << name;
    return none;
}

// Ni 200 (Cu 0.15 % and Si 0.05 % at their limits) in both alloy modes, a Cu 110 (Ag and Pb at
// theirs) and a grade 2 titanium (whose base of 0.02 % spread swings with light elements that
// noise lifts to their limits): over 200 runs the base's spread within a factor 1.3 of its mean
// reported sigma, and where the sample holds nothing the beams cannot measure (O, C,
// N, whose content the base reads as its own) the base within 3 sigma of its content in 85 % of
// the runs (a reading of Cu below twice its noise still leaves its content to the base). Left to
// the base without their noise, the minors read Ni 0.15 % high with a sigma of 0.03 % in half the
// runs of the three-beam mode (within 3 sigma in 47 %), and the spreads of Cu 110 and of the
// titanium were 3.9 and 1.7 times their sigma.
TEST_F(NearPureBaseError, TheBaseCoversItsMinorsAtTheirLimits) {
    constexpr int kSeeds = 200;
    constexpr double kFactor = 1.3;
    constexpr double kWithin3Share = 0.85;
    struct Case {
        const char* sample;
        int base, mode;
    };
    const Case cases[] = {
        {"Ni 200", 28, kModeAlloyPlus},
        {"Ni 200", 28, kModeAlloy},
        {"Cu 110", 29, kModeAlloy},
        {"Ti grade 2", 22, kModeAlloy},
    };
    for (const Case& c : cases) {
        const sim::ReferenceSample& sample = Made(c.sample);
        SCOPED_TRACE(std::string(c.sample) + " in mode " + std::to_string(c.mode));
        const double truth = sample.FractionOf(c.base);
        const std::vector<EngineRun> runs = Runs(c.mode, sample, 1, kSeeds);
        int within = 0;
        for (std::size_t r = 0; r < runs.size(); ++r) {
            ASSERT_FALSE(runs[r].rows.empty()) << "seed " << r + 1 << ": " << runs[r].error;
            for (const ElementConcentration& e : runs[r].rows)
                if (e.z == c.base) within += std::fabs(e.fraction - truth) <= 1.5 * e.error2s;
        }
        const SpreadAndSigma base = SpreadAgainstSigma(runs, c.base);
        ASSERT_EQ(base.results, static_cast<std::size_t>(kSeeds));
        EXPECT_TRUE(base.spread < kFactor * base.sigma && base.spread > base.sigma / kFactor)
            << CElementLines::Symbol(c.base) << ": spread " << base.spread << " against a reported sigma of "
            << base.sigma;
        const bool unmeasured = std::any_of(sample.elements.begin(), sample.elements.end(),
                                            [](const sim::ElementFraction& f) { return f.z < 11; });
        if (!unmeasured) {
            EXPECT_GE(within, kWithin3Share * kSeeds) << within << " of " << kSeeds << " runs within 3 sigma";
        }
    }
}

}  // namespace

namespace {

// Where a trace at its limit makes most of the base's error (Cu in a nickel, counted in about
// half the runs), the base's mean reported sigma follows its spread to within 15 %: over 400 runs
// from seed 2001 in the three-beam mode, Ni 200 and a nickel with 0.2 % Cu. Charged with the
// swing at its reading, a run carried on average the swing smoothed over the reading's noise,
// too little about the limit where it peaks: the spreads were 1.27 and 1.18 times the sigma.
TEST_F(NearPureBaseError, TheBaseFollowsTheSwingOfATraceAtItsLimit) {
    constexpr int kFirst = 2001, kSeeds = 400;
    constexpr double kFactor = 1.15;
    const sim::ReferenceSample nickelCu{
        "Ni Cu 0.2", "alloy", {{28, 0.9925}, {26, 0.0025}, {25, 0.002}, {29, 0.002}, {14, 0.0005}}};
    struct Case {
        const sim::ReferenceSample& sample;
        int base, mode;
    };
    const Case cases[] = {
        {Made("Ni 200"), 28, kModeAlloyPlus},
        {nickelCu, 28, kModeAlloyPlus},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sample.name + " in mode " + std::to_string(c.mode));
        const std::vector<EngineRun> runs = Runs(c.mode, c.sample, kFirst, kSeeds);
        for (std::size_t r = 0; r < runs.size(); ++r)
            ASSERT_FALSE(runs[r].rows.empty()) << "seed " << kFirst + r << ": " << runs[r].error;
        const SpreadAndSigma base = SpreadAgainstSigma(runs, c.base);
        ASSERT_EQ(base.results, static_cast<std::size_t>(kSeeds));
        EXPECT_TRUE(base.spread < kFactor * base.sigma && base.spread > base.sigma / kFactor)
            << CElementLines::Symbol(c.base) << ": spread " << base.spread << " against a reported sigma of "
            << base.sigma;
    }
}

}  // namespace
