// The RoHS modes take a polymer's unmeasured rest as CH2 (the light-element balance). A polymer of
// another H:C absorbs Br K-alpha and Pb L-alpha otherwise, so its noise-free reading is off by the
// ratio of their intensities in the sample and in the balanced matrix, and by nothing else: an
// ABS (H 14.75 %) reads them about 0.25 % high, a polystyrene (H 7.7 %) about 4 % low, a PE of
// the balance's own H:C within 0.1 %. The ratio comes from a separate evaluation from the physics
// tables (the thick-sample primary fluorescence of the line in both matrices over the beam's
// excitation), which leaves out the scatter under the line that the balance also sets (a tenth
// of the effect or less); the reading through the engine in the shipped mode.
#include "EngineTest.h"
#include "calc/ElementLines.h"
#include <gtest/gtest.h>
#include <xraylib.h>
#include <cmath>
#include <tuple>
#include <vector>

namespace {

using PolymerBalanceHydrogen = EngineTest;

constexpr int kBr = 35, kPb = 82;

double Mu(const XrfComposition& c, double e) {
    double mu = 0.0;
    for (const XrfComponent& x : c) mu += x.massFraction * CS_Total(x.z, e, nullptr);
    return mu;
}

// Primary fluorescence of a line of z in a thick sample, 45 degrees in and out, per its fraction.
double Primary(const CXrfModel& model, const XrfComposition& c, int z, int line) {
    const CXrfModel::Excitation& x = model.Spectrum();
    std::vector<double> energy = x.energyKeV, photons = x.photons;
    energy.insert(energy.end(), x.lineEnergyKeV.begin(), x.lineEnergyKeV.end());
    photons.insert(photons.end(), x.linePhotons.begin(), x.linePhotons.end());
    const double out = Mu(c, LineEnergy(z, line, nullptr));
    double sum = 0.0;
    for (std::size_t k = 0; k < energy.size(); ++k)
        sum += photons[k] * CS_FluorLine_Kissel_Cascade(z, line, energy[k], nullptr) / (Mu(c, energy[k]) + out);
    return sum;
}

TEST_F(PolymerBalanceHydrogen, BromineAndLeadReadOffByTheSamplesHydrogenAgainstTheBalance) {
    struct Case {
        const char* what;
        double hydrogen;  // of the polymer, by mass
    };
    const Case cases[] = {{"PE, the balance's own H:C", 2.016 / 14.027}, {"ABS", 0.1475 / 0.9975}, {"polystyrene", 0.0774}};
    constexpr double kBrFraction = 0.002, kPbFraction = 0.0005, kRest = 1.0 - kBrFraction - kPbFraction;
    std::vector<sim::BeamSettings> beams;
    const QelPtr<QelMode> mode = Select(kModeRohs, beams);
    ASSERT_TRUE(mode && !beams.empty());
    const auto model = synth_.Model(beams.front());
    const auto polymer = [&](double hydrogen) {
        return XrfComposition{
            {6, kRest * (1.0 - hydrogen)}, {1, kRest * hydrogen}, {kBr, kBrFraction}, {kPb, kPbFraction}};
    };
    const XrfComposition balanced = polymer(2.016 / 14.027);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const XrfComposition sample = polymer(c.hydrogen);
        std::vector<sim::ElementFraction> elements;
        for (const XrfComponent& x : sample) elements.push_back({x.z, x.massFraction});
        const std::vector<EngineRun> runs = Runs(kModeRohs, {c.what, "polymer", elements}, 0, 1);
        ASSERT_EQ(runs.size(), 1u);
        ASSERT_FALSE(runs[0].rows.empty()) << runs[0].error;
        for (const auto& [z, line, fraction] : {std::tuple{kBr, KL3_LINE, kBrFraction}, std::tuple{kPb, L3M5_LINE, kPbFraction}}) {
            const double expected = Primary(*model, sample, z, line) / Primary(*model, balanced, z, line);
            for (const ElementConcentration& e : runs[0].rows)
                if (e.z == z) {
                    EXPECT_NEAR(e.fraction / fraction, expected, 0.001 + 0.15 * std::fabs(expected - 1.0))
                        << CElementLines::Symbol(z);
                }
        }
    }
}

}  // namespace
