// A 22-karat gold in the modes whose beams see its light elements only at percents (the alloy
// and precious-metals modes): one noise reading of Cl or S let into the normalised sum takes two
// to three percent from gold, some fifteen of gold's sigma. At the 3-sigma rule's own rate that
// alone spread gold's repeats twice as wide as its reported error. Through the engine, as a user
// runs it; the truth only judges the results.
#include "GoldNoiseSeeds.h"
#include "calc/ElementLines.h"
#include <algorithm>
#include <cmath>

namespace {

using HighKaratGoldLightElement = GoldNoiseSeeds;

using swept::kModePreciousMetals;

bool Light(int z) { return z >= 11 && z <= 17; }

// The seeds in which noise lifted Cl or S just over its 3-sigma limit: it is not detected, its
// reported limit lies above its reading, and gold reads within 3 sigma of its content.
TEST_F(HighKaratGoldLightElement, NoiseJustOverTheThreeSigmaLimitStaysOutOfTheSum) {
    ExpectNoiseStaysOutOfTheSum({
        {kModeAlloy, 4, 17}, {kModeAlloy, 165, 16}, {kModeAlloy, 199, 17},
        {kModePreciousMetals, 4, 17}, {kModePreciousMetals, 199, 17}}, 0.01);
}

// Gold's spread over 400 runs against its mean reported sigma, within a factor 1.3 either way, in
// both modes; no light element counted in more than the 3-sigma rule's share of the runs.
TEST_F(HighKaratGoldLightElement, GoldsRepeatsScatterAsItsErrorsSay) {
    constexpr int kSeeds = 400;
    constexpr double kFactor = 1.3;
    for (const int mode : {kModeAlloy, kModePreciousMetals}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        const std::vector<EngineRun> runs = Runs(mode, Gold22(), 1, kSeeds);
        ASSERT_EQ(runs.size(), static_cast<std::size_t>(kSeeds));
        std::vector<double> gold;
        double sigma = 0.0;
        long light = 0, lightDetected = 0;
        for (const EngineRun& run : runs) {
            ASSERT_FALSE(run.rows.empty()) << run.error;
            for (const ElementConcentration& e : run.rows) {
                if (e.z == 79) {
                    gold.push_back(e.fraction);
                    sigma += e.error2s / 2.0;
                }
                if (Light(e.z)) {
                    ++light;
                    lightDetected += e.belowLod ? 0 : 1;
                }
            }
        }
        ASSERT_EQ(gold.size(), static_cast<std::size_t>(kSeeds));
        const double ratio = SpreadOf(gold).deviation / (sigma / kSeeds);
        EXPECT_TRUE(ratio > 1.0 / kFactor && ratio < kFactor) << "gold's spread over its sigma: " << ratio;
        EXPECT_LE(lightDetected, 0.003 * static_cast<double>(light)) << lightDetected << " of " << light;
    }
}

// A light element that is there is still read: 4 % Si (a casting's) in place of gold, far over
// its raised level, is detected in every run and within 3 sigma of its content in nearly all.
TEST_F(HighKaratGoldLightElement, ALightElementThatIsThereIsStillCounted) {
    constexpr int kSeeds = 40;
    const sim::ReferenceSample withSi = {"gold 22K with Si", "gold", {{79, 0.877}, {14, 0.04}, {47, 0.05}, {29, 0.033}}};
    const std::vector<EngineRun> runs = Runs(kModeAlloy, withSi, 1, kSeeds);
    ASSERT_EQ(runs.size(), static_cast<std::size_t>(kSeeds));
    int detected = 0, within = 0;
    for (const EngineRun& run : runs) {
        ASSERT_FALSE(run.rows.empty()) << run.error;
        for (const ElementConcentration& e : run.rows)
            if (e.z == 14) {
                detected += e.belowLod ? 0 : 1;
                within += std::fabs(e.fraction - 0.04) <= 1.5 * e.error2s ? 1 : 0;
            }
    }
    EXPECT_EQ(detected, kSeeds);
    EXPECT_GE(within, kSeeds - 1);
}

}  // namespace
