// A gold layer over an iron-based item in the alloy modes, as a user runs them: the layer takes
// more of the base's Fe K-alpha than of its K-beta, and the uniform calculation read that
// K-beta's excess as Co (0.2 to 0.7 %, detected in most runs of a 1 mg/cm2 layer on steel). The
// layers and bases are made here; the truth only judges the results.
#include "PlatedSteel.h"

namespace {

using namespace platedsteel;

class GoldLayerOverIron : public EngineTest {};

// No Co in the base: over 30 seeds Co is detected in at most one run (the 3-sigma rule's rate
// with its margin), and the noise-free run reads it within its error of none.
TEST_F(GoldLayerOverIron, ShowsNoCobaltUnderTheIronKBeta) {
    constexpr int kSeeds = 30;
    const sim::ReferenceSample samples[] = {
        Plated("steel", kSteel, 1.0),
        Plated("iron", {{26, 1.0}}, 3.0),
        Plated("iron-nickel", {{26, 0.6}, {28, 0.4}}, 1.0),
    };
    for (int mode : {kModeAlloy, kModeAlloyPlus})
        for (const sim::ReferenceSample& sample : samples) {
            SCOPED_TRACE(sample.name + " in mode " + std::to_string(mode));
            const std::vector<EngineRun> noiseFree = Runs(mode, sample, 0, 1);
            ASSERT_EQ(noiseFree.size(), 1u);
            ASSERT_FALSE(noiseFree[0].rows.empty()) << noiseFree[0].error;
            for (const ElementConcentration& e : noiseFree[0].rows)
                if (e.z == kCo) {
                    EXPECT_LE(std::fabs(e.fraction), e.error2s) << "noise-free Co " << e.fraction;
                    EXPECT_TRUE(e.belowLod);
                }
            const std::vector<EngineRun> runs = Runs(mode, sample, 1, kSeeds);
            const Detections co = CobaltDetected(runs);
            EXPECT_LE(co.count, 1) << co.shown;
        }
}

// Co that is there is still read: 1 % of a steel under the same layer is detected in every run,
// and its ratio to Fe is the base's within a tenth.
TEST_F(GoldLayerOverIron, ReadsTheCobaltOfTheBase) {
    constexpr int kSeeds = 20;
    const sim::ReferenceSample sample = Plated("cobalt steel", {{26, 0.69}, {24, 0.18}, {28, 0.10}, {25, 0.02}, {27, 0.01}}, 1.0);
    for (int mode : {kModeAlloy, kModeAlloyPlus}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        const std::vector<EngineRun> runs = Runs(mode, sample, 0, kSeeds);
        int detected = 0;
        for (std::size_t r = 0; r < runs.size(); ++r) {
            ASSERT_FALSE(runs[r].rows.empty()) << "seed " << r << ": " << runs[r].error;
            double co = 0.0, fe = 0.0;
            for (const ElementConcentration& e : runs[r].rows) {
                if (e.z == kCo) {
                    co = e.fraction;
                    detected += e.belowLod ? 0 : 1;
                }
                if (e.z == kFe) fe = e.fraction;
            }
            if (r == 0) {
                EXPECT_NEAR(co / fe, 0.01 / 0.69, 0.1 * 0.01 / 0.69) << "noise-free Co " << co << ", Fe " << fe;
            }
        }
        EXPECT_EQ(detected, kSeeds);
    }
}

}  // namespace
