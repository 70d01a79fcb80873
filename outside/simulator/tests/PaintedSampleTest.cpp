// A painted sample: a layer of a given mass on a substrate. The layer's lead lines grow with its
// lead, the substrate's lines are weakened by the layer, and a sample without a layer measures as
// it did before layers existed.
#include "simulator/ReferenceSampleSet.h"
#include "simulator/SpectrumSynthesizer.h"
#include <gtest/gtest.h>
#include <numeric>

namespace {
// Expected counts in a window around an energy.
double Window(const std::vector<double>& spectrum, const sim::SpectrumSynthesizer& s, double keV) {
    const double g = s.Detector().gainKeV;
    const int centre = static_cast<int>(keV / g);
    const int half = static_cast<int>(0.12 / g);
    return std::accumulate(spectrum.begin() + centre - half, spectrum.begin() + centre + half + 1, 0.0);
}
}  // namespace

TEST(PaintedSample, TheLayerShowsItsLeadAndCoversItsSubstrate) {
    sim::ReferenceSampleSet set;
    std::string error;
    ASSERT_TRUE(set.Parse("Steel; alloy; Fe 100\n"
                          "Thin; paint; Fe 100; 5; Pb 10, C 90\n"
                          "Rich; paint; Fe 100; 5; Pb 20, C 80\n"
                          "Heavy; paint; Fe 100; 50; Pb 2, C 98\n",
                          error))
        << error;
    ASSERT_NEAR(set.Find("Thin")->LayerMgPerCm2Of(82), 0.5, 1e-12);
    ASSERT_NEAR(set.Find("Heavy")->LayerMgPerCm2Of(82), 1.0, 1e-12);
    EXPECT_DOUBLE_EQ(set.Find("Thin")->FractionOf(26), 1.0);
    const sim::SpectrumSynthesizer synth;
    const sim::BeamSettings beam{40.0, 20.0, 10.0, *sim::FilterNamed("Cu")};
    auto expected = [&](const char* name) { return synth.Expected(*set.Find(name), beam); };
    const std::vector<double> steel = expected("Steel"), thin = expected("Thin"), rich = expected("Rich"),
                              heavy = expected("Heavy");
    constexpr double kPbLa = 10.55, kFeKa = 6.40;
    // Twice the lead, nearly twice the L-alpha (lead absorbs a little of its own).
    const double ratio = Window(rich, synth, kPbLa) / Window(thin, synth, kPbLa);
    EXPECT_GT(ratio, 1.7);
    EXPECT_LT(ratio, 2.0);
    // The layer weakens the steel's iron the more the more mass it has.
    EXPECT_LT(Window(thin, synth, kFeKa), Window(steel, synth, kFeKa));
    EXPECT_LT(Window(heavy, synth, kFeKa), 0.9 * Window(thin, synth, kFeKa));
    // The same lead spread through ten times the binder reads less (the binder absorbs too).
    EXPECT_LT(Window(heavy, synth, kPbLa), 2.0 * Window(thin, synth, kPbLa));
    // No layer: the substrate as a bulk sample.
    const sim::ReferenceSample bare = *set.Find("Steel");
    EXPECT_EQ(synth.Expected(bare, beam), steel);
}
