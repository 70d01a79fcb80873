// A 22-karat gold's heavy neighbours under its L lines (Pt, Hg: limits of one to two percent in
// the alloy and precious-metals modes): one noise reading let into the normalised sum took as
// much from gold, eight to fifteen of gold's sigma, as a light element's did. Through the engine,
// as a user runs it; the truth only judges the results.
#include "GoldNoiseSeeds.h"
#include "calc/ElementLines.h"
#include <algorithm>
#include <cmath>

namespace {

using HighKaratGoldHeavyElement = GoldNoiseSeeds;

using swept::kModePreciousMetals;

constexpr int kPt = 78, kHg = 80, kAu = 79;

// The seeds in which noise lifted Pt or Hg over its 3-sigma limit: it is not detected, its
// reported limit lies above its reading, and gold reads within 3 sigma of its content. (Seed 504,
// Hg at 3.5 sigma, passes the raised level too: that is the one in 2400 the level lets through.)
TEST_F(HighKaratGoldHeavyElement, NoiseOverTheThreeSigmaLimitStaysOutOfTheSum) {
    ExpectNoiseStaysOutOfTheSum({
        {kModePreciousMetals, 1599, kPt}, {kModePreciousMetals, 934, kPt}, {kModePreciousMetals, 779, kHg},
        {kModeAlloyPlus, 1639, kHg}}, 0.008);
}

// A heavy element that is there is still read: golds with 4 % Pt or 4 % Hg (well over the raised
// level) detect it in every run, within 3 sigma of its content in nearly all, in each mode that
// measures it (the alloy modes have no Pt).
TEST_F(HighKaratGoldHeavyElement, AHeavyElementThatIsThereIsStillCounted) {
    constexpr int kSeeds = 30;
    const std::pair<int, int> cases[] = {
        {kPt, kModePreciousMetals}, {kHg, kModeAlloy}, {kHg, kModeAlloyPlus}, {kHg, kModePreciousMetals}};
    for (const auto& [z, mode] : cases) {
        const sim::ReferenceSample sample = {"gold 22K with " + CElementLines::Symbol(z),
                                             "gold",
                                             {{kAu, 0.877}, {z, 0.04}, {47, 0.05}, {29, 0.033}}};
        SCOPED_TRACE(sample.name + " in mode " + std::to_string(mode));
        const std::vector<EngineRun> runs = Runs(mode, sample, 1, kSeeds);
        ASSERT_EQ(runs.size(), static_cast<std::size_t>(kSeeds));
        int detected = 0, within = 0;
        for (const EngineRun& run : runs) {
            ASSERT_FALSE(run.rows.empty()) << run.error;
            for (const ElementConcentration& e : run.rows)
                if (e.z == z) {
                    detected += e.belowLod ? 0 : 1;
                    within += std::fabs(e.fraction - 0.04) <= 1.5 * e.error2s ? 1 : 0;
                }
        }
        EXPECT_EQ(detected, kSeeds);
        EXPECT_GE(within, kSeeds - 1);
    }
}

}  // namespace
