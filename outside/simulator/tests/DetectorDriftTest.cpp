// The simulated detector's drift: none as shipped (a run counts what it always counted), and with
// it on each line sits where the drifted scale and the rate shift put it, every count kept.
#include "calc/ElementLines.h"
#include "simulator/DetectorDrift.h"
#include "simulator/ReferenceSampleSet.h"
#include "simulator/SimulatedInstrument.h"
#include <gtest/gtest.h>
#include <cmath>
#include <numeric>

namespace {

const sim::ReferenceSample& Steel() { return *sim::ReferenceSampleSet::Shipped().Find("SS 316"); }

// Each call builds its own instrument from the seed, so no random state carries over from one run
// to the next.
std::vector<sim::SimulatedSpectrum> Acquired(std::uint64_t seed, const sim::BeamSettings& beam) {
    sim::SimulatedInstrument instrument({}, seed);
    std::vector<sim::SimulatedSpectrum> spectra;
    instrument.Acquire(Steel(), {beam}, {}, {}, spectra);
    return spectra;
}

// The count-weighted mean energy within 0.12 keV of an energy (the steel's lines stand well
// above the continuum there).
double Centroid(const sim::SimulatedSpectrum& s, double keV) {
    double sum = 0.0, weighted = 0.0;
    for (std::size_t c = 0; c < s.counts.size(); ++c) {
        const double e = s.offsetKeV + s.gainKeV * static_cast<double>(c);
        if (std::fabs(e - keV) > 0.12) continue;
        sum += s.counts[c];
        weighted += s.counts[c] * e;
    }
    return weighted / sum;
}

double Total(const sim::SimulatedSpectrum& s) { return std::accumulate(s.counts.begin(), s.counts.end(), 0.0); }

// The drift is set through a free function and outlives an instrument, so it is cleared on both
// sides of each test, also when an assertion fails.
class DetectorDriftTest : public ::testing::Test {
protected:
    void SetUp() override { sim::SetDetectorDrift({}); }
    void TearDown() override { sim::SetDetectorDrift({}); }
};

}  // namespace

TEST_F(DetectorDriftTest, WithoutDriftARunCountsWhatTheSynthesizerMeasures) {
    const sim::BeamSettings beam{40.0, 10.0, 2.0};
    std::mt19937_64 rng(17);
    const sim::SimulatedSpectrum direct = sim::SpectrumSynthesizer().Measure(Steel(), beam, rng);
    EXPECT_FALSE(sim::CurrentDetectorDrift().Any());
    // The counts can match exactly because both sides start from seed 17; an extra random draw
    // before the measurement in either path would break this.
    EXPECT_EQ(Acquired(17, beam).front().counts, direct.counts);
}

TEST_F(DetectorDriftTest, EachLineSitsWhereTheDriftedScaleAndTheRateShiftPutIt) {
    const sim::BeamSettings beam{40.0, 10.0, 20.0};
    // Taken before the loop sets a drift: it is the reference for every case and supplies the
    // count rate of the shift.
    const sim::SimulatedSpectrum plain = Acquired(5, beam).front();
    const double rateKcps = Total(plain) / beam.liveTimeSeconds / 1000.0;
    struct Case {
        const char* name;
        double gainError, offsetKeV, shiftFactor, shiftPower, shiftMinKeV;
    };
    const Case cases[] = {
        {"gain up", 0.01, 0.0, 0.0, 1.0, 0.0},
        {"gain down, offset up", -0.008, 0.04, 0.0, 1.0, 0.0},
        {"rate shift above 6 keV", 0.0, 0.0, 0.003, 0.7, 6.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::DetectorDrift drift;
        drift.gainError = c.gainError;
        drift.offsetErrorKeV = c.offsetKeV;
        drift.shiftFactorKeV = c.shiftFactor;
        drift.shiftPower = c.shiftPower;
        drift.shiftMinKeV = c.shiftMinKeV;
        sim::SetDetectorDrift(drift);
        const sim::SimulatedSpectrum drifted = Acquired(5, beam).front();
        EXPECT_DOUBLE_EQ(drifted.gainKeV, plain.gainKeV) << "the spectrum reports its factory scale";
        // Counting noise may differ between the runs, so four sigma of the total are allowed:
        // 4,000 for 1,000,000 counts.
        EXPECT_NEAR(Total(drifted), Total(plain), 4.0 * std::sqrt(Total(plain)));
        const double shift = c.shiftFactor * std::pow(rateKcps, c.shiftPower);
        for (int z : {24, 26, 28}) {
            const double line = CElementLines::AnalysisEnergy(z);
            // The rate shift applies only from shiftMinKeV up: with 6 keV, Cr K-alpha at 5.41
            // stays while Fe at 6.40 moves.
            const double seen = line + (line >= c.shiftMinKeV ? shift : 0.0);
            // Inverts seen = reported * (1 + gainError) + offset. With -0.008 and 0.04, a line at
            // 6.40 keV is reported at 6.36 / 0.992 = 6.411.
            const double expected = (seen - c.offsetKeV) / (1.0 + c.gainError);
            // Comparing displacements, with each window centred on its own line position, largely
            // cancels the pull of the continuum on both centroids.
            EXPECT_NEAR(Centroid(drifted, expected) - Centroid(plain, line), expected - line, 0.004) << z;
        }
    }
}
