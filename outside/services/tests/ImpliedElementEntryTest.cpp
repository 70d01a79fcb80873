// An element the base implies (Al and Si in a nickel or cobalt alloy) near its limit, as a user
// runs the alloy mode through the engine. It enters the matrix and the sum at its reading cut at
// zero in every run, whether the result reports it detected or not, and the result is continued
// below zero from there; counted at its reading above the limit and held within it below, the runs
// that detected it were those it entered far above its content, and the base moved by more than
// its error said. And the base that implies it is decided on the fractions the pass ends with:
// from the intensities' shares alone, a base of just over half its mass read as less than half,
// and a run whose counted set stood after the first pass left the implied element out of the sum.
// The compositions are made here or swept; their truth only judges results.
#include "StandInRuns.h"
#include "MeasurementEngine.h"
#include "SweptSamples.h"
#include "TestContext.h"
#include "calc/ElementLines.h"
#include "interfaces/QelModeManager.h"
#include "simulator/SpectrumSynthesizer.h"
#include <cmath>
#include <map>

namespace {

class ImpliedElementEntry : public ServicesTest {
protected:
    std::vector<EngineRun> Runs(const sim::ReferenceSample& alloy, int first, int count) {
        std::string error;
        std::vector<EngineRun> runs = RunSeedsOfStandIn(*context_, synth_, kModeAlloy, alloy, first, count, error);
        EXPECT_EQ(runs.size(), static_cast<std::size_t>(count)) << error;
        return runs;
    }
    void ExpectMainElementsWithinTheirErrors(const std::vector<sim::ReferenceSample>& alloys, int seeds = 1000);
    const sim::SpectrumSynthesizer synth_;
};

const sim::ReferenceSample kInconel718{
    "Inconel 718", "alloy", {{28, 0.53}, {24, 0.19}, {26, 0.18}, {41, 0.05}, {42, 0.03}, {22, 0.01}, {13, 0.005}, {27, 0.005}}};

const ElementConcentration* RowOf(const EngineRun& run, int z) {
    for (const ElementConcentration& e : run.rows)
        if (e.z == z) return &e;
    return nullptr;
}

// Seeds of Inconel 718 whose counted set stood after the first pass: Al was left out of the sum,
// Ni read 0.8 % high with half the error of the other runs (4 to 5 sigma). Now each reads Ni
// within 3 sigma with an error like that of the rest.
TEST_F(ImpliedElementEntry, TheBaseIsDecidedOnTheFractionsAPassEndsWith) {
    constexpr int kSeeds = 60;
    const std::vector<EngineRun> runs = Runs(kInconel718, 1, kSeeds);
    ASSERT_EQ(runs.size(), static_cast<std::size_t>(kSeeds));
    double typical = 0.0;
    for (const EngineRun& run : runs) {
        ASSERT_NE(RowOf(run, 28), nullptr) << run.error;
        typical += RowOf(run, 28)->error2s / kSeeds;
    }
    for (int seed : {19, 198, 568, 739}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const std::vector<EngineRun> one = Runs(kInconel718, seed, 1);
        ASSERT_EQ(one.size(), 1u);
        const ElementConcentration* ni = RowOf(one[0], 28);
        ASSERT_NE(ni, nullptr) << one[0].error;
        EXPECT_GT(ni->error2s, 0.8 * typical) << "Ni's error against the mean of seeds 1-" << kSeeds;
        EXPECT_LE(std::fabs(ni->fraction - 0.53), 1.5 * ni->error2s) << "Ni " << ni->fraction << " +- " << ni->error2s;
    }
}

struct Judged {
    std::vector<double> values;
    double sigma = 0.0;
    int beyond3 = 0;
    double offCentre = 0.0;  // summed (value - content) / sigma
};

// Over the seeds (1000 unless told) every element of 1 % or more, the implied Al and Si aside
// (their own errors are their readings'): its spread within a factor 1.3 of its mean reported
// sigma either way, at most 1 % of its runs beyond 3 sigma, its mean within 3 standard errors or
// 1 % of its content, and its runs on average within a quarter of their sigma of its content (an
// element left out of the sum moves the rest in every run, by less than 1 % but by most of a sigma).
void ImpliedElementEntry::ExpectMainElementsWithinTheirErrors(const std::vector<sim::ReferenceSample>& alloys,
                                                              int seeds) {
    constexpr double kFactor = 1.3;
    constexpr double kOffCentre = 0.25;
    for (const sim::ReferenceSample& alloy : alloys) {
        SCOPED_TRACE(alloy.name);
        const std::vector<EngineRun> runs = Runs(alloy, 1, seeds);
        std::map<int, Judged> by;
        for (std::size_t r = 0; r < runs.size(); ++r) {
            ASSERT_FALSE(runs[r].rows.empty()) << "seed " << r + 1 << ": " << runs[r].error;
            for (const ElementConcentration& e : runs[r].rows) {
                const double truth = alloy.FractionOf(e.z);
                if (e.z == 13 || e.z == 14 || truth < 0.01) continue;
                Judged& j = by[e.z];
                j.values.push_back(e.fraction);
                j.sigma += e.error2s / 2.0;
                j.beyond3 += !(std::fabs(e.fraction - truth) <= 1.5 * e.error2s);
                j.offCentre += e.error2s > 0.0 ? (e.fraction - truth) / (e.error2s / 2.0) : 1e9;
            }
        }
        EXPECT_GE(by.size(), 4u);
        for (const auto& [z, j] : by) {
            SCOPED_TRACE(CElementLines::Symbol(z));
            const double truth = alloy.FractionOf(z), n = static_cast<double>(j.values.size());
            const Spread spread = SpreadOf(j.values);
            const double sigma = j.sigma / n, error = spread.deviation / std::sqrt(n);
            EXPECT_GT(spread.deviation / sigma, 1.0 / kFactor) << "spread " << spread.deviation << ", sigma " << sigma;
            EXPECT_LT(spread.deviation / sigma, kFactor) << "spread " << spread.deviation << ", sigma " << sigma;
            EXPECT_LE(j.beyond3, seeds / 100) << "runs beyond 3 sigma of " << truth;
            EXPECT_LE(std::fabs(spread.mean - truth), std::max(3.0 * error, 0.01 * truth))
                << "mean " << spread.mean << " of " << truth << ", standard error " << error;
            EXPECT_LE(std::fabs(j.offCentre / n), kOffCentre) << "mean of (value - " << truth << ") / sigma";
        }
    }
}

// Inconel 718 with 0.5 % Al detected in a third of its runs, a Ni-Cr-W alloy whose 0.3 % Al lies
// below its limit (its Ni beyond 3 sigma in 27 % of the runs before) and whose 0.4 % Si lies under
// W's M lines at a third of its limit (left out of the sum, it put Ni's runs three quarters of
// their sigma high on average), and a cobalt alloy with Al below its limit.
TEST_F(ImpliedElementEntry, TheMainElementsReadWithinTheirErrorsWhereverAlFalls) {
    ExpectMainElementsWithinTheirErrors({
        kInconel718,
        {"Ni-Cr-W", "alloy",
         {{28, 0.572}, {24, 0.22}, {74, 0.14}, {42, 0.02}, {26, 0.02}, {27, 0.015}, {25, 0.005}, {14, 0.004}, {13, 0.003}, {23, 0.001}}},
        {"Co-Cr-Ni-W", "alloy", {{27, 0.56}, {24, 0.25}, {28, 0.10}, {74, 0.07}, {26, 0.015}, {13, 0.005}}},
    });
}

// 0.7 % Al at 2.7 sigma of its reading. Held at zero where it read below, a run that read Al at
// about zero passed on the spread of the cut value there, a third of its noise, while the content
// made it move Ni by all of it: Ni beyond 3 sigma in 0.9 to 1.8 % of 1000 runs. Continued below
// zero, Al passes on its whole noise in every run.
TEST_F(ImpliedElementEntry, AlAtAboutThreeSigmaOfItsReading) {
    ExpectMainElementsWithinTheirErrors({
        {"Ni-Cr-Ti-Nb", "alloy",
         {{28, 0.725}, {24, 0.155}, {26, 0.07}, {22, 0.025}, {41, 0.01}, {13, 0.007}, {25, 0.005}, {27, 0.003}}},
    });
}

// A cobalt alloy's 1.1 % Si under W's M lines, at a limit of about 0.8 %: left out of the sum in
// the runs that did not count it (one in six), it read Co 3 sigma high there on average, and Co
// beyond 3 sigma in 9 % of the runs. In the sum in every run, the base implies it.
TEST_F(ImpliedElementEntry, ACobaltBasesSiUnderTungstensMLinesIsInTheSumInEveryRun) {
    const sim::ReferenceSample* alloy = swept::Named("Co 61 Cr 28 W 4.5");
    ASSERT_NE(alloy, nullptr);
    ExpectMainElementsWithinTheirErrors({*alloy}, 300);
}

}  // namespace
