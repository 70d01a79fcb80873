// A normalised alloy's errors where a minor near its limit is counted in some runs and not in
// others, measured as a user runs it (the shipped alloy modes through the engine, noise seeds):
// each element's error takes the part of that swing the calculation gives it, not a share by its
// fraction. In a tool steel with 18 % W, Si's region lies under W's M lines, so the runs whose W
// reads low are those whose Si reads high enough to count: W follows Si's swing, Fe hardly. In a
// cobalt alloy with 4.5 % W, Si's limit is about 0.8 %, and a Si of 1.1 % or 0.85 % would be
// counted in some runs and not in others; the cobalt base implies Si, so it is in the sum in
// every run and Co's error carries its whole noise instead. The sample's truth only judges the
// results.
#include "EngineTest.h"
#include "SweptSamples.h"
#include "calc/ElementLines.h"
#include <map>

namespace {

using MinorSwingShare = EngineTest;

// The swept cobalt alloy with less Si, nearer its limit (counted in about half the runs, were it
// not implied).
const std::vector<sim::ReferenceSample>& MadeHere() {
    static const std::vector<sim::ReferenceSample> samples = {
        {"Co 61 Cr 28 W 4.5 Si 0.85", "alloy",
         {{27, 0.6075}, {24, 0.28}, {74, 0.045}, {28, 0.025}, {26, 0.025}, {14, 0.0085}, {25, 0.009}}},
    };
    return samples;
}

const sim::ReferenceSample& Swept(const std::string& name) {
    for (const auto* samples : {&swept::Made(), &swept::MoreMade(), &MadeHere()})
        for (const sim::ReferenceSample& s : *samples)
            if (s.name == name) return s;
    static const sim::ReferenceSample none;
    ADD_FAILURE() << "no sample " << name;
    return none;
}

// Over 200 runs every element at five times its limit or more spreads within a factor 1.3 of its
// mean reported sigma. Taken as plain dilution, T1's Si (counted in 28 % of the runs) made Fe's
// error 1.3 times its spread (spread/sigma 0.76). Left out of the swing for its limit of 0.8 %,
// the cobalt alloy's Si counted or not gave Co no share of it (spread/sigma 1.30 with 1.1 % Si,
// 1.71 with 0.85 %).
TEST_F(MinorSwingShare, EachElementsErrorCoversItsShareOfTheSwing) {
    constexpr int kSeeds = 200;
    constexpr double kFactor = 1.3;
    constexpr double kAboveLimits = 5.0;
    struct Case {
        const char* sample;
        int mode;
    };
    const Case cases[] = {
        {"T1", kModeAlloyPlus},
        {"Co 61 Cr 28 W 4.5", kModeAlloy},
        {"Co 61 Cr 28 W 4.5 Si 0.85", kModeAlloy},
    };
    for (const Case& c : cases) {
        const sim::ReferenceSample& sample = Swept(c.sample);
        SCOPED_TRACE(std::string(c.sample) + " in mode " + std::to_string(c.mode));
        const std::vector<EngineRun> runs = Runs(c.mode, sample, 1, kSeeds);
        struct Tally {
            std::vector<double> values;
            double sigma = 0.0, lod = 0.0;
        };
        std::map<int, Tally> by;
        for (std::size_t r = 0; r < runs.size(); ++r) {
            ASSERT_FALSE(runs[r].rows.empty()) << "seed " << r + 1 << ": " << runs[r].error;
            for (const ElementConcentration& e : runs[r].rows) {
                Tally& t = by[e.z];
                t.values.push_back(e.fraction);
                t.sigma += e.error2s / 2.0;
                t.lod += e.lod;
            }
        }
        int judged = 0;
        for (const auto& [z, t] : by) {
            const double n = static_cast<double>(t.values.size());
            if (!(sample.FractionOf(z) >= kAboveLimits * t.lod / n)) continue;
            ++judged;
            const double spread = SpreadOf(t.values).deviation, sigma = t.sigma / n;
            EXPECT_TRUE(spread < kFactor * sigma && spread > sigma / kFactor)
                << CElementLines::Symbol(z) << ": spread " << spread << " against a reported sigma of " << sigma;
        }
        EXPECT_GE(judged, 3);
    }
}

}  // namespace
