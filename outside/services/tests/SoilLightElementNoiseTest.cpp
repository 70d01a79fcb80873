// A soil's Na and Mg are read with a noise of about a percent and enter the matrix by their
// value held within [0, their limit]; through the oxide balance that noise moves every main
// element by several percent. The reported error of a main element must carry it in every run,
// also in the runs where the reading falls below zero and the bound holds it there: repeats of
// the sample still move the matrix by it. Measured as a user runs it (the soil mode's beams and
// balance through the engine); the spread of the repeats is the reference the errors are judged by.
#include "StandInRuns.h"
#include "MeasurementEngine.h"
#include "TestContext.h"
#include "calc/ElementLines.h"
#include "interfaces/QelModeManager.h"
#include "simulator/ReferenceSampleSet.h"
#include "simulator/SpectrumSynthesizer.h"
#include <map>

namespace {

class SoilLightElementNoise : public ServicesTest {};

struct Tally {
    std::vector<double> values;
    double heldSigma = 0.0, freeSigma = 0.0;
    int held = 0, free = 0;
};

TEST_F(SoilLightElementNoise, AMainElementsErrorCarriesTheNoiseOfNaAlsoWhereItsBoundHoldsIt) {
    constexpr int kSeeds = 150;
    constexpr double kFactor = 1.3;
    const std::vector<sim::ReferenceSample> samples = {
        *sim::ReferenceSampleSet::Shipped().Find("Soil SL-1"),
        {"andosol",
         "soil",
         {{8, 0.465},
          {14, 0.23},
          {13, 0.115},
          {26, 0.065},
          {20, 0.03},
          {19, 0.015},
          {12, 0.012},
          {11, 0.02},
          {22, 0.008},
          {25, 0.0012},
          {30, 0.0008},
          {6, 0.038}}},
    };
    const sim::SpectrumSynthesizer synth;
    for (const sim::ReferenceSample& sample : samples) {
        SCOPED_TRACE(sample.name);
        std::string error;
        const std::vector<EngineRun> runs = RunSeedsOfStandIn(*context_, synth, kModeSoil, sample, 1, kSeeds, error);
        ASSERT_EQ(runs.size(), static_cast<std::size_t>(kSeeds)) << error;
        std::map<int, Tally> by;
        for (std::size_t r = 0; r < runs.size(); ++r) {
            ASSERT_FALSE(runs[r].rows.empty()) << "seed " << r + 1 << ": " << runs[r].error;
            bool held = false;
            for (const ElementConcentration& e : runs[r].rows)
                if (e.z == 11) held = e.fraction < 0.0;
            for (const ElementConcentration& e : runs[r].rows) {
                const double truth = sample.FractionOf(e.z);
                if (truth < 0.01 || e.z <= 12) continue;
                // Far beyond its error only by chance, never in a few hundred results.
                EXPECT_NEAR(e.fraction, truth, 4.5 * e.error2s / 2.0) << "seed " << r + 1 << ": " << e.symbol;
                Tally& t = by[e.z];
                t.values.push_back(e.fraction);
                (held ? t.heldSigma : t.freeSigma) += e.error2s / 2.0;
                ++(held ? t.held : t.free);
            }
        }
        ASSERT_GE(by.size(), 5u);
        for (const auto& [z, t] : by) {
            SCOPED_TRACE(CElementLines::Symbol(z));
            ASSERT_GE(t.held, 10) << "too few runs with Na read below zero to judge them";
            const double spread = SpreadOf(t.values).deviation;
            struct Part {
                const char* what;
                int count;
                double sigma;
            };
            for (const Part& part : {Part{"with Na read below zero", t.held, t.heldSigma},
                                     Part{"with Na within its bound", t.free, t.freeSigma}}) {
                const double sigma = part.sigma / part.count;
                EXPECT_TRUE(spread / sigma > 1.0 / kFactor && spread / sigma < kFactor)
                    << "spread " << spread << " against a reported sigma of " << sigma << " over "
                    << part.count << " runs " << part.what;
            }
        }
    }
}

} // namespace
