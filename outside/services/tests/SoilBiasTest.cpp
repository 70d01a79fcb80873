// Soils measured as a user runs them: the soil and mining modes' beams, filters and oxide balance
// through the engine, repeated over noise seeds. Every run gives a result, and where the rest of
// the sample is oxygen, as the balance takes it, each main element reads right on average: within
// half a percent of its content or within twice the error of the mean of the runs. (Carbon and
// hydrogen the beams cannot see, of carbonate, organic matter or water, the balance takes as
// oxygen: a percent of them reads the main elements about 0.6 % high.)
#include "StandInRuns.h"
#include "MeasurementEngine.h"
#include "TestContext.h"
#include "calc/ElementLines.h"
#include "interfaces/QelModeManager.h"
#include "simulator/ReferenceSampleSet.h"
#include "simulator/SpectrumSynthesizer.h"
#include <cmath>
#include <map>
#include <sstream>

namespace {

class SoilBias : public ServicesTest {
protected:
    std::vector<EngineRun> Runs(int mode, const sim::ReferenceSample& sample, int seeds) {
        std::string error;
        std::vector<EngineRun> runs = RunSeedsOfStandIn(*context_, synth_, mode, sample, 1, seeds, error);
        EXPECT_EQ(runs.size(), static_cast<std::size_t>(seeds)) << error;
        return runs;
    }
    const sim::SpectrumSynthesizer synth_;
};

// Iron 35 %, its oxygen beyond the oxides' as oxygen too: no Na, and Mg half a percent.
sim::ReferenceSample Laterite() {
    return {"laterite",
            "soil",
            {{8, 0.43}, {26, 0.35}, {13, 0.1}, {14, 0.08}, {28, 0.015}, {24, 0.015}, {25, 0.005}, {22, 0.005}, {12, 0.005}}};
}

// A sand of oxides: SiO2 93, Al2O3 3.5, K2O 1.2, Fe2O3 1, CaO 0.5, Na2O 0.3, MgO 0.2, TiO2 0.25 and
// ZrO2 0.05 %.
sim::ReferenceSample OxideSand() {
    return {"oxide sand",
            "soil",
            {{8, 0.52092}, {14, 0.43472}, {13, 0.01852}, {19, 0.00996}, {26, 0.00699}, {20, 0.00357}, {11, 0.00223},
             {22, 0.00150}, {12, 0.00121}, {40, 0.00037}}};
}

TEST_F(SoilBias, MainElementsReadTheirContentOnAverage) {
    constexpr int kSeeds = 200;
    constexpr double kRelative = 0.005;
    const sim::ReferenceSample samples[] = {Laterite(), OxideSand()};
    for (const sim::ReferenceSample& sample : samples)
        for (int mode : {kModeSoil, kModeMining}) {
            SCOPED_TRACE(sample.name + " in mode " + std::to_string(mode));
            const std::vector<EngineRun> runs = Runs(mode, sample, kSeeds);
            std::map<int, std::vector<double>> by;
            for (std::size_t r = 0; r < runs.size(); ++r) {
                ASSERT_FALSE(runs[r].rows.empty()) << "seed " << r + 1 << ": " << runs[r].error;
                for (const ElementConcentration& e : runs[r].rows)
                    by[e.z].push_back(e.fraction);
            }
            int mains = 0;
            for (const auto& [z, values] : by) {
                const double truth = sample.FractionOf(z);
                // Na and Mg are read to about a percent: a few hundred runs do not judge them.
                if (z <= 12 || truth < 0.005) continue;
                ++mains;
                const Spread spread = SpreadOf(values);
                const double meanError = spread.deviation / std::sqrt(static_cast<double>(values.size()));
                EXPECT_LE(std::fabs(spread.mean - truth), std::max(kRelative * truth, 2.0 * meanError))
                    << CElementLines::Symbol(z) << ": mean " << spread.mean << " of " << values.size()
                    << " runs against " << truth << " (" << 100.0 * (spread.mean / truth - 1.0)
                    << " %), the error of the mean " << meanError;
            }
            EXPECT_GE(mains, 4);
        }
}

// An iron-rich soil's iron absorbs most of its own exciting radiation: the iteration contracts
// slowly, and seeds of the mining mode (the second among them) ran out of the routine's
// iterations before it converged.
TEST_F(SoilBias, AnIronRichSoilGivesAResultInEveryRun) {
    constexpr int kSeeds = 400;
    for (int mode : {kModeSoil, kModeMining}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        const std::vector<EngineRun> runs = Runs(mode, Laterite(), kSeeds);
        std::ostringstream failed;
        for (std::size_t r = 0; r < runs.size(); ++r)
            if (runs[r].rows.empty()) failed << " seed " << r + 1 << ": " << runs[r].error << ";";
        EXPECT_TRUE(failed.str().empty()) << failed.str();
    }
}

} // namespace
