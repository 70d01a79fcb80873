// The spectrum view's automatic identification: a steel and a gold alloy, their lines from the
// fluorescence physics on a detector's resolution with counting noise, name their own elements
// and none whose lines only happen to fall on theirs (no Pm or Eu under Cr, Mn and Fe; no Os, Ac
// or Zr under Cu, Zn, Au and Ag); elements without a stable isotope only when asked.
#include "calc/SpectrumFitting.h"
#include "calc/XrfPhysics.h"
#include <gtest/gtest.h>
#include <cmath>
#include <random>

namespace {

constexpr int kChannels = 2048;
constexpr double kGain = 0.02;

// Counts of a bulk sample's lines under a 40 kV beam through copper, on a flat background.
std::vector<double> Spectrum(const XrfComposition& sample, double seconds, std::uint64_t seed) {
    const auto model = CXrfModel::For({40.0, {29, 25.0}});
    std::vector<double> expected(kChannels, 20.0);
    for (const XrfComponent& c : sample) {
        const std::vector<XrfLine> lines = CXrfModel::LinesOf(c.z, 1e-3, 1.0);
        std::vector<int> codes;
        for (const XrfLine& l : lines) codes.push_back(l.line);
        const std::vector<double> rates = model->LineIntensities(sample, c.z, codes);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const double e = lines[i].energyKeV;
            const double sigma = std::sqrt(0.0117 + 0.000967 * e) / 2.3548;
            for (int ch = 0; ch < kChannels; ++ch) {
                const double d = (ch * kGain - e) / sigma;
                if (std::fabs(d) < 6.0)
                    expected[ch] += rates[i] * 10.0 * seconds * kGain / (sigma * std::sqrt(2.0 * M_PI)) * std::exp(-0.5 * d * d);
            }
        }
    }
    std::mt19937_64 rng(seed);
    std::vector<double> counts(kChannels);
    for (int ch = 0; ch < kChannels; ++ch) counts[ch] = std::poisson_distribution<long>(expected[ch])(rng);
    return counts;
}

std::vector<int> Identified(const XrfComposition& sample, std::uint64_t seed, bool unstable = false) {
    CSpectrumFitting fitting;
    fitting.SetSpectrum(Spectrum(sample, 10.0, seed), kChannels, 0.0, kGain);
    const int n = fitting.FindPeaks(10, 0.1);
    fitting.FitAllPeaks(n);
    return fitting.IdentifyElements(n, unstable);
}

bool Has(const std::vector<int>& found, int z) {
    return std::find(found.begin(), found.end(), z) != found.end();
}

}  // namespace

TEST(PeakIdentification, AlloysNameTheirOwnElementsAndNoneOfTheirLookAlikes) {
    struct Case {
        const char* what;
        XrfComposition sample;
        std::vector<int> present;
        std::vector<int> absent;
    };
    const Case cases[] = {
        {"SS 316", {{26, 0.6585}, {24, 0.17}, {28, 0.12}, {42, 0.025}, {25, 0.018}, {14, 0.005}, {29, 0.0035}},
         {24, 26, 28, 42}, {61, 63, 43}},
        {"gold 18K", {{79, 0.75}, {47, 0.125}, {29, 0.10}, {30, 0.025}}, {29, 47, 79}, {76, 89, 40}},
    };
    for (const Case& c : cases)
        for (std::uint64_t seed : {1u, 2u, 3u}) {
            const std::vector<int> found = Identified(c.sample, seed);
            for (int z : c.present) EXPECT_TRUE(Has(found, z)) << c.what << " misses " << z << " (seed " << seed << ")";
            for (int z : c.absent) EXPECT_FALSE(Has(found, z)) << c.what << " names " << z << " (seed " << seed << ")";
        }
}

TEST(PeakIdentification, ElementsWithoutAStableIsotopeOnlyWhenAsked) {
    EXPECT_FALSE(CSpectrumFitting::HasStableIsotope(43));
    EXPECT_FALSE(CSpectrumFitting::HasStableIsotope(61));
    EXPECT_FALSE(CSpectrumFitting::HasStableIsotope(84));
    EXPECT_FALSE(CSpectrumFitting::HasStableIsotope(92));
    EXPECT_TRUE(CSpectrumFitting::HasStableIsotope(83));
    EXPECT_TRUE(CSpectrumFitting::HasStableIsotope(26));
    // Thorium's lines in a thorium-bearing sample: named only when unstable elements are asked for.
    const XrfComposition thoriated = {{74, 0.98}, {90, 0.02}};
    EXPECT_FALSE(Has(Identified(thoriated, 1), 90));
    EXPECT_TRUE(Has(Identified(thoriated, 1, true), 90));
}
