// The scale the peak location finds from peaks of different worth: a strong isolated peak
// counts for more than a weak one, and two peaks taken for the wrong lines do not bend the line
// through the right ones.
#include "CalcTestSpectra.h"
#include "calc/EnergyScaleCorrection.h"
#include <gtest/gtest.h>

namespace {

// Peaks at the energies given (keV, counts) on a flat background, 0.02 keV per channel from 0.
CalcSpectrum PeaksAt(const std::vector<std::pair<double, double>>& peaks, unsigned seed) {
    CalcSpectrum s;
    s.counts.assign(2048, 200.0);
    s.liveTimeSeconds = 10.0;
    s.gainKeV = 0.02;
    s.offsetKeV = 0.0;
    for (const auto& [keV, counts] : peaks) calctest::AddLine(s, keV, counts);
    return seed ? calctest::WithNoise(s, seed) : s;
}

PeakCorrectionSettings EveryPeak() {
    PeakCorrectionSettings settings;
    settings.locationType = PeakCorrectionSettings::kLocationMulti;
    return settings;
}

}  // namespace

TEST(EnergyScaleLocation, TheRightPeaksGiveTheScale) {
    // References at the lines' energies; the spectrum's peaks where a detector that did not drift
    // puts them, but for the cases' peaks, which lie where other lines or the scatter moved them.
    const std::vector<ReferencePeak> references = {{6.40, 1.0}, {8.04, 1.0}, {8.63, 1.0}, {12.6665, 1.0}, {19.60, 1.0}};
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> peaks;
        unsigned seed;
    };
    const Case cases[] = {
        {"two of five taken for the wrong lines, 44 and 90 eV low",
         {{6.40, 2e5}, {8.04, 2e6}, {8.63, 1e6}, {12.6225, 2e5}, {19.51, 2e5}}, 0},
        {"a weak peak 30 eV off beside strong ones on the line, counted",
         {{6.40, 3e3}, {8.04, 2e6}, {8.63, 1e6}, {12.6665, 5e5}, {19.57, 3e3}}, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CalcSpectrum s = PeaksAt(c.peaks, c.seed);
        const PeakCorrectionOutcome out = CEnergyScaleCorrection::Apply(s, 12.0, EveryPeak(), references);
        ASSERT_TRUE(out.located) << out.problem;
        // Within 0.5 eV at Cu Ka and 2 eV at 20 keV.
        EXPECT_NEAR(out.apparentGain * 8.04 + out.apparentOffsetKeV, 8.04, 0.0005);
        EXPECT_NEAR(out.apparentGain * 20.0 + out.apparentOffsetKeV, 20.0, 0.002);
    }
}
