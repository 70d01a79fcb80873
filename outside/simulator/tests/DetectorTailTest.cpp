// The simulated detector's low-energy tail in its acquisition: none by default (a spectrum
// counted as before, channel for channel), and with a layer the counts of its tail model, the
// shelf under the light elements' lines of an aluminium alloy.
#include "calc/DetectorTail.h"
#include "simulator/SimulatedInstrument.h"
#include <gtest/gtest.h>
#include <cmath>
#include <numeric>

namespace {

sim::ReferenceSample Aluminium6061() {
    sim::ReferenceSample s;
    s.name = "Al 6061";
    s.kind = "alloy";
    s.elements = {{13, 0.9725}, {12, 0.01}, {14, 0.006}, {26, 0.0035}, {29, 0.0028}, {24, 0.002}, {30, 0.0012}};
    return s;
}

double Sum(const std::vector<double>& v, int first, int last) {
    return std::accumulate(v.begin() + first, v.begin() + last + 1, 0.0);
}

std::vector<double> Acquired(sim::SimulatedInstrument& instrument, const sim::ReferenceSample& sample,
                             const sim::BeamSettings& beam) {
    std::vector<sim::SimulatedSpectrum> spectra;
    EXPECT_EQ(instrument.Acquire(sample, {beam}, {}, {}, spectra), sim::SimulatedInstrument::Outcome::Completed);
    return spectra.empty() ? std::vector<double>{} : std::vector<double>(spectra[0].counts.begin(), spectra[0].counts.end());
}

}  // namespace

TEST(SimulatedDetectorTail, TheInstrumentCountsItsLayersTailAndNoneByDefault) {
    const sim::ReferenceSample alloy = Aluminium6061();
    const sim::BeamSettings beam{8.0, 50.0, 20.0};
    sim::SimulatedInstrument plain({}, 5), instrument({}, 5);
    EXPECT_EQ(instrument.LowEnergyTail(), 0.0) << "no tail by default";
    for (double refused : {-10.0, std::nan("")}) {
        instrument.SetLowEnergyTail(refused);
        EXPECT_EQ(instrument.LowEnergyTail(), 0.0) << refused;
    }
    // Unset and set to 0, channel for channel what a detector without the tail measures.
    const std::vector<double> before = Acquired(plain, alloy, beam);
    EXPECT_EQ(Acquired(instrument, alloy, beam), before);

    const sim::SpectrumSynthesizer& synth = instrument.Synthesizer();
    const sim::DetectorSettings& d = synth.Detector();
    const std::vector<double> clean = synth.Expected(alloy, beam);
    const std::vector<double> tailed = CalcDetectorTail{400.0}.Applied(clean, d.offsetKeV, d.gainKeV);
    instrument.SetLowEnergyTail(400.0);
    const std::vector<double> measured = Acquired(instrument, alloy, beam);
    // Below 0.8 keV the clean spectrum is all but empty (the window stops the continuum); the
    // tail's shelf stands there, Al K-alpha (channels 69 to 79) gives some of its counts to it.
    const int shelfFirst = 6, shelfLast = 40, alFirst = 69, alLast = 79;
    ASSERT_LT(Sum(clean, shelfFirst, shelfLast), 0.01 * Sum(tailed, shelfFirst, shelfLast));
    for (auto [first, last] : {std::pair{shelfFirst, shelfLast}, std::pair{alFirst, alLast}}) {
        const double mean = Sum(tailed, first, last);
        EXPECT_NEAR(Sum(measured, first, last), mean, 4.0 * std::sqrt(mean)) << first;
    }
    EXPECT_LT(Sum(tailed, alFirst, alLast), 0.97 * Sum(clean, alFirst, alLast));
    EXPECT_NEAR(std::accumulate(tailed.begin(), tailed.end(), 0.0), std::accumulate(clean.begin(), clean.end(), 0.0),
                1e-6 * std::accumulate(clean.begin(), clean.end(), 0.0));
}
