// Aluminium alloys in the alloy mode: Mg and Si enter the matrix and the sum at their readings,
// continued below zero, so their noise moves the others by all of it, in a pure aluminium too,
// whose Mg reads noise about zero. Taken there as the spread of the reading cut at zero at the
// run's own reading, it made Fe's error in Al 1100 a third too wide. Measured as a user runs it
// (the shipped alloy mode's beams through the engine, noise seeds); the spread of the repeats is
// the reference the errors are judged by.
#include "AluminiumSamples.h"
#include "StandInRuns.h"
#include "MeasurementEngine.h"
#include "TestContext.h"
#include "calc/ElementLines.h"
#include "interfaces/QelModeManager.h"
#include "simulator/SpectrumSynthesizer.h"
#include <map>

namespace {

class AluminiumHeldNoise : public ServicesTest {};

// Every element of 0.1 % or more other than Mg and Si: the spread of 200 repeats within a
// factor 1.3 of the reported error either way.
TEST_F(AluminiumHeldNoise, TheOthersErrorsMatchTheirSpreadWithMgAndSiHeld) {
    constexpr int kSeeds = 200;
    constexpr double kFactor = 1.3;
    const sim::SpectrumSynthesizer synth;
    const std::vector<sim::ReferenceSample> alloys = {
        Al6061(),
        Al5083(),
        Al1100(),
        {"Al 7075", "alloy", {{13, 0.899}, {30, 0.056}, {12, 0.025}, {29, 0.016}, {24, 0.0023}, {26, 0.0017}}},
    };
    for (const sim::ReferenceSample& alloy : alloys) {
        SCOPED_TRACE(alloy.name);
        std::string error;
        const std::vector<EngineRun> runs = RunSeedsOfStandIn(*context_, synth, kModeAlloy, alloy, 1, kSeeds, error);
        ASSERT_EQ(runs.size(), static_cast<std::size_t>(kSeeds)) << error;
        std::map<int, std::pair<std::vector<double>, double>> by;  // values, summed sigma
        for (std::size_t r = 0; r < runs.size(); ++r) {
            ASSERT_FALSE(runs[r].rows.empty()) << "seed " << r + 1 << ": " << runs[r].error;
            for (const ElementConcentration& e : runs[r].rows) {
                if (e.z == 12 || e.z == 14 || alloy.FractionOf(e.z) < 0.001) continue;
                by[e.z].first.push_back(e.fraction);
                by[e.z].second += e.error2s / 2.0;
            }
        }
        // Each of them is read in every run.
        std::size_t expected = 0;
        for (const auto& e : alloy.elements) expected += e.z != 12 && e.z != 14 && e.massFraction >= 0.001;
        EXPECT_EQ(by.size(), expected);
        for (const auto& [z, t] : by) {
            SCOPED_TRACE(CElementLines::Symbol(z));
            const double spread = SpreadOf(t.first).deviation;
            const double sigma = t.second / static_cast<double>(t.first.size());
            EXPECT_GT(spread / sigma, 1.0 / kFactor) << "spread " << spread << ", reported sigma " << sigma;
            EXPECT_LT(spread / sigma, kFactor) << "spread " << spread << ", reported sigma " << sigma;
        }
    }
}

}  // namespace
