// A run of the simulated instrument: beams in order, progress, spectra and stopping; and the
// calibration's choice of the elements a beam excites.
#include "simulator/PureElementCalibration.h"
#include "simulator/ReferenceSampleSet.h"
#include "simulator/SimulatedInstrument.h"
#include <gtest/gtest.h>

namespace {

// Runs the instrument on one steel sample with wait callbacks that return at once, then builds
// calibrations for a strong and a weak beam. Acquire asks for its waiting time in slices, reports
// through the progress and beam callbacks, and fills the spectra vector. Steel dereferences its
// lookup, so the shipped samples must keep one named SS 316.
const sim::ReferenceSample& Steel() { return *sim::ReferenceSampleSet::Shipped().Find("SS 316"); }

}  // namespace

TEST(SimulatedInstrument, AcquiresEveryBeamInOrderWithRisingProgress) {
    sim::SimulatedInstrument instrument;
    std::vector<int> progress, beams;
    double waited = 0.0;
    std::vector<sim::SimulatedSpectrum> spectra;
    auto outcome = instrument.Acquire(
        Steel(), {{40.0, 10.0, 2.0}, {15.0, 30.0, 0.0}, {15.0, 30.0, 1.0}},
        [&](double s) {
            waited += s;
            return true;
        },
        {[&](int p) { progress.push_back(p); }, [&](int beam, const sim::SimulatedSpectrum&) { beams.push_back(beam); }},
        spectra);
    EXPECT_EQ(outcome, sim::SimulatedInstrument::Outcome::Completed);
    // The slices add up to the beams' live times: 2 + 0 + 1 seconds.
    EXPECT_DOUBLE_EQ(waited, 3.0);
    // The beam without time is skipped; indexes are those of the mode's beams.
    EXPECT_EQ(beams, (std::vector<int>{0, 2}));
    ASSERT_EQ(spectra.size(), 2u);
    EXPECT_DOUBLE_EQ(spectra[1].liveTimeSeconds, 1.0);
    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_GE(progress.front(), 1);
    // Acquire ends its reports at 99 even when the run completes; it does not send 100.
    EXPECT_EQ(progress.back(), 99);
}

TEST(SimulatedInstrument, AStopEndsTheRunBeforeTheBeamsSpectrum) {
    sim::SimulatedInstrument instrument;
    int waits = 0;
    std::vector<sim::SimulatedSpectrum> spectra;
    auto outcome = instrument.Acquire(Steel(), {{40.0, 10.0, 1.0}, {15.0, 30.0, 5.0}},
                                      [&](double) { return ++waits <= 4; }, {}, spectra);
    EXPECT_EQ(outcome, sim::SimulatedInstrument::Outcome::Stopped);
    ASSERT_EQ(spectra.size(), 1u);  // the first beam finished, the second was stopped
    // Four waits are granted and the fifth, which falls in the second beam, is refused. No wait is
    // requested after a refusal, so the count stays at 5.
    EXPECT_EQ(waits, 5);
}

TEST(SimulatedInstrument, TheSeedMakesRunsRepeatable) {
    sim::SimulatedInstrument a({}, 3), b({}, 3);
    std::vector<sim::SimulatedSpectrum> sa, sb;
    a.Acquire(Steel(), {{40.0, 10.0, 1.0}}, nullptr, {}, sa);
    b.Acquire(Steel(), {{40.0, 10.0, 1.0}}, nullptr, {}, sb);
    ASSERT_EQ(sa.size(), 1u);
    EXPECT_EQ(sa[0].counts, sb[0].counts);
    // The generator carries on from the first run, so the same beam now gives other counts.
    // Comparing sb[0] relies on Acquire replacing what the vector held.
    a.Acquire(Steel(), {{40.0, 10.0, 1.0}}, nullptr, {}, sb);
    EXPECT_NE(sa[0].counts, sb[0].counts);
}

TEST(PureElementCalibration, LeavesOutElementsTheBeamCannotExcite) {
    sim::SpectrumSynthesizer synth;
    CSensitivityCalibration high, low;
    std::string error;
    ASSERT_TRUE(sim::PureElementCalibration::Build(synth, {40.0, 10.0, 10.0}, high, error, 7, 20.0)) << error;
    ASSERT_TRUE(sim::PureElementCalibration::Build(synth, {8.0, 50.0, 10.0}, low, error, 7, 20.0)) << error;
    auto has = [](const CSensitivityCalibration& c, int z) {
        for (const AnalysisRegion& r : c.Regions())
            if (r.z == z)
                return true;
        return false;
    };
    EXPECT_TRUE(has(high, 42));  // Mo K edge 20 keV
    // 8 kV lies below the K edge of Mo but above those of Fe (7.1 keV) and Al (1.6 keV), so only
    // Mo drops out here.
    EXPECT_FALSE(has(low, 42));
    EXPECT_TRUE(has(low, 26));
    EXPECT_TRUE(has(low, 13));
}
