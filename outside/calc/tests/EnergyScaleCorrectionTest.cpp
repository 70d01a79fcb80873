// The energy-scale corrections on hand-made steel spectra: the counts moved as the map says, the
// scale a drifted spectrum's peaks give found and undone, and a peak that cannot be found leaving
// the spectrum as it was with the reason.
#include "CalcTestSpectra.h"
#include "calc/EnergyScaleCorrection.h"
#include <gtest/gtest.h>
#include <numeric>

namespace {

// A steel's lines (Cr, Fe, Ni, Mo and the Rh tube's Ka) as a detector whose keV per channel is
// the reported one times (1 + gainError) and whose channel 0 lies offsetKeV up counts them, on
// the reported scale of 0.02 keV per channel from 0.
CalcSpectrum DriftedSteel(double gainError, double offsetKeV) {
    CalcSpectrum s;
    s.counts.assign(2048, 0.0);
    s.liveTimeSeconds = 10.0;
    s.gainKeV = 0.02 * (1.0 + gainError);
    s.offsetKeV = offsetKeV;
    for (std::size_t i = 0; i < s.counts.size(); ++i) s.counts[i] = 40.0;
    for (const auto& [z, counts] : std::map<int, double>{{24, 4e5}, {26, 1.5e6}, {28, 3e5}, {42, 8e4}, {45, 5e4}})
        for (const EmissionLine& line : CElementLines::Lines(z, 1.0)) calctest::AddLine(s, line.energyKeV, counts * line.relative);
    s.gainKeV = 0.02;
    s.offsetKeV = 0.0;
    return s;
}

std::vector<ReferencePeak> SteelReferences() {
    const CRegionTable table({{"24Ka", "Cr", 5.41}, {"26Ka", "Fe", 6.40}, {"28Ka", "Ni", 7.47}, {"42Ka", "Mo", 17.48}});
    return CEnergyScaleCorrection::ReferencePeaks(table, 45, 40.0);
}

// The energy of the highest channel within 0.3 keV of an energy.
double PeakTop(const CalcSpectrum& s, double keV) {
    const auto first = static_cast<std::ptrdiff_t>(s.ChannelOf(keV - 0.3)), last = static_cast<std::ptrdiff_t>(s.ChannelOf(keV + 0.3));
    const auto top = std::max_element(s.counts.begin() + first, s.counts.begin() + last);
    return s.EnergyOf(static_cast<double>(top - s.counts.begin()));
}

PeakCorrectionSettings Location(int type, double peakKeV = 0.0) {
    PeakCorrectionSettings settings;
    settings.locationType = type;
    settings.peakKeV = peakKeV;
    return settings;
}

}  // namespace

TEST(EnergyScaleCorrection, ResampledCountsMoveAsTheMapSaysAndAreKept) {
    std::vector<double> counts(100, 0.0);
    counts[40] = 1000.0;
    counts[41] = 500.0;
    EXPECT_EQ(XrfResampledCounts(counts, 0.0, 0.02, [](double e) { return e; }), counts);
    const std::vector<double> moved = XrfResampledCounts(counts, 0.0, 0.02, [](double e) { return e + 0.06; });
    EXPECT_NEAR(moved[37], 1000.0, 1e-9);
    EXPECT_NEAR(moved[38], 500.0, 1e-9);
    // Half a channel down splits each channel between two.
    const std::vector<double> half = XrfResampledCounts(counts, 0.0, 0.02, [](double e) { return e - 0.01; });
    EXPECT_NEAR(half[40], 500.0, 1e-9);
    EXPECT_NEAR(half[41], 750.0, 1e-9);
    EXPECT_NEAR(half[42], 250.0, 1e-9);
    const std::vector<double> stretched = XrfResampledCounts(counts, 0.0, 0.02, [](double e) { return 0.98 * e; });
    EXPECT_NEAR(std::accumulate(stretched.begin(), stretched.end(), 0.0), 1500.0, 1e-6);
}

TEST(EnergyScaleCorrection, TheScaleADriftedSpectrumsPeaksGiveIsFoundAndUndone) {
    struct Case {
        const char* name;
        double gainError, offsetKeV;
        int type;
        double peakKeV;
    };
    const Case cases[] = {
        {"every peak, gain and offset", 0.012, 0.03, PeakCorrectionSettings::kLocationMulti, 0.0},
        {"every peak, both the other way", -0.01, -0.02, PeakCorrectionSettings::kLocationMulti, 0.0},
        {"every peak of a detector that did not drift", 0.0, 0.0, PeakCorrectionSettings::kLocationMulti, 0.0},
        {"iron's peak, the gain", 0.012, 0.0, PeakCorrectionSettings::kLocationSpecific, 6.40},
        {"the tube's Rh Ka, the gain", -0.015, 0.0, PeakCorrectionSettings::kLocationSpecific, 20.17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CalcSpectrum s = DriftedSteel(c.gainError, c.offsetKeV);
        const PeakCorrectionOutcome out = CEnergyScaleCorrection::Apply(s, 12.0, Location(c.type, c.peakKeV), SteelReferences());
        ASSERT_TRUE(out.located) << out.problem;
        EXPECT_NEAR(out.apparentGain, 1.0 / (1.0 + c.gainError), 5e-4);
        EXPECT_NEAR(out.apparentOffsetKeV, -c.offsetKeV / (1.0 + c.gainError), 0.01);
        EXPECT_EQ(out.exceeded, out.deviationKeV > out.toleranceKeV);
        for (double line : {5.41, 6.40, 7.47}) EXPECT_NEAR(PeakTop(s, line), line, 0.021) << line;
        EXPECT_NEAR(s.gainKeV, 0.02, 0.0) << "the spectrum keeps its reported scale";
    }
}

TEST(EnergyScaleCorrection, APeakThatCannotBeFoundLeavesTheSpectrumWithTheReason) {
    struct Case {
        const char* name;
        PeakCorrectionSettings settings;
        const char* problem;
    };
    PeakCorrectionSettings belowEveryPeak = Location(PeakCorrectionSettings::kLocationMulti);
    belowEveryPeak.maxKeV = 1.5;
    const Case cases[] = {
        {"a peak above the spectrum", Location(PeakCorrectionSettings::kLocationSpecific, 45.0), "outside the spectrum"},
        {"a peak at 0", Location(PeakCorrectionSettings::kLocationSpecific, 0.0), "outside the spectrum"},
        {"no peak near the energy", Location(PeakCorrectionSettings::kLocationSpecific, 12.0), "no peak found near 12.000"},
        {"no peak up to the maximum", belowEveryPeak, "no peak found up to 1.50"},
        {"a type the tab does not give", Location(3), "no peak location of type 3"},
    };
    const CalcSpectrum drifted = DriftedSteel(0.012, 0.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CalcSpectrum s = drifted;
        const PeakCorrectionOutcome out = CEnergyScaleCorrection::Apply(s, 12.0, c.settings, SteelReferences());
        EXPECT_FALSE(out.located);
        EXPECT_TRUE(out.exceeded) << "a scale that cannot be checked is held to the policy";
        EXPECT_NE(out.problem.find(c.problem), std::string::npos) << out.problem;
        EXPECT_EQ(s.counts, drifted.counts);
        ASSERT_EQ(out.JournalLines().size(), 1u);
        EXPECT_NE(out.JournalLines()[0].find("the scale is kept"), std::string::npos);
    }
    // Neither a test too short to locate its peaks nor a beam below the peak's energy is a fault.
    PeakCorrectionSettings shortTest = Location(PeakCorrectionSettings::kLocationSpecific, 6.40);
    shortTest.minRealSeconds = 20.0;
    const struct {
        PeakCorrectionSettings settings;
        double beamKV;
    } skipped[] = {{shortTest, 40.0}, {Location(PeakCorrectionSettings::kLocationSpecific, 20.17), 15.0}};
    for (const auto& c : skipped) {
        CalcSpectrum s = drifted;
        const PeakCorrectionOutcome out = CEnergyScaleCorrection::Apply(s, 12.0, c.settings, SteelReferences(), c.beamKV);
        EXPECT_FALSE(out.locationTried);
        EXPECT_FALSE(out.exceeded);
        EXPECT_FALSE(out.skipped.empty());
        EXPECT_EQ(s.counts, drifted.counts);
    }
}
