// Pd-bearing alloys read in both alloy modes as a user runs them (the shipped beams, region
// tables and balance through the engine). Unmeasured, a white gold's 10 % Pd read as phantom
// light elements and the rest was normalised up. Pd K-alpha lies between the tube's Rh K-alpha
// and Ag K-alpha, its K-beta 0.6 keV above Cd K-alpha: the Pd-free silver alloys here show that
// neither neighbour reads as Pd nor Pd as them. The compositions are made here, none tuned to.
#include "AlloyReadings.h"
#include "EngineTest.h"
#include "ShippedRegions.h"
#include "SweptSamples.h"
#include "calc/ElementLines.h"
#include "platform/Text.h"
#include <algorithm>
#include <cmath>
#include <map>

namespace {

constexpr int kPd = 46, kW = 74, kPreciousMetalsMode = 34;

// An Ag-Pd dental alloy, a Pd-rich 14 carat white gold, a Pd 950 of Cu, a Ti of the grade 7 kind
// with its 0.2 % Pd, and two Pd-free alloys of Pd's neighbours: a Cd-bearing silver brazing alloy
// and a sterling silver.
sim::ReferenceSample DentalAgPd() {
    return {"Ag-Pd dental", "alloy", {{47, 0.60}, {kPd, 0.25}, {29, 0.13}, {79, 0.02}}};
}
sim::ReferenceSample WhiteGold14() {
    return {"white gold 14K", "gold", {{79, 0.585}, {47, 0.20}, {kPd, 0.15}, {29, 0.065}}};
}
sim::ReferenceSample Pd950() { return {"Pd 950 Cu", "alloy", {{kPd, 0.95}, {29, 0.05}}}; }
sim::ReferenceSample TiPd() { return {"Ti-0.2Pd", "alloy", {{22, 0.9965}, {kPd, 0.002}, {26, 0.0015}}}; }
sim::ReferenceSample SilverBraze() {
    return {"Ag-Cu-Zn-Cd braze", "alloy", {{47, 0.45}, {29, 0.15}, {30, 0.16}, {48, 0.24}}};
}
sim::ReferenceSample Sterling() { return {"sterling silver", "alloy", {{47, 0.925}, {29, 0.075}}}; }
// The swept samples' white gold (Au 75, Pd 10, Ag 10, Cu 5).
sim::ReferenceSample WhiteGold() {
    const auto& made = swept::MoreMade();
    return *std::find_if(made.begin(), made.end(), [](const sim::ReferenceSample& s) { return s.name == "white gold"; });
}

class PalladiumAlloyModes : public EngineTest {};

// Noise-free, every element of 1 % or more reads within 2 % of its value in both modes, Pd among
// them, a trace of Pd is detected within 3 sigma of its value, and nothing the alloy lacks is
// detected (Pd in the silver alloys, Cd under a Pd base's K-beta).
TEST_F(PalladiumAlloyModes, MainElementsReadTheirValueAndNothingAbsentIsDetected) {
    for (int mode : {kModeAlloy, kModeAlloyPlus})
        for (const sim::ReferenceSample& sample :
             {WhiteGold(), DentalAgPd(), WhiteGold14(), Pd950(), TiPd(), SilverBraze(), Sterling()}) {
            SCOPED_TRACE(sample.name + " in mode " + std::to_string(mode));
            const std::vector<EngineRun> runs = Runs(mode, sample, 0, 1);
            ASSERT_EQ(runs.size(), 1u);
            const std::vector<ElementConcentration>& rows = runs.front().rows;
            ASSERT_FALSE(rows.empty()) << runs.front().error;
            EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const ElementConcentration& e) { return e.z == kPd; }))
                << "the mode reports no Pd";
            ExpectAlloyReadsItsComposition(sample, rows, {kPd});
        }
}

// Over 200 seeds in each mode: the main elements of the white gold, the dental alloy and the braze
// scatter as their reported errors say (within a factor 1.3 either way), 99 % of all results lie
// within 3 sigma of the truth, and the absent elements, pooled, and Pd in the Cd-bearing braze are
// reported detected in at most 0.3 % of their results (the 3-sigma rule's 0.13 % with its margin).
TEST_F(PalladiumAlloyModes, RepeatedRunsScatterAsTheirErrorsSayWithoutFalseDetections) {
    constexpr int kSeeds = 200;
    constexpr double kShare = 0.003;
    for (int mode : {kModeAlloy, kModeAlloyPlus}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        for (const sim::ReferenceSample& sample : {WhiteGold(), DentalAgPd(), SilverBraze()}) {
            SCOPED_TRACE(sample.name);
            const std::vector<EngineRun> runs = Runs(mode, sample, 1, kSeeds);
            std::map<int, std::vector<double>> values, sigmas;
            long results = 0, beyond3 = 0, absent = 0, detected = 0, pd = 0;
            std::string named;
            for (std::size_t r = 0; r < runs.size(); ++r) {
                EXPECT_FALSE(runs[r].rows.empty()) << "seed " << r + 1 << ": " << runs[r].error;
                for (const ElementConcentration& e : runs[r].rows) {
                    const double truth = sample.FractionOf(e.z);
                    const std::string where = "seed " + std::to_string(r + 1) + ": " + e.symbol + " " +
                                              std::to_string(e.fraction) + " +- " + std::to_string(e.error2s) +
                                              " (2s), limit " + std::to_string(e.lod) + "\n";
                    ++results;
                    if (!(std::fabs(e.fraction - truth) <= 1.5 * e.error2s) && beyond3++ < 5) named += where;
                    if (truth >= 0.01) {
                        values[e.z].push_back(e.fraction);
                        sigmas[e.z].push_back(e.error2s / 2.0);
                    }
                    if (truth > 0.0) continue;
                    ++absent;
                    if (e.belowLod) continue;
                    ++detected;
                    if (e.z == kPd) ++pd;
                    named += where;
                }
            }
            for (const auto& [z, v] : values) {
                const double ratio = SpreadOf(v).deviation / SpreadOf(sigmas[z]).mean;
                EXPECT_TRUE(ratio > 1.0 / 1.3 && ratio < 1.3)
                    << CElementLines::Symbol(z) << "'s spread over its reported sigma " << ratio;
            }
            EXPECT_GE(results - beyond3, 0.99 * results) << beyond3 << " of " << results << " beyond 3 sigma\n" << named;
            EXPECT_LE(detected, kShare * absent) << detected << " of " << absent << " absent results detected\n" << named;
            EXPECT_LE(pd, kShare * kSeeds) << pd << " Pd results detected\n" << named;
        }
    }
}

// Both alloy modes, where their element list names Pd, measure it beyond the calibration's
// elements, on their 40 kV beam by K-alpha; the precious-metal mode keeps its own Pd line.
TEST(ModeElementsBeyondCalibration, PalladiumWhereTheAlloyModesListIt) {
    const struct {
        int mode;
        const char16_t* list;
        std::vector<int> expected;
    } cases[] = {
        {kModeAlloy, u"Ti;V;Cr;Mn;Fe;Co;Ni;Cu;Zn;Nb;Mo;Pd;Sn;W;Pb;", {kPd, kW}},
        {kModeAlloyPlus, u"Ti;V;Cr;Mn;Fe;Co;Ni;Cu;Zn;Nb;Mo;Pd;Sn;W;Pb;", {kPd, kW}},
        {kModeAlloyPlus, u"Pd", {kPd}},
        {kModeAlloyPlus, u"Pb;P;Cd", {}},
        {kPreciousMetalsMode, u"Ni;Cu;Zn;Pd;Ag;Pt;Au;", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(ModeElementsBeyondCalibration(c.mode, c.list), c.expected) << plat::ToUtf8(c.list);
}

}  // namespace
