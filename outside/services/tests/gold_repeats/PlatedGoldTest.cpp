// Gold-plated items in the shipped precious-metals mode: a uniform calculation gives a thin gold
// layer's L lines a bulk's ratios, and the misfit would read as Pt and Hg beside them and as Pb,
// Br and Sr among them; the L lines of silver under the layer, as K and Ca. The plating check's
// misfits widen those rows' errors and limits, so a plated item shows none of them, while golds
// that do hold Pt or Hg still read them within their errors. Samples are made here
// (layers the shipped set lacks, compositions the code was not tuned to); their truth only judges.
#include "GoldPlating.h"
#include "PreciousMetalsFixture.h"
#include "simulator/PureElementCalibration.h"
#include <algorithm>
#include <map>

namespace {

constexpr int kPt = 78, kHg = 80, kPb = 82, kBr = 35, kSr = 38, kK = 19, kCa = 20, kAg = 47;
// The elements whose lines the misfit of a gold layer moves; K and Ca above the L lines of
// silver under it.
constexpr int kMisfitNeighbours[] = {kPt, kHg, kPb, kBr, kSr};
constexpr int kSilverNeighbours[] = {kK, kCa};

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

// Gold layers of 0.2 to 5 mg/cm2 on brass, sterling silver and nickel, 20 tests each: every test
// gives a result, no Pt, Hg, Pb, Br or Sr is detected (nor K or Ca over silver), and the result's gold is checked as
// possibly plated.
TEST_F(PreciousMetalsMode, PlatedItemsShowNoElementTheLayersMisfitExplains) {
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
                std::vector<int> neighbours(std::begin(kMisfitNeighbours), std::end(kMisfitNeighbours));
                if (std::any_of(base.begin(), base.end(), [](const sim::ElementFraction& f) { return f.z == kAg; }))
                    neighbours.insert(neighbours.end(), std::begin(kSilverNeighbours), std::end(kSilverNeighbours));
                for (const int z : neighbours) {
                    const ElementConcentration* e = Row(rows, z);
                    ASSERT_NE(e, nullptr) << z;
                    EXPECT_TRUE(e->belowLod) << e->symbol << " " << e->fraction << " over " << e->lod << ", seed " << seed;
                }
                EXPECT_TRUE(goldplating::Possible(goldplating::Measure(rows, sim::PureElementCalibration::ToCalc(spectra.front()), beams_.front(), synth_)))
                    << "seed " << seed;
            }
            EXPECT_EQ(measured, kSeeds);
        }
}

// A thin layer whose Au lines share out their overlaps anew on every iteration, so that the
// fractions swing to and fro as they settle: every one of 100 tests and the noise-free spectrum
// give a result, flagged as possibly plated, with no Pt or Hg.
TEST_F(PreciousMetalsMode, AThinLayerOnBrassAlwaysGivesAResult) {
    const sim::ReferenceSample sample = Plated("brass", {{29, 0.63}, {30, 0.37}}, 0.2);
    for (int seed = 0; seed <= 100; ++seed) {
        std::vector<ElementConcentration> rows;
        std::vector<sim::SimulatedSpectrum> spectra;
        ASSERT_TRUE(Measure(sample, static_cast<std::uint64_t>(seed), rows, &spectra)) << "seed " << seed;
        for (const int z : {kPt, kHg}) {
            const ElementConcentration* e = Row(rows, z);
            ASSERT_NE(e, nullptr) << z;
            EXPECT_TRUE(e->belowLod) << e->symbol << " " << e->fraction << " over " << e->lod << ", seed " << seed;
        }
        EXPECT_TRUE(goldplating::Possible(goldplating::Measure(rows, sim::PureElementCalibration::ToCalc(spectra.front()), beams_.front(), synth_)))
            << "seed " << seed;
    }
}

// The alloy mode's method reads a layer's misfit as Br more than the precious-metals one: over
// brass and steel, 5 tests of each layer, no Br is detected.
TEST_F(PreciousMetalsMode, InTheAlloyModeAPlatedItemShowsNoBromine) {
    ASSERT_TRUE(plat::Succeeded(modes_->SetCurrentMode(kModeAlloy, -1)));
    mode_.Reset();
    modes_->GetCurrentMode(mode_.Out());
    ASSERT_TRUE(mode_);
    std::u16string error;
    ASSERT_TRUE(MeasurementEngine::BeamsOf(*mode_.Get(), 0.0, beams_, error)) << plat::ToUtf8(error);
    const std::pair<const char*, std::vector<sim::ElementFraction>> substrates[] = {
        {"brass", {{29, 0.63}, {30, 0.37}}}, {"steel", {{26, 0.70}, {24, 0.18}, {28, 0.10}, {25, 0.02}}}};
    for (const auto& [name, base] : substrates)
        for (const double mg : {0.2, 1.0, 5.0}) {
            const sim::ReferenceSample sample = Plated(name, base, mg);
            SCOPED_TRACE(sample.name);
            for (int seed = 0; seed <= 5; ++seed) {
                std::vector<ElementConcentration> rows;
                ASSERT_TRUE(Measure(sample, static_cast<std::uint64_t>(seed), rows)) << "seed " << seed;
                const ElementConcentration* e = Row(rows, kBr);
                ASSERT_NE(e, nullptr);
                EXPECT_TRUE(e->belowLod) << e->fraction << " over " << e->lod << ", seed " << seed;
            }
        }
}

// Silver of a make-up and layers the silver figures were not taken from, 10 tests each: no K or
// Ca from the silver's own L lines under the gold.
TEST_F(PreciousMetalsMode, PlatedSilverShowsNoPotassiumOrCalcium) {
    for (const double mg : {0.3, 0.7, 3.0}) {
        const sim::ReferenceSample sample = Plated("800 silver", {{47, 0.80}, {29, 0.20}}, mg);
        SCOPED_TRACE(sample.name);
        for (int seed = 1; seed <= 10; ++seed) {
            std::vector<ElementConcentration> rows;
            ASSERT_TRUE(Measure(sample, static_cast<std::uint64_t>(seed), rows)) << "seed " << seed;
            for (const int z : kSilverNeighbours) {
                const ElementConcentration* e = Row(rows, z);
                ASSERT_NE(e, nullptr) << z;
                EXPECT_TRUE(e->belowLod) << e->symbol << " " << e->fraction << " over " << e->lod << ", seed " << seed;
            }
        }
    }
}

// Bulk sterling silver and brass, whose Ag and Cu lines the uniform calculation explains: no
// plating, and no false K, Ca, Pb, Br or Sr (at most the 3-sigma rule's share of 50 tests each).
TEST_F(PreciousMetalsMode, BulkSilverAndBrassShowNoFalseNeighbours) {
    const sim::ReferenceSample samples[] = {
        {"sterling silver", "alloy", {{47, 0.925}, {29, 0.075}}},
        {"brass", "alloy", {{29, 0.63}, {30, 0.37}}},
    };
    constexpr int kSeeds = 50;
    for (const sim::ReferenceSample& sample : samples) {
        SCOPED_TRACE(sample.name);
        std::map<int, int> detected;
        for (int seed = 1; seed <= kSeeds; ++seed) {
            std::vector<ElementConcentration> rows;
            std::vector<sim::SimulatedSpectrum> spectra;
            ASSERT_TRUE(Measure(sample, static_cast<std::uint64_t>(seed), rows, &spectra)) << "seed " << seed;
            EXPECT_FALSE(goldplating::Possible(goldplating::Measure(rows, sim::PureElementCalibration::ToCalc(spectra.front()), beams_.front(), synth_)));
            for (const int z : {kK, kCa, kPb, kBr, kSr}) {
                const ElementConcentration* e = Row(rows, z);
                ASSERT_NE(e, nullptr) << z;
                detected[z] += !e->belowLod;
            }
        }
        for (const auto& [z, count] : detected)
            EXPECT_LE(count, 1) << "Z " << z;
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
