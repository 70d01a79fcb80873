// Gold-plated items in the shipped precious-metals mode: a uniform calculation gives a thin gold
// layer's L lines a bulk's ratios, and the misfit would read as Pt and Hg beside them. The
// plating check's misfit widens those rows' errors and limits, so a plated item shows neither,
// while golds that do hold Pt or Hg still read them within their errors. Samples are made here
// (layers the shipped set lacks, compositions the code was not tuned to); their truth only judges.
#include "GoldPlating.h"
#include "PreciousMetalsFixture.h"
#include "simulator/PureElementCalibration.h"
#include <map>

namespace {

constexpr int kPt = 78, kHg = 80;

const ElementConcentration* Row(const std::vector<ElementConcentration>& rows, int z) {
    for (const ElementConcentration& e : rows)
        if (e.z == z) return &e;
    return nullptr;
}

sim::ReferenceSample Plated(const char* substrate, std::vector<sim::ElementFraction> base, double mgPerCm2) {
    sim::ReferenceSample sample(std::string("Au ") + std::to_string(mgPerCm2) + " mg/cm2 on " + substrate, "plated",
                                std::move(base));
    sample.layerMgPerCm2 = mgPerCm2;
    sample.layer = {{79, 1.0}};
    return sample;
}

// Gold layers of 0.2 to 5 mg/cm2 on brass, sterling silver and nickel, 20 tests each: no Pt or
// Hg is detected, and the result's gold is checked as possibly plated.
TEST_F(PreciousMetalsMode, PlatedItemsShowNoPlatinumOrMercury) {
    const std::pair<const char*, std::vector<sim::ElementFraction>> substrates[] = {
        {"brass", {{29, 0.63}, {30, 0.37}}}, {"silver", {{47, 0.925}, {29, 0.075}}}, {"nickel", {{28, 1.0}}}};
    constexpr int kSeeds = 20;
    for (const auto& [name, base] : substrates)
        for (const double mg : {0.2, 0.5, 1.0, 2.0, 5.0}) {
            const sim::ReferenceSample sample = Plated(name, base, mg);
            SCOPED_TRACE(sample.name);
            int measured = 0;
            for (int seed = 1; seed <= kSeeds; ++seed) {
                std::vector<ElementConcentration> rows;
                std::vector<sim::SimulatedSpectrum> spectra;
                if (!Measure(sample, static_cast<std::uint64_t>(seed), rows, &spectra)) continue;
                ++measured;
                for (const int z : {kPt, kHg}) {
                    const ElementConcentration* e = Row(rows, z);
                    ASSERT_NE(e, nullptr) << z;
                    EXPECT_TRUE(e->belowLod) << e->symbol << " " << e->fraction << " over " << e->lod << ", seed " << seed;
                }
                EXPECT_TRUE(goldplating::Possible(goldplating::Measure(rows, sim::PureElementCalibration::ToCalc(spectra.front()), beams_.front(), synth_)))
                    << "seed " << seed;
            }
            EXPECT_GE(measured, kSeeds - 2);
        }
}

// Golds with Pt or Hg read them within three of their reported standard deviations in at least
// 90 of 100 tests, the one of 5 % or more detected in as many; their gold is not taken for a
// plating, and their Pt and Hg limits stay those of the counts.
TEST_F(PreciousMetalsMode, GoldsWithPlatinumOrMercuryReadThemWithinTheirErrors) {
    const sim::ReferenceSample samples[] = {
        {"white gold with Pt", "gold", {{79, 0.75}, {78, 0.05}, {47, 0.10}, {29, 0.10}}},
        {"dental alloy", "gold", {{79, 0.60}, {78, 0.10}, {46, 0.05}, {47, 0.15}, {29, 0.10}}},
        {"gold with Hg", "gold", {{79, 0.85}, {80, 0.05}, {47, 0.10}}},
        {"gold with a trace of Hg", "gold", {{79, 0.70}, {80, 0.02}, {47, 0.18}, {29, 0.10}}},
    };
    constexpr int kSeeds = 100;
    for (const sim::ReferenceSample& sample : samples) {
        SCOPED_TRACE(sample.name);
        std::map<int, int> within, detected;
        int measured = 0, plated = 0;
        for (int seed = 1; seed <= kSeeds; ++seed) {
            std::vector<ElementConcentration> rows;
            std::vector<sim::SimulatedSpectrum> spectra;
            if (!Measure(sample, static_cast<std::uint64_t>(seed), rows, &spectra)) continue;
            ++measured;
            plated += goldplating::Possible(goldplating::Measure(rows, sim::PureElementCalibration::ToCalc(spectra.front()), beams_.front(), synth_));
            for (const int z : {kPt, kHg}) {
                const ElementConcentration* e = Row(rows, z);
                ASSERT_NE(e, nullptr) << z;
                const double truth = sample.FractionOf(z);
                within[z] += std::fabs(e->fraction - truth) <= 1.5 * e->error2s;
                detected[z] += !e->belowLod;
                EXPECT_LT(e->lod, 0.02) << e->symbol << ", seed " << seed;
            }
        }
        EXPECT_GE(measured, kSeeds - 10);
        EXPECT_EQ(plated, 0);
        for (const int z : {kPt, kHg}) {
            const double truth = sample.FractionOf(z);
            EXPECT_GE(within[z], measured * 9 / 10) << "Z " << z;
            if (truth >= 0.05) {
                EXPECT_GE(detected[z], measured * 9 / 10) << "Z " << z;
            }
            if (truth == 0.0) {
                EXPECT_LE(detected[z], measured / 10) << "Z " << z;
            }
        }
    }
}

}  // namespace
