// Peak search, Gaussian fits and the matching of peaks to elements.
#include "CalcTestSpectra.h"
#include "calc/SpectrumFitting.h"
#include <gtest/gtest.h>

namespace {

// The seed fixes the noise, so each test sees the same spectrum on every run. Every peak the
// search finds must also be fitted, otherwise the calling test fails here.
CSpectrumFitting FittedMixture(const std::map<int, double>& fractions, unsigned seed) {
    CalcSpectrum s = calctest::WithNoise(calctest::Mixture(fractions, 10.0, 20.0, 5.0e3), seed);
    CSpectrumFitting fit;
    fit.SetSpectrum(s.counts, 2048, s.offsetKeV, s.gainKeV);
    int n = fit.FindPeaks(10, 0.1);
    EXPECT_EQ(fit.FitAllPeaks(n), n);
    return fit;
}

}  // namespace

TEST(SpectrumFitting, FittedPeaksSitAtTheLineEnergies) {
    CSpectrumFitting fit = FittedMixture({{26, 0.5}, {29, 0.5}}, 11);
    struct Case {
        int z;
        double energy;
    } cases[] = {{26, CElementLines::AnalysisEnergy(26)}, {29, CElementLines::AnalysisEnergy(29)}};
    for (const Case& c : cases) {
        // Takes the peak nearest to the line whatever its distance; the tolerance below decides
        // whether it is the right one.
        const CSpectrumFitting::Peak* best = nullptr;
        for (const CSpectrumFitting::Peak& p : fit.Peaks())
            if (!best || std::fabs(p.energyKeV - c.energy) < std::fabs(best->energyKeV - c.energy))
                best = &p;
        // Guards the dereferences below when no peak was found at all.
        ASSERT_NE(best, nullptr);
        EXPECT_TRUE(best->fitted);
        // The position must agree within 5 eV, the width within 20 percent of the detector model's
        // value.
        EXPECT_NEAR(best->energyKeV, c.energy, 0.005) << c.z;
        EXPECT_NEAR(best->sigmaKeV, calctest::Sigma(c.energy), 0.2 * calctest::Sigma(c.energy)) << c.z;
    }
}

TEST(SpectrumFitting, ElementsMatchOnlyWhenTheirLinesAreFound) {
    CSpectrumFitting fit = FittedMixture({{26, 0.6}, {82, 0.4}}, 5);
    int n = static_cast<int>(fit.Peaks().size());
    struct Case {
        const char* symbol;
        bool present;
    } cases[] = {{"Fe", true}, {"Pb", true}, {"pb", true}, {"Cu", false}, {"As", false}, {"Zz", false}};
    // As is the telling case: its Ka line lies almost on Pb La near 10.5 keV, so a peak there must
    // not be enough to report it. "pb" shows that case does not matter, and "Zz" is no element.
    for (const Case& c : cases)
        EXPECT_EQ(fit.MatchPeaksToElement(n, std::string(c.symbol), false), c.present) << c.symbol;
    EXPECT_TRUE(fit.MatchPeaksToElement(n, std::u16string(u"Fe"), true));
    // Only the peaks counted take part.
    EXPECT_FALSE(fit.MatchPeaksToElement(0, std::string("Fe"), false));
}

TEST(SpectrumFitting, AFlatSpectrumHasNoPeaksAndShortInputIsZeroFilled) {
    CalcSpectrum flat = calctest::WithNoise(calctest::Mixture({}, 10.0, 50.0), 9);
    CSpectrumFitting fit;
    fit.SetSpectrum(flat.counts, 2048, 0.0, 0.02);
    EXPECT_EQ(fit.FindPeaks(10, 0.1), 0);
    // Three counts for 2048 channels: the rest are taken as zero, which must not produce a peak.
    // Asking for five fits then yields none, because none were found.
    fit.SetSpectrum({1, 2, 3}, 2048, 0.0, 0.02);
    EXPECT_EQ(fit.FindPeaks(10, 0.1), 0);
    EXPECT_EQ(fit.FitAllPeaks(5), 0);
    // With a gain of zero all channels share one energy, so no peak can be placed even with lower
    // search arguments.
    fit.SetSpectrum(flat.counts, 2048, 0.0, 0.0);
    EXPECT_EQ(fit.FindPeaks(1, 0.0), 0);
}
