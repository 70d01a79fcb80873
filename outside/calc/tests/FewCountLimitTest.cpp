// The detection decision of a region that expects only a few counts, from the spectrum alone (no
// model of what the region holds). Poisson counts of a small mean are far from normal: with 0.5
// counts expected, 3 counts come once in 70 spectra, yet they lie 3.5 "sigma" of sqrt(0.5) above
// it. A limit of 3 sigma alone reports such noise as detected some ten times as often as the
// 3-sigma rule's one-sided 0.13 % allows. Counted over many Poisson spectra of an absent element
// on backgrounds of a few hundredths of a count to some 35 counts in its region.
#include "CalcTestSpectra.h"
#include "calc/SensitivityCalibration.h"
#include <cmath>
#include <gtest/gtest.h>

namespace {

constexpr int kMg = 12;
constexpr double kRate = 5.0e4; // counts per second of the pure element's lines

// 256 channels of 20 eV (Mg K-alpha at 1.25 keV), a flat continuum of `perChannel` counts and
// Mg's lines for `fraction` over `seconds`.
CalcSpectrum Spectrum(double perChannel, double fraction, double seconds) {
    CalcSpectrum s;
    s.counts.assign(256, perChannel);
    s.gainKeV = 0.02;
    s.liveTimeSeconds = seconds;
    for (const EmissionLine& l : CElementLines::Lines(kMg, 1.0))
        calctest::AddLine(s, l.energyKeV, kRate * fraction * seconds * l.relative);
    return s;
}

CSensitivityCalibration CalibratedForMg() {
    CSensitivityCalibration cal;
    cal.SetElements({kMg});
    EXPECT_TRUE(cal.AddPureElementSpectrum(kMg, Spectrum(5.0, 1.0, 100.0)));
    std::string error;
    EXPECT_TRUE(cal.Finish(error)) << error;
    return cal;
}

TEST(FewCountLimit, AbsentElementIsDetectedNoMoreOftenThanTheThreeSigmaRuleAllowsHoweverFewTheCounts) {
    constexpr int kSpectra = 10000;
    // One-sided 0.13 %, with its statistical margin over 10 000 spectra.
    constexpr double kDetectedShare = 0.003;
    const CSensitivityCalibration cal = CalibratedForMg();
    // Mg's region (about +-1 FWHM) holds some ten channels, its side windows as many.
    for (const double perChannel : {0.004, 0.02, 0.07, 0.2, 0.7, 3.5}) {
        SCOPED_TRACE("continuum " + std::to_string(perChannel) + " counts per channel");
        const CalcSpectrum clean = Spectrum(perChannel, 0.0, 1.0);
        int detected = 0, zeroLimit = 0;
        for (int seed = 1; seed <= kSpectra; ++seed) {
            const std::vector<ElementConcentration> rows = cal.Quantify(calctest::WithNoise(clean, seed));
            ASSERT_EQ(rows.size(), 1u);
            detected += !rows[0].belowLod;
            zeroLimit += !(rows[0].lod > 0.0);
        }
        EXPECT_EQ(zeroLimit, 0);
        EXPECT_LE(detected, kDetectedShare * kSpectra) << detected << " of " << kSpectra << " detected";
    }
}

} // namespace
