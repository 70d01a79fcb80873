// The simulated detector's pile-up against the hand calculation of a two-line spectrum, and on a
// measured sample: sum peaks where two photons' energies add, the counts they take from their lines.
#include "simulator/DetectorPileUp.h"
#include "calc/PileUpCorrection.h"
#include "simulator/ReferenceSampleSet.h"
#include "simulator/SimulatedInstrument.h"
#include <gtest/gtest.h>
#include <cmath>
#include <numeric>
#include <random>

namespace {

struct Scale {
    double offsetKeV, gainKeV;
    int channels;
    double EnergyOf(int c) const { return c * gainKeV + offsetKeV; }
};

// A line of `counts` counts with a Gaussian profile.
void AddLine(std::vector<double>& s, const Scale& scale, double energy, double counts, double sigma) {
    for (int c = 0; c < scale.channels; ++c) {
        const double lo = (scale.EnergyOf(c) - 0.5 * scale.gainKeV - energy) / (std::sqrt(2.0) * sigma);
        const double hi = (scale.EnergyOf(c) + 0.5 * scale.gainKeV - energy) / (std::sqrt(2.0) * sigma);
        s[c] += counts * 0.5 * (std::erf(hi) - std::erf(lo));
    }
}

// The counts within +-half keV of an energy and their centroid.
double Area(const std::vector<double>& s, const Scale& scale, double energy, double half, double* centroid = nullptr) {
    double area = 0.0, moment = 0.0;
    for (int c = 0; c < static_cast<int>(s.size()); ++c)
        if (std::fabs(scale.EnergyOf(c) - energy) <= half) {
            area += s[c];
            moment += s[c] * scale.EnergyOf(c);
        }
    if (centroid) *centroid = area > 0.0 ? moment / area : 0.0;
    return area;
}

double Total(const std::vector<double>& s) { return std::accumulate(s.begin(), s.end(), 0.0); }

}  // namespace

TEST(DetectorPileUp, SumPeaksAndLossesAreTheHandCalculationsOfTwoLines) {
    // Two lines (rates r1, r2 per second) over live time T with interval tau: the sum peak of
    // unlike lines holds 2 tau r1 r2 T, that of a line with itself tau r^2 T, and every line keeps
    // 1 - 2 tau (r1 + r2) of its counts.
    const double e1 = 6.40, e2 = 8.04, r1 = 20000.0, r2 = 8000.0, live = 10.0, tau = 1.0e-6, sigma = 0.06;
    const Scale scales[] = {{0.0, 0.02, 2048}, {-0.013, 0.0195, 2048}, {0.031, 0.0101, 4096}};
    for (const Scale& scale : scales) {
        SCOPED_TRACE(testing::Message() << "offset " << scale.offsetKeV << " gain " << scale.gainKeV);
        std::vector<double> expected(static_cast<std::size_t>(scale.channels), 0.0);
        AddLine(expected, scale, e1, r1 * live, sigma);
        AddLine(expected, scale, e2, r2 * live, sigma);
        const std::vector<double> piled = sim::PiledUp(expected, live, tau, scale.offsetKeV, scale.gainKeV);
        const double kept = 1.0 - 2.0 * tau * (r1 + r2);
        struct Peak {
            double energy, area;
        } const peaks[] = {{e1, r1 * live * kept},
                           {e2, r2 * live * kept},
                           {2 * e1, tau * r1 * r1 * live},
                           {e1 + e2, 2 * tau * r1 * r2 * live},
                           {2 * e2, tau * r2 * r2 * live}};
        for (const Peak& p : peaks) {
            double centroid = 0.0;
            EXPECT_NEAR(Area(piled, scale, p.energy, 0.4, &centroid), p.area, 2e-3 * p.area) << p.energy;
            EXPECT_NEAR(centroid, p.energy, 0.002) << p.energy;
        }
        // One count for every pair: the spectrum loses tau R^2 T.
        const double r = r1 + r2;
        EXPECT_NEAR(Total(piled), r * live - tau * r * r * live, 1e-6 * r * live);
    }
}

TEST(DetectorPileUp, NoIntervalOrNoLiveTimeLeavesTheCounts) {
    std::vector<double> expected(512, 0.0);
    AddLine(expected, {0.0, 0.02, 512}, 3.0, 1.0e5, 0.05);
    for (auto [live, tau] : {std::pair{10.0, 0.0}, std::pair{10.0, -1e-6}, std::pair{0.0, 1e-6}})
        EXPECT_EQ(sim::PiledUp(expected, live, tau, 0.0, 0.02), expected) << live << " " << tau;
}

TEST(DetectorPileUp, TheInstrumentPilesUpOnlyWhenItsIntervalIsSet) {
    // Pure iron: its K-alpha pairs sit at 12.8 keV, where the spectrum otherwise holds little.
    const sim::ReferenceSample iron = sim::ReferenceSampleSet::PureElement(26);
    const sim::BeamSettings beam{40.0, 10.0, 10.0};
    sim::SimulatedInstrument instrument({}, 7);
    const sim::SpectrumSynthesizer& synth = instrument.Synthesizer();
    const sim::DetectorSettings& d = synth.Detector();
    const Scale scale{d.offsetKeV, d.gainKeV, d.channels};
    const std::vector<double> clean = synth.Expected(iron, beam);
    const double tau = 400e-9;
    const std::vector<double> piled = sim::PiledUp(clean, beam.liveTimeSeconds, tau, d.offsetKeV, d.gainKeV);
    // The window's K-alpha pairs to first order: tau r^2 T with r the K-alpha rate.
    const double kAlpha = Area(clean, scale, 6.40, 0.3) / beam.liveTimeSeconds;
    const double pairs = Area(piled, scale, 12.8, 0.3) - Area(clean, scale, 12.8, 0.3);
    EXPECT_NEAR(pairs, tau * kAlpha * kAlpha * beam.liveTimeSeconds, 0.1 * pairs);
    ASSERT_GT(pairs, 30.0 * std::sqrt(Area(clean, scale, 12.8, 0.3)));

    EXPECT_EQ(instrument.PileUpInterval(), 0.0) << "no pile-up by default";
    for (double interval : {0.0, tau}) {
        instrument.SetPileUpInterval(interval);
        std::vector<sim::SimulatedSpectrum> spectra;
        ASSERT_EQ(instrument.Acquire(iron, {beam}, {}, {}, spectra), sim::SimulatedInstrument::Outcome::Completed);
        ASSERT_EQ(spectra.size(), 1u);
        const std::vector<double> measured(spectra[0].counts.begin(), spectra[0].counts.end());
        const std::vector<double>& expected = interval > 0.0 ? piled : clean;
        for (double e : {6.40, 12.8}) {
            const double mean = Area(expected, scale, e, 0.3);
            EXPECT_NEAR(Area(measured, scale, e, 0.3), mean, 4.0 * std::sqrt(mean) + 1.0) << interval << " at " << e;
        }
    }
}

TEST(DetectorPileUp, TheCorrectionUndoesTheDetectorsPileUpOfAnAlloy) {
    sim::SpectrumSynthesizer synth;
    const sim::DetectorSettings& d = synth.Detector();
    const sim::BeamSettings beam{40.0, 10.0, 10.0};
    const double tau = 500e-9;
    for (const char* name : {"SS 316", "Brass C360"}) {
        SCOPED_TRACE(name);
        const sim::ReferenceSample* sample = sim::ReferenceSampleSet::Shipped().Find(name);
        ASSERT_NE(sample, nullptr);
        const std::vector<double> clean = synth.Expected(*sample, beam);
        // Noiseless, the interval of the detector gives the spectrum back.
        CalcSpectrum s{sim::PiledUp(clean, beam.liveTimeSeconds, tau, d.offsetKeV, d.gainKeV), d.offsetKeV, d.gainKeV,
                       beam.liveTimeSeconds};
        PileUpSettings settings;
        settings.kind = PileUpSettings::Interval;
        settings.intervalSeconds = tau;
        ASSERT_TRUE(CorrectPileUp(s, settings).corrected);
        for (std::size_t c = 0; c < clean.size(); ++c) ASSERT_NEAR(s.counts[c], clean[c], 1e-5 * clean[c] + 1e-3) << c;
        // Measured, a peak match finds the detector's interval whatever value 6 says.
        std::mt19937_64 rng(11);
        const sim::SimulatedSpectrum measured = synth.Measure(*sample, beam, rng, tau);
        CalcSpectrum m{std::vector<double>(measured.counts.begin(), measured.counts.end()), d.offsetKeV, d.gainKeV,
                       beam.liveTimeSeconds};
        settings.kind = PileUpSettings::PeakMatch;
        settings.intervalSeconds = 2 * tau;
        const PileUpOutcome outcome = CorrectPileUp(m, settings);
        ASSERT_TRUE(outcome.corrected);
        EXPECT_NEAR(outcome.intervalSeconds, tau, 0.05 * tau);
    }
}
