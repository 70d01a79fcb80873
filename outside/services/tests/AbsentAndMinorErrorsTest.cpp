// The reported errors of absent and minor elements against the spread of repeated runs, measured
// as a user runs them (the shipped alloy mode's beams through the engine, noise seeds). They were
// too wide: Cl in aluminium 2.5 times its spread and K and Ca in steels up to twice (a region
// that expects a tenth of a count was given the noise of a whole one), V beside Cr by half again
// (its channels' expectation taken from the counts' average on the flank of Cr K-alpha), and the
// minor metals of an aluminium alloy by 1.4 times (Mg and Si below their limits enter the matrix
// held within [0, limit], and passed on the noise of their reading, not of their held value).
#include "AluminiumSamples.h"
#include "StandInRuns.h"
#include "calc/ElementLines.h"
#include "simulator/ReferenceSampleSet.h"
#include "simulator/SpectrumSynthesizer.h"
#include <map>

namespace {

class AbsentAndMinorErrors : public ServicesTest {};

struct Case {
    sim::ReferenceSample sample;
    std::vector<int> elements;  // whose spread over sigma is judged
};

const sim::ReferenceSample& Shipped(const char* name) { return *sim::ReferenceSampleSet::Shipped().Find(name); }

// Over 200 runs the spread of a standard deviation is known to about 5 %: within a factor 1.3
// either way, as for every other element.
TEST_F(AbsentAndMinorErrors, TheErrorsOfAbsentAndMinorElementsMatchTheirSpread) {
    constexpr int kSeeds = 200;
    constexpr double kFactor = 1.3;
    const std::vector<Case> cases = {
        {Al6061(), {17, 22, 24, 25, 26, 29, 30}},
        {{"Al 2024", "alloy",
          {{13, 0.92}, {29, 0.044}, {12, 0.015}, {25, 0.006}, {26, 0.005}, {14, 0.005}, {30, 0.0025}, {22, 0.0015},
           {24, 0.001}}},
         {13, 17, 22, 24, 25, 26, 29, 30}},
        {Al5083(), {17, 25, 26, 30}},
        {Shipped("SS 316"), {19, 20, 23}},
        {{"Cu-Ni 70/30", "alloy", {{29, 0.687}, {28, 0.30}, {26, 0.008}, {25, 0.005}}}, {17, 19, 20}},
    };
    const sim::SpectrumSynthesizer synth;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sample.name);
        std::string error;
        const std::vector<EngineRun> runs = RunSeedsOfStandIn(*context_, synth, kModeAlloy, c.sample, 1, kSeeds, error);
        ASSERT_EQ(runs.size(), static_cast<std::size_t>(kSeeds)) << error;
        struct Sums {
            std::vector<double> values;
            double sigma = 0.0;
        };
        std::map<int, Sums> by;
        for (std::size_t r = 0; r < runs.size(); ++r) {
            ASSERT_FALSE(runs[r].rows.empty()) << "seed " << r + 1 << ": " << runs[r].error;
            for (const ElementConcentration& e : runs[r].rows) {
                Sums& s = by[e.z];
                s.values.push_back(e.fraction);
                s.sigma += e.error2s / 2.0;
            }
        }
        for (int z : c.elements) {
            SCOPED_TRACE(CElementLines::Symbol(z));
            ASSERT_TRUE(by.count(z)) << "the mode reports it";
            const Sums& s = by[z];
            const double sigma = s.sigma / static_cast<double>(s.values.size());
            const double spread = SpreadOf(s.values).deviation;
            ASSERT_GT(sigma, 0.0);
            EXPECT_GT(spread / sigma, 1.0 / kFactor) << "spread " << spread << ", reported sigma " << sigma;
            EXPECT_LT(spread / sigma, kFactor) << "spread " << spread << ", reported sigma " << sigma;
        }
    }
}

}  // namespace
