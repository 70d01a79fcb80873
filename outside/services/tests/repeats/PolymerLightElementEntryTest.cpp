// An ABS with Br and Pb in the RoHS modes. Their beams see the light elements only at tenths of a
// percent to percents (Br's L lines lie under Na, Mg and Al K-alpha), and the polymer's matrix
// absorbs so little that a percent of Al takes some 8 % off Br K-alpha: a light element let into
// the matrix by noise at its 3-sigma limit read Br and Pb 2 to 11 % high, ten or more of their
// sigma. Through the engine, as a user runs it; the truth only judges the results.
#include "EngineTest.h"
#include "SweptSamples.h"
#include "calc/ElementLines.h"
#include <algorithm>
#include <cmath>
#include <map>

namespace {

constexpr int kBr = 35, kPb = 82;

bool Light(int z) { return z >= 11 && z <= 17; }

const sim::ReferenceSample& Abs() {
    const std::vector<sim::ReferenceSample>& made = swept::MoreMade();
    return *std::find_if(made.begin(), made.end(), [](const sim::ReferenceSample& s) { return s.name == "ABS Br Pb"; });
}

class PolymerLightElementEntry : public EngineTest {
protected:
    std::map<int, double> Fractions(const EngineRun& run) {
        std::map<int, double> out;
        for (const ElementConcentration& e : run.rows) out[e.z] = e.fraction;
        return out;
    }
};

// The seeds in which noise lifted Al, Mg or Na over its 3-sigma limit: it is not detected, its
// reported limit lies above its reading, and Br and Pb read as the noise-free run does, within 1 %
// (some six of their sigma).
TEST_F(PolymerLightElementEntry, NoiseJustOverTheThreeSigmaLimitStaysOutOfTheMatrix) {
    struct Seed {
        int mode, seed, z;
        double reading;  // at least this: the noise that once passed its limit
    };
    const Seed seeds[] = {
        {kModeRohs, 122, 13, 0.0020}, {kModeRohs, 238, 13, 0.0020},
        {kModeRohsElectronics, 524, 12, 0.006}, {kModeRohsPlastic, 524, 11, 0.015}};
    for (const int mode : {kModeRohs, kModeRohsPlastic, kModeRohsElectronics}) {
        const std::vector<EngineRun> noiseFree = Runs(mode, Abs(), 0, 1);
        ASSERT_EQ(noiseFree.size(), 1u);
        ASSERT_FALSE(noiseFree[0].rows.empty()) << noiseFree[0].error;
        std::map<int, double> reference = Fractions(noiseFree[0]);
        for (const Seed& s : seeds) {
            if (s.mode != mode) continue;
            SCOPED_TRACE("mode " + std::to_string(s.mode) + ", seed " + std::to_string(s.seed));
            const std::vector<EngineRun> runs = Runs(s.mode, Abs(), s.seed, 1);
            ASSERT_EQ(runs.size(), 1u);
            ASSERT_FALSE(runs[0].rows.empty()) << runs[0].error;
            bool seen = false;
            for (const ElementConcentration& e : runs[0].rows) {
                const std::string what = CElementLines::Symbol(e.z);
                if (e.z == s.z) {
                    seen = true;
                    EXPECT_GT(e.fraction, s.reading) << what;
                    EXPECT_GT(e.lod, e.fraction) << what;
                }
                if (Light(e.z)) {
                    EXPECT_TRUE(e.belowLod) << what << " " << e.fraction << " limit " << e.lod;
                }
                if (e.z == kBr || e.z == kPb) {
                    EXPECT_NEAR(e.fraction / reference[e.z], 1.0, 0.01) << what;
                }
            }
            EXPECT_TRUE(seen);
        }
    }
}

// Br's and Pb's spread over 400 runs against their mean reported sigma, within a factor 1.3 either
// way; no light element detected in more than the 3-sigma rule's share (with its margin) of its
// results. The seeds hold two of those above (Br read 2 % and 6 % high: spread/sigma 2.0). The
// three modes share one set-up: one of them is enough.
TEST_F(PolymerLightElementEntry, BromineAndLeadScatterAsTheirErrorsSay) {
    constexpr int kSeeds = 400;
    constexpr double kFactor = 1.3;
    const std::vector<EngineRun> runs = Runs(kModeRohs, Abs(), 201, kSeeds);
    ASSERT_EQ(runs.size(), static_cast<std::size_t>(kSeeds));
    std::map<int, std::vector<double>> values;
    std::map<int, double> sigma;
    long light = 0, lightDetected = 0;
    for (const EngineRun& run : runs) {
        ASSERT_FALSE(run.rows.empty()) << run.error;
        for (const ElementConcentration& e : run.rows) {
            if (e.z == kBr || e.z == kPb) {
                values[e.z].push_back(e.fraction);
                sigma[e.z] += e.error2s / 2.0;
            }
            if (Light(e.z)) {
                ++light;
                lightDetected += e.belowLod ? 0 : 1;
            }
        }
    }
    for (const int z : {kBr, kPb}) {
        ASSERT_EQ(values[z].size(), static_cast<std::size_t>(kSeeds));
        const double ratio = SpreadOf(values[z]).deviation / (sigma[z] / kSeeds);
        EXPECT_TRUE(ratio > 1.0 / kFactor && ratio < kFactor) << CElementLines::Symbol(z) << "'s spread over its sigma: " << ratio;
    }
    EXPECT_LE(lightDetected, 0.003 * static_cast<double>(light)) << lightDetected << " of " << light;
}

// A light element that is there is still read, and corrects the matrix: an ABS with 1 % Al (a
// filler's), far over its raised level, has Al detected in every run and within 3 sigma of its
// content in nearly all, and Br and Pb on average within 1 % of their contents.
TEST_F(PolymerLightElementEntry, ALightElementThatIsThereIsStillCounted) {
    constexpr int kSeeds = 40;
    const sim::ReferenceSample filled = {"ABS Br Pb with Al", "polymer",
                                         {{6, 0.84}, {1, 0.1475}, {13, 0.01}, {kBr, 0.002}, {kPb, 0.0005}}};
    const std::vector<EngineRun> runs = Runs(kModeRohs, filled, 1, kSeeds);
    ASSERT_EQ(runs.size(), static_cast<std::size_t>(kSeeds));
    int detected = 0, within = 0;
    std::map<int, std::vector<double>> values;
    for (const EngineRun& run : runs) {
        ASSERT_FALSE(run.rows.empty()) << run.error;
        for (const ElementConcentration& e : run.rows) {
            if (e.z == 13) {
                detected += e.belowLod ? 0 : 1;
                within += std::fabs(e.fraction - 0.01) <= 1.5 * e.error2s ? 1 : 0;
            }
            if (e.z == kBr || e.z == kPb) values[e.z].push_back(e.fraction);
        }
    }
    EXPECT_EQ(detected, kSeeds);
    EXPECT_GE(within, kSeeds - 1);
    for (const int z : {kBr, kPb})
        EXPECT_NEAR(SpreadOf(values[z]).mean / filled.FractionOf(z), 1.0, 0.01) << CElementLines::Symbol(z);
}

}  // namespace
