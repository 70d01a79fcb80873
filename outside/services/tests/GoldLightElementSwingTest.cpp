// A gold alloy's Na, raised by noise in a beam that hardly sees it, can join the counted set after
// a first pass; normalised, it then trades its share with gold on every step, undamped, and the
// iteration used to end without a result. These seeds of the shipped Gold 18K did so in the alloy
// mode; through the engine each must give a result, with Na not detected and the majors read as
// the other seeds read them.
#include "StandInRuns.h"
#include "MeasurementEngine.h"
#include "TestContext.h"
#include "simulator/ReferenceSampleSet.h"
#include "simulator/SpectrumSynthesizer.h"

namespace {

class GoldLightElementSwing : public ServicesTest {};

TEST_F(GoldLightElementSwing, TheSeedsThatSwungGiveAResultWithoutNa) {
    const sim::ReferenceSample& gold = *sim::ReferenceSampleSet::Shipped().Find("Gold 18K");
    const sim::SpectrumSynthesizer synth;
    for (const int seed : {454, 663, 686}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::string error;
        const std::vector<EngineRun> runs = RunSeedsOfStandIn(*context_, synth, kModeAlloy, gold, seed, 1, error, 1);
        ASSERT_EQ(runs.size(), 1u) << error;
        ASSERT_FALSE(runs[0].rows.empty()) << runs[0].error;
        for (const ElementConcentration& row : runs[0].rows) {
            const double truth = gold.FractionOf(row.z);
            if (row.z == 11) {
                EXPECT_TRUE(row.belowLod) << "Na " << row.fraction << " limit " << row.lod;
                EXPECT_GT(row.lod, 0.0);
            }
            // The majors within 4 of their reported sigma, as a converged run reads them.
            if (truth >= 0.05) {
                EXPECT_NEAR(row.fraction, truth, 2.0 * row.error2s) << "z " << row.z;
            }
        }
    }
}

}  // namespace
