// W's M lines in the light-element beam of the alloy modes, read as a user runs them. W is
// measured on the 40 kV beam, and its M lines lie on Si K-alpha and near Al K-alpha in the light
// beam, where the fit takes them off at the intensity W's own line shows. Taken at W's share of
// the normalised sum instead, they came off at the calibration's scale whatever the item showed:
// a fifth weaker item (held a little off the window, a small or curved one) read Si and Al
// percents below zero and its majors off; and over repeats they carried the noise of the sum (an
// implied Al cut at zero among it) into Si. What a row takes off for W shares W's noise, so the
// rows' covariances carry it too: without, W scattered up to a quarter wider than its error. The
// compositions are made here, none tuned to.
#include "AlloyReadings.h"
#include "EngineTest.h"
#include <cmath>

namespace {

constexpr int kAl = 13, kSi = 14;

sim::ReferenceSample CoCrWNi() {
    return {"Co-Cr-W-Ni", "alloy", {{27, 0.505}, {24, 0.20}, {74, 0.15}, {28, 0.10}, {26, 0.03}, {25, 0.015}}};
}
sim::ReferenceSample NiCrWCo() {
    return {"Ni-Cr-W-Co", "alloy", {{28, 0.505}, {24, 0.20}, {74, 0.15}, {27, 0.10}, {26, 0.03}, {25, 0.015}}};
}
sim::ReferenceSample NiMoCrW() {
    return {"Ni-Mo-Cr-W", "alloy",
            {{28, 0.574}, {42, 0.16}, {24, 0.155}, {26, 0.055}, {74, 0.0375}, {27, 0.01}, {25, 0.005}, {23, 0.0035}}};
}

class WeakerTungstenItem : public EngineTest {
protected:
    // One noise-free run whose spectra are those of a tube current `scale` times the mode's, read
    // as the mode's: every line and the scatter scaled alike.
    std::vector<ElementConcentration> ReadScaled(int modeId, const sim::ReferenceSample& sample, double scale) {
        std::vector<sim::BeamSettings> beams;
        QelPtr<QelMode> mode = Select(modeId, beams);
        std::vector<sim::BeamSettings> shown = beams;
        for (sim::BeamSettings& b : shown) b.uA *= scale;
        std::vector<ElementConcentration> rows;
        std::string error;
        EXPECT_TRUE(mode && engine_->Calculate(mode.Get(), beams, Spectra(sample, shown, 0), rows, error)) << error;
        return rows;
    }
};

// Noise-free, at 0.8 and 0.9 times the intensity: the majors within 2 % of their values, nothing
// absent detected, and Si and Al, under W's M lines, within their own sigma of zero.
TEST_F(WeakerTungstenItem, ReadsItsCompositionAndNoSiWhateverItsIntensity) {
    for (int mode : {kModeAlloy, kModeAlloyPlus})
        for (const sim::ReferenceSample& sample : {CoCrWNi(), NiMoCrW()})
            for (double scale : {0.8, 0.9}) {
                SCOPED_TRACE(sample.name + " in mode " + std::to_string(mode) + " at " + std::to_string(scale));
                const std::vector<ElementConcentration> rows = ReadScaled(mode, sample, scale);
                ASSERT_FALSE(rows.empty());
                ExpectAlloyReadsItsComposition(sample, rows);
                for (const ElementConcentration& e : rows)
                    if (e.z == kSi || e.z == kAl) {
                        EXPECT_LE(std::fabs(e.fraction), e.error2s / 2.0)
                            << e.symbol << " " << e.fraction << " +- " << e.error2s << " (2 sigma)";
                    }
            }
}

// Over 400 seeds in the two-beam mode, W's reported error covers its scatter: its spread at most
// 1.1 times its mean sigma (the spread's own standard error is 3.5 %), and not below 1/1.3 of it.
TEST_F(WeakerTungstenItem, TungstenErrorCoversItsScatter) {
    constexpr int kSeeds = 400, kW = 74;
    for (const sim::ReferenceSample& sample : {CoCrWNi(), NiCrWCo(), NiMoCrW()}) {
        SCOPED_TRACE(sample.name);
        const std::vector<EngineRun> runs = Runs(kModeAlloy, sample, 1, kSeeds);
        std::vector<double> values, sigmas;
        for (const EngineRun& run : runs)
            for (const ElementConcentration& e : run.rows)
                if (e.z == kW) {
                    values.push_back(e.fraction);
                    sigmas.push_back(e.error2s / 2.0);
                }
        ASSERT_EQ(values.size(), static_cast<std::size_t>(kSeeds));
        const double ratio = SpreadOf(values).deviation / SpreadOf(sigmas).mean;
        EXPECT_LT(ratio, 1.1) << "W's spread over its reported sigma";
        EXPECT_GT(ratio, 1.0 / 1.3) << "W's spread over its reported sigma";
    }
}

}  // namespace
