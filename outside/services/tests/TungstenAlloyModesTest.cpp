// Ni and Co alloys that hold W, read in both alloy modes as a user runs them (the shipped beams,
// region tables and balance through the engine). Unmeasured in the two-beam mode, W's L lines
// read as Au and took 4 to 10 % off every major, and its M lines read as Al, Si, P and S; in the
// alloy-plus mode W M-alpha lies on Si K-alpha and Mo L on S and Cl. The compositions are made
// here, none of them tuned to.
#include "AlloyReadings.h"
#include "EngineTest.h"
#include <cmath>

namespace {

constexpr int kAl = 13, kSi = 14;

// A Ni-Mo-Cr-W alloy of the C-276 kind, with Si or without.
sim::ReferenceSample C276(double si) {
    sim::ReferenceSample s{si > 0.0 ? "C-276 with Si" : "C-276", "alloy",
                           {{28, 0.574 - si}, {42, 0.16}, {24, 0.155}, {26, 0.055}, {74, 0.0375}, {27, 0.01},
                            {25, 0.005}, {23, 0.0035}}};
    if (si > 0.0) s.elements.push_back({kSi, si});
    return s;
}
// A Ni-Cr-W alloy of the 230 kind and a Co-Cr-W-Ni alloy of the L-605 kind.
sim::ReferenceSample NiCrW() {
    return {"Ni-Cr-W", "alloy",
            {{28, 0.573}, {24, 0.22}, {74, 0.14}, {42, 0.02}, {26, 0.015}, {27, 0.02}, {25, 0.005}, {14, 0.004}, {13, 0.003}}};
}
sim::ReferenceSample CoCrWNi() {
    return {"Co-Cr-W-Ni", "alloy", {{27, 0.505}, {24, 0.20}, {74, 0.15}, {28, 0.10}, {26, 0.03}, {25, 0.015}}};
}

class TungstenAlloyModes : public EngineTest {};

// Noise-free, every element of 1 % or more reads within 2 % of its value in both modes, W among
// them, and nothing the alloy lacks is detected.
TEST_F(TungstenAlloyModes, MajorsReadTheirValueAndNothingAbsentIsDetected) {
    for (int mode : {kModeAlloy, kModeAlloyPlus})
        for (const sim::ReferenceSample& sample : {C276(0.0), C276(0.0005), NiCrW(), CoCrWNi()}) {
            SCOPED_TRACE(sample.name + " in mode " + std::to_string(mode));
            const std::vector<EngineRun> runs = Runs(mode, sample, 0, 1);
            ASSERT_EQ(runs.size(), 1u);
            const std::vector<ElementConcentration>& rows = runs.front().rows;
            ASSERT_FALSE(rows.empty()) << runs.front().error;
            ExpectAlloyReadsItsComposition(sample, rows);
        }
}

// Over 200 seeds of the Si-free alloys, Si is reported detected in at most 0.3 % of the runs of
// each mode (the 3-sigma rule's 0.13 % with its margin), and so are, pooled, the other absent
// elements whose lines lie under W's and Mo's (Al, P, S, Cl; Au, Hg under W L-beta). Si's
// reported error covers its scatter within a factor 1.3 either way: what it takes off for W
// carries W's noise (without it Si scattered 1.3 to 1.5 times its error in the alloy-plus mode).
TEST_F(TungstenAlloyModes, SiAndTheElementsUnderTungstenAndMolybdenumAreNotFalselyDetected) {
    constexpr int kSeeds = 200;
    constexpr double kShare = 0.003;
    for (int mode : {kModeAlloy, kModeAlloyPlus}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        int results = 0, si = 0, pooled = 0;
        std::string named;
        for (const sim::ReferenceSample& sample : {C276(0.0), CoCrWNi()}) {
            const std::vector<EngineRun> runs = Runs(mode, sample, 1, kSeeds);
            std::vector<double> values, sigmas;
            for (std::size_t r = 0; r < runs.size(); ++r) {
                EXPECT_FALSE(runs[r].rows.empty()) << sample.name << " seed " << r + 1 << ": " << runs[r].error;
                ++results;
                for (const ElementConcentration& e : runs[r].rows) {
                    if (e.z == kSi) {
                        values.push_back(e.fraction);
                        sigmas.push_back(e.error2s / 2.0);
                    }
                    if (e.belowLod) continue;
                    const bool under = e.z == kAl || e.z == 15 || e.z == 16 || e.z == 17 || e.z == 79 || e.z == 80;
                    if (e.z == kSi) ++si;
                    if (under) ++pooled;
                    if (e.z == kSi || under)
                        named += sample.name + " seed " + std::to_string(r + 1) + ": " + e.symbol + " " +
                                 std::to_string(e.fraction) + " (limit " + std::to_string(e.lod) + ")\n";
                }
            }
            const double ratio = SpreadOf(values).deviation / SpreadOf(sigmas).mean;
            EXPECT_TRUE(ratio > 1.0 / 1.3 && ratio < 1.3) << sample.name << ": Si's spread over its reported sigma " << ratio;
        }
        EXPECT_LE(si, kShare * results) << si << " of " << results << " Si results detected\n" << named;
        EXPECT_LE(pooled, kShare * 6 * results) << pooled << " of " << 6 * results << " results detected\n" << named;
    }
}

}  // namespace
