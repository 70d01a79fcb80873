// In a normalised alloy an element reported as not detected takes no share of the sum. A light
// element raised by noise in a beam that hardly sees it could join the counted set after one pass
// and, in the matrix its own share made, fall back below its limit: the set swung from pass to
// pass, and the last pass left it in the sum while the result read it as not detected, the
// majors tens of percent low. These seeds did so through the engine in the shipped modes.
#include "StandInRuns.h"
#include "MeasurementEngine.h"
#include "TestContext.h"
#include "simulator/SpectrumSynthesizer.h"

namespace {

class UndetectedShare : public ServicesTest {};

TEST_F(UndetectedShare, TheDetectedElementsMakeTheWholeAlloyAndTheMajorsReadTrue) {
    const sim::ReferenceSample gold14{"gold 14K", "gold", {{79, 0.585}, {29, 0.27}, {47, 0.1}, {30, 0.045}}};
    const sim::ReferenceSample bronze{"tin bronze", "alloy", {{29, 0.88}, {50, 0.10}, {30, 0.02}}};
    const sim::ReferenceSample cuNi{"Cu-Ni 70/30", "alloy", {{29, 0.687}, {28, 0.30}, {26, 0.008}, {25, 0.005}}};
    const struct {
        const sim::ReferenceSample& sample;
        int mode;
        int seed;
    } cases[] = {
        {gold14, kModeAlloy, 431},
        {bronze, kModeAlloy, 531},
        {cuNi, kModeAlloyPlus, 90},
    };
    const sim::SpectrumSynthesizer synth;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sample.name + " mode " + std::to_string(c.mode) + " seed " + std::to_string(c.seed));
        std::string error;
        const std::vector<EngineRun> runs = RunSeedsOfStandIn(*context_, synth, c.mode, c.sample, c.seed, 1, error, 1);
        ASSERT_EQ(runs.size(), 1u) << error;
        ASSERT_FALSE(runs[0].rows.empty()) << runs[0].error;
        double detected = 0.0;
        for (const ElementConcentration& row : runs[0].rows) {
            if (!row.belowLod)
                detected += row.fraction;
            const double truth = c.sample.FractionOf(row.z);
            if (row.z == 11) {
                EXPECT_TRUE(row.belowLod) << "Na " << row.fraction << " limit " << row.lod;
            }
            // The majors within 4 of their reported sigma and 2 % of their value.
            if (truth >= 0.05) {
                EXPECT_FALSE(row.belowLod) << "z " << row.z;
                EXPECT_NEAR(row.fraction, truth, 2.0 * row.error2s) << "z " << row.z;
                EXPECT_NEAR(row.fraction, truth, 0.02 * truth) << "z " << row.z;
            }
        }
        EXPECT_NEAR(detected, 1.0, 1e-6);
    }
}

}  // namespace
