// The error of a normalised near-pure base whose light elements must pass a raised decision
// level, measured as a user runs it (the shipped alloy modes through the engine, 600 noise seeds).
// In a titanium or a copper, the noise of Al, P or S at zero would move the base by several of its
// sigma, so they count only above a raised level; their counted-or-not swing was taken about the
// 3-sigma limit all the same: a run whose S read at 2.5 of its sigma charged the base with a swing
// about 3 sigma where S counts only above 3.7, and in one run of fifteen the base's error rose to
// several times its counting error. The sample's truth only judges the results.
#include "EngineTest.h"
#include "SweptSamples.h"
#include "calc/ElementLines.h"

namespace {

using PureBaseSwingLevel = EngineTest;

// Over 600 runs from seed 2001 the base's spread within a factor 1.3 of its mean reported sigma.
// With the swing about the 3-sigma limit the titanium's sigma in mode 5 was 1.5 times its spread
// (spread/sigma 0.67) and the copper's 1.3 times (0.77).
TEST_F(PureBaseSwingLevel, TheBaseErrorFollowsTheLevelItsLightElementsPass) {
    constexpr int kFirst = 2001, kSeeds = 600;
    constexpr double kFactor = 1.3;
    struct Case {
        const char* sample;
        int base, mode;
    };
    const Case cases[] = {
        {"Ti grade 2", 22, kModeAlloy},
        {"Cu 110", 29, kModeAlloy},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sample) + " in mode " + std::to_string(c.mode));
        const sim::ReferenceSample* sample = swept::Named(c.sample);
        ASSERT_NE(sample, nullptr);
        const std::vector<EngineRun> runs = Runs(c.mode, *sample, kFirst, kSeeds);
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
