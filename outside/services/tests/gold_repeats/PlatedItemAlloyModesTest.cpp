// Gold-plated items and bulk golds in the modes that read W and Au by their L-beta1 lines, as a
// user runs them (the shipped beams, region tables and balance through the engine). A thin gold
// layer's L lines keep ratios no bulk has: its L-alpha (on W L-beta1) and its L3 lines on Br
// K-alpha exceed what the Au read by L-beta1 gives them, and read as W and Br unless the fit
// lets them. A bulk gold's lines have the bulk's ratios, and its absent Br's error must stay that
// of its counts. The layers beside the shipped one and the golds are made here, none tuned to.
#include "EngineTest.h"
#include "SweptSamples.h"
#include "simulator/ReferenceSampleSet.h"
#include <algorithm>
#include <map>

namespace {

constexpr int kW = 74, kBr = 35, kAu = 79, kNi = 28;
constexpr int kSeeds = 200;
// The 3-sigma rule's 0.13 % with its statistical margin.
constexpr double kFalseShare = 0.003;

sim::ReferenceSample Plated(const char* substrate, std::vector<sim::ElementFraction> base, double mgPerCm2) {
    sim::ReferenceSample sample(std::string("Au ") + std::to_string(mgPerCm2) + " mg/cm2 on " + substrate, "plated",
                                std::move(base));
    sample.layerMgPerCm2 = mgPerCm2;
    sample.layer = {{kAu, 1.0}};
    return sample;
}

const sim::ReferenceSample& Made(const std::string& name) {
    for (const auto* set : {&swept::Made(), &swept::MoreMade()})
        for (const sim::ReferenceSample& s : *set)
            if (s.name == name) return s;
    static const sim::ReferenceSample none;
    ADD_FAILURE() << "no sample " << name;
    return none;
}

class PlatedItemAlloyModes : public EngineTest {};

// The shipped plated brass over 200 seeds, and layers of other masses on other bases over 50, in
// both alloy modes: every run gives a result, W and Br are each detected in at most 0.3 % of the
// runs (the shipped one: in none of 200), and so is Ni where the base lacks it (W L-l lies under
// Ni K-alpha: the layer's excess taken as too much or too little W would read as Ni).
TEST_F(PlatedItemAlloyModes, ShowsNeitherTungstenNorBromine) {
    const sim::ReferenceSample* shipped = sim::ReferenceSampleSet::Shipped().Find("Gold plated brass");
    ASSERT_NE(shipped, nullptr);
    const std::pair<sim::ReferenceSample, int> samples[] = {
        {*shipped, kSeeds},
        {Plated("nickel", {{28, 1.0}}, 0.5), 50},
        {Plated("steel", {{26, 0.70}, {24, 0.18}, {28, 0.10}, {25, 0.02}}, 1.0), 50},
        {Plated("bronze", {{29, 0.90}, {50, 0.08}, {30, 0.02}}, 4.0), 50},
    };
    for (int mode : {kModeAlloy, kModeAlloyPlus})
        for (const auto& [sample, seeds] : samples) {
            SCOPED_TRACE(sample.name + " in mode " + std::to_string(mode));
            const std::vector<EngineRun> runs = Runs(mode, sample, 1, seeds);
            std::map<int, int> detected;
            std::string shown;
            for (std::size_t r = 0; r < runs.size(); ++r) {
                ASSERT_FALSE(runs[r].rows.empty()) << "seed " << r + 1 << ": " << runs[r].error;
                for (const ElementConcentration& e : runs[r].rows) {
                    if ((e.z != kW && e.z != kBr && e.z != kNi) || sample.FractionOf(e.z) > 0.0 || e.belowLod) continue;
                    ++detected[e.z];
                    if (std::count(shown.begin(), shown.end(), '\n') < 10)
                        shown += "seed " + std::to_string(r + 1) + ": " + e.symbol + " " + std::to_string(e.fraction) +
                                 " (limit " + std::to_string(e.lod) + ")\n";
                }
            }
            for (int z : {kW, kBr, kNi})
                EXPECT_LE(detected[z], kFalseShare * seeds) << "Z " << z << "\n" << shown;
        }
}

// Bulk golds of 14, 18 and 22 carat over 200 seeds in the two alloy modes and the precious-metals
// mode: the absent Br's reported error covers its scatter within a factor 1.3 either way (a
// widening for layers made it 1.5 times too wide), and in the alloy modes neither W nor Br is
// detected in more than 0.3 % of the runs.
TEST_F(PlatedItemAlloyModes, BulkGoldsKeepTheErrorOfTheirAbsentBromine) {
    const sim::ReferenceSample* gold18 = sim::ReferenceSampleSet::Shipped().Find("Gold 18K");
    ASSERT_NE(gold18, nullptr);
    const sim::ReferenceSample golds[] = {Made("gold 14K"), *gold18, Made("gold 22K")};
    for (int mode : {kModeAlloy, kModeAlloyPlus, swept::kModePreciousMetals})
        for (const sim::ReferenceSample& sample : golds) {
            SCOPED_TRACE(sample.name + " in mode " + std::to_string(mode));
            const std::vector<EngineRun> runs = Runs(mode, sample, 1, kSeeds);
            std::vector<double> values, sigmas;
            std::map<int, int> detected;
            for (std::size_t r = 0; r < runs.size(); ++r) {
                ASSERT_FALSE(runs[r].rows.empty()) << "seed " << r + 1 << ": " << runs[r].error;
                for (const ElementConcentration& e : runs[r].rows) {
                    if (e.z == kBr) {
                        values.push_back(e.fraction);
                        sigmas.push_back(e.error2s / 2.0);
                    }
                    if ((e.z == kW || e.z == kBr) && !e.belowLod) ++detected[e.z];
                }
            }
            ASSERT_EQ(values.size(), runs.size());
            const double ratio = SpreadOf(values).deviation / SpreadOf(sigmas).mean;
            EXPECT_TRUE(ratio > 1.0 / 1.3 && ratio < 1.3) << "Br's spread over its reported sigma " << ratio;
            if (mode == swept::kModePreciousMetals) continue;
            for (int z : {kW, kBr})
                EXPECT_LE(detected[z], kFalseShare * kSeeds) << "Z " << z;
        }
}

}  // namespace
