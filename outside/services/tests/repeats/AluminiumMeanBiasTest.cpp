// Aluminium alloys in both alloy modes as a user runs them (the shipped beams through the
// engine), 1000 noise seeds each: the mean of every element of a percent or more lies within 3
// standard errors of its content, or within 1 % of it, and its spread within a factor 1.3 of its
// mean reported sigma either way. A bias the errors hide in one run shows in the mean: Mg and Si,
// which the alloy mode's light-element beam reads at about their own size in noise, entered the
// matrix held at zero or more, so on average above their content, and Mg absorbs Al K-alpha
// several times as strongly as Al does, which the normalisation passes on to the rest (A356 Si
// -3.2 %, 6061 Mg -15 %, 2024 Mg -12 %). The compositions are the made ones of the sweep; their
// truth only judges the means.
#include "StandInRuns.h"
#include "SweptSamples.h"
#include "TestContext.h"
#include "calc/ElementLines.h"
#include "simulator/SpectrumSynthesizer.h"
#include <cctype>
#include <cmath>
#include <map>

namespace {

constexpr int kSeeds = 1000;
constexpr double kAlloying = 0.01;
constexpr double kStandardErrors = 3.0;
constexpr double kRelative = 0.01;
constexpr double kFactor = 1.3;

struct Case {
    sim::ReferenceSample sample;
    int mode = 0;
};

const sim::ReferenceSample& Made(const std::string& name) {
    for (const auto* made : {&swept::Made(), &swept::MoreMade()})
        for (const sim::ReferenceSample& s : *made)
            if (s.name == name) return s;
    static const sim::ReferenceSample none;
    ADD_FAILURE() << "no made sample " << name;
    return none;
}

std::vector<Case> Cases() {
    std::vector<Case> cases;
    for (const char* name : {"Al 7075", "Al A356", "Al 6061", "Al 2024", "Al 1100"})
        for (int mode : {kModeAlloy, kModeAlloyPlus}) cases.push_back({Made(name), mode});
    return cases;
}

std::string NameOf(const Case& c) {
    std::string name;
    for (char ch : c.sample.name) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name + "_mode_" + std::to_string(c.mode);
}

class AluminiumMeanBias : public ServicesTest {
public:
    explicit AluminiumMeanBias(Case c) : case_(std::move(c)) {}

private:
    void TestBody() override;
    const Case case_;
};

void AluminiumMeanBias::TestBody() {
    const Case& c = case_;
    SCOPED_TRACE(c.sample.name);
    const sim::SpectrumSynthesizer synth;
    std::string error;
    const std::vector<EngineRun> runs = RunSeedsOfStandIn(*context_, synth, c.mode, c.sample, 1, kSeeds, error);
    ASSERT_EQ(runs.size(), static_cast<std::size_t>(kSeeds)) << error;
    std::map<int, std::vector<double>> by;
    std::map<int, double> sigmas;  // summed over the runs
    for (std::size_t r = 0; r < runs.size(); ++r) {
        ASSERT_FALSE(runs[r].rows.empty()) << "seed " << r + 1 << ": " << runs[r].error;
        for (const ElementConcentration& e : runs[r].rows)
            if (c.sample.FractionOf(e.z) >= kAlloying) {
                by[e.z].push_back(e.fraction);
                sigmas[e.z] += e.error2s / 2.0;
            }
    }
    ASSERT_FALSE(by.empty());
    for (const auto& [z, values] : by) {
        SCOPED_TRACE(CElementLines::Symbol(z));
        ASSERT_EQ(values.size(), static_cast<std::size_t>(kSeeds));
        const double truth = c.sample.FractionOf(z);
        const Spread s = SpreadOf(values);
        const double standardError = s.deviation / std::sqrt(static_cast<double>(values.size()));
        EXPECT_LE(std::fabs(s.mean - truth), std::max(kStandardErrors * standardError, kRelative * truth))
            << "mean " << s.mean << " for " << truth << " (" << 100.0 * (s.mean - truth) / truth
            << " %), standard error " << standardError;
        const double sigma = sigmas[z] / static_cast<double>(values.size());
        EXPECT_GT(s.deviation / sigma, 1.0 / kFactor) << "spread " << s.deviation << ", reported sigma " << sigma;
        EXPECT_LT(s.deviation / sigma, kFactor) << "spread " << s.deviation << ", reported sigma " << sigma;
    }
}

const bool kRegistered = [] {
    for (const Case& c : Cases())
        ::testing::RegisterTest("AluminiumMeanBias", NameOf(c).c_str(), nullptr, nullptr, __FILE__, __LINE__,
                                [c]() -> AluminiumMeanBias* { return new AluminiumMeanBias(c); });
    return true;
}();

}  // namespace
