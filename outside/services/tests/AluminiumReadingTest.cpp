// Aluminium alloys in the alloy mode as a user runs them (the mode's beams through the engine):
// every run gives a result, and Mg and Si, which the light-element beam measures on a few counts
// a channel, read their content with errors that match the spread of repeated runs. The
// compositions are made here, not tuned to.
#include "AluminiumSamples.h"
#include "StandInRuns.h"
#include "MeasurementEngine.h"
#include "TestContext.h"
#include "calc/ElementLines.h"
#include "interfaces/QelModeManager.h"
#include "simulator/ReferenceSampleSet.h"
#include "simulator/SpectrumSynthesizer.h"
#include <cmath>

namespace {

class AluminiumReading : public ServicesTest {
protected:
    // One run of each seed from `first` on, in the alloy mode's beams measured `longer` times as long.
    std::vector<EngineRun> Runs(const sim::ReferenceSample& sample, int first, int count, double longer = 1.0) {
        QelPtr<QelModeManager> modes = Get<QelModeManager>(kQelModeManagerId);
        QelPtr<QelMeasurementEngine> engine = Get<QelMeasurementEngine>(kQelMeasurementEngineId);
        QelPtr<QelMode> mode;
        std::vector<sim::BeamSettings> beams;
        std::u16string why;
        if (!modes || !engine || !plat::Succeeded(modes->SetCurrentMode(kModeAlloy, -1)) ||
            !plat::Succeeded(modes->GetCurrentMode(mode.Out())) || !mode ||
            !MeasurementEngine::BeamsOf(*mode.Get(), 0.0, beams, why)) {
            ADD_FAILURE() << "the alloy mode cannot measure: " << plat::ToUtf8(why);
            return {};
        }
        for (sim::BeamSettings& beam : beams) beam.liveTimeSeconds *= longer;
        return RunSpectra(*static_cast<MeasurementEngine*>(engine.Get()), synth_, mode.Get(), beams, sample, first, count);
    }
    const sim::SpectrumSynthesizer synth_;
};

const ElementConcentration* RowOf(const EngineRun& run, int z) {
    for (const ElementConcentration& e : run.rows)
        if (e.z == z) return &e;
    return nullptr;
}

// A 7075 whose Au, counted for the first pass from the first intensities, then reads about
// zero: the fit takes the pure element's line shape for its regions at zero and its shape in the
// sample above, the nets of Mg and Al moved by a percent each time its reading changed sign, and
// the iteration swung between the two until its limit (seeds 101 and 234 of the first thousand).
TEST_F(AluminiumReading, A7075GivesAResultInEveryRun) {
    const sim::ReferenceSample alloy{
        "Al 7075", "alloy", {{13, 0.90}, {30, 0.056}, {12, 0.025}, {29, 0.016}, {24, 0.0023}, {26, 0.002}, {14, 0.001}}};
    constexpr int kSeeds = 1000;
    const std::vector<EngineRun> runs = Runs(alloy, 1, kSeeds);
    ASSERT_EQ(runs.size(), static_cast<std::size_t>(kSeeds));
    int failed = 0;
    for (std::size_t r = 0; r < runs.size(); ++r)
        if (runs[r].rows.empty()) {
            ++failed;
            ADD_FAILURE() << "seed " << r + 1 << ": " << runs[r].error;
        }
    EXPECT_EQ(failed, 0);
}

const std::vector<sim::ReferenceSample>& Alloys() {
    static const std::vector<sim::ReferenceSample> alloys = {
        Al6061(),
        Al5083(),
        {"Al 2024", "alloy",
         {{13, 0.92}, {29, 0.044}, {12, 0.015}, {25, 0.006}, {26, 0.005}, {14, 0.005}, {30, 0.0025}, {22, 0.0015}, {24, 0.001}}},
        {"Al 7075", "alloy",
         {{13, 0.8897}, {30, 0.056}, {12, 0.025}, {29, 0.016}, {26, 0.005}, {25, 0.003}, {24, 0.0023}, {22, 0.002}, {14, 0.001}}},
        {"Al A356", "alloy", {{13, 0.9235}, {14, 0.07}, {12, 0.0035}, {26, 0.002}, {22, 0.001}}},
    };
    return alloys;
}

// Without noise: the expected counts rounded to whole counts are no noise-free spectrum here (Mg
// K-alpha stands a few counts a channel over 0.3 to 0.5 of continuum, and the rounding moves Mg by
// several percent as the live time changes by one), so the beams are measured a hundred times as
// long, where the rounding is nothing. Mg and Si within 2 % of their content, within their error
// where they hold less than 0.5 %; and Al with them.
TEST_F(AluminiumReading, MgAndSiReadTheirContentWithoutNoise) {
    for (const sim::ReferenceSample& alloy : Alloys()) {
        SCOPED_TRACE(alloy.name);
        const std::vector<EngineRun> runs = Runs(alloy, 0, 1, 100.0);
        ASSERT_EQ(runs.size(), 1u);
        ASSERT_FALSE(runs[0].rows.empty()) << runs[0].error;
        for (int z : {12, 13, 14}) {
            SCOPED_TRACE(CElementLines::Symbol(z));
            const ElementConcentration* e = RowOf(runs[0], z);
            ASSERT_NE(e, nullptr);
            const double truth = alloy.FractionOf(z);
            EXPECT_NEAR(e->fraction, truth, truth >= 0.005 ? 0.02 * truth : e->error2s);
        }
    }
}

// With noise, in the mode's own live time (Mg and Si mostly below their limits there): the spread
// of Mg and Si over repeated runs within a factor 1.3 of their reported sigma.
TEST_F(AluminiumReading, MgAndSiErrorsMatchTheirSpread) {
    constexpr int kSeeds = 400;
    for (const sim::ReferenceSample& alloy : Alloys()) {
        SCOPED_TRACE(alloy.name);
        const std::vector<EngineRun> runs = Runs(alloy, 1, kSeeds);
        ASSERT_EQ(runs.size(), static_cast<std::size_t>(kSeeds));
        for (int z : {12, 14}) {
            SCOPED_TRACE(CElementLines::Symbol(z));
            std::vector<double> values;
            double sigma = 0.0;
            for (const EngineRun& run : runs) {
                ASSERT_FALSE(run.rows.empty()) << run.error;
                const ElementConcentration* e = RowOf(run, z);
                ASSERT_NE(e, nullptr);
                values.push_back(e->fraction);
                sigma += e->error2s / 2.0;
            }
            sigma /= static_cast<double>(values.size());
            const double ratio = SpreadOf(values).deviation / sigma;
            EXPECT_GT(ratio, 1.0 / 1.3) << "spread over reported sigma";
            EXPECT_LT(ratio, 1.3) << "spread over reported sigma";
        }
    }
}

}  // namespace
