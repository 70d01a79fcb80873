// The detector's low-energy tail (incomplete charge collection) against a hand calculation from
// silicon's attenuation, its layer fitted back from the shelf of a spectrum, and the tail taken
// off the low end of a spectrum of aluminium with a percent of magnesium.
#include "CalcTestSpectra.h"
#include "calc/DetectorTail.h"
#include "calc/MagnesiumCorrection.h"
#include <gtest/gtest.h>
#include <xraylib.h>
#include <cmath>
#include <numeric>

namespace {

constexpr double kGain = 0.02;
constexpr int kChannels = 2048;

// 1 - exp(-mu rho d) for a silicon layer, mu from the tables.
double HandFraction(double energyKeV, double layerNm) {
    return 1.0 - std::exp(-CS_Total(14, energyKeV, nullptr) * 2.33 * layerNm * 1e-7);
}


}  // namespace

TEST(DetectorTail, AFractionOfEachLineGoesIntoATailAndAShelfBelowIt) {
    const double layer = 100.0;
    const CalcDetectorTail tail{layer};
    const double r = std::exp(-kGain / CalcDetectorTail::kSlopeKeV);
    struct Case {
        const char* line;
        int channel;
    } const cases[] = {{"Mg Ka", 63}, {"Al Ka", 74}, {"Si Ka", 87}, {"P Ka", 100}, {"Fe Ka", 320}};
    std::map<std::string, double> fraction;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<double> photons(kChannels, 0.0);
        photons[c.channel] = 1.0e6;
        const std::vector<double> counted = tail.Applied(photons, 0.0, kGain);
        const double f = HandFraction(c.channel * kGain, layer);
        fraction[c.line] = f;
        EXPECT_NEAR(counted[c.channel], 1.0e6 * (1.0 - f), 1e-6 * 1.0e6);
        // Just below the line the tail's first channel and the shelf; far below the shelf alone.
        const double shelf = (1.0 - CalcDetectorTail::kExponentialShare) * f * 1.0e6 / c.channel;
        EXPECT_NEAR(counted[c.channel - 1], CalcDetectorTail::kExponentialShare * f * 1.0e6 * (1.0 - r) + shelf, 1e-6 * 1.0e6);
        EXPECT_NEAR(counted[5], shelf, 0.01 * shelf);
        EXPECT_NEAR(std::accumulate(counted.begin(), counted.end(), 0.0), 1.0e6, 1.0);
        EXPECT_EQ(counted[c.channel + 1], 0.0);
    }
    // More of a line the lower it lies, most just above the Si K edge; a few tenths of a percent at Fe.
    EXPECT_GT(fraction["Mg Ka"], fraction["Al Ka"]);
    EXPECT_GT(fraction["Al Ka"], fraction["Si Ka"]);
    EXPECT_GT(fraction["P Ka"], 3.0 * fraction["Si Ka"]);
    EXPECT_LT(fraction["Fe Ka"], 0.005);
    EXPECT_GT(fraction["Al Ka"], 0.01);
    // No layer, no tail.
    std::vector<double> photons(kChannels, 3.0);
    EXPECT_EQ(CalcDetectorTail{0.0}.Applied(photons, 0.0, kGain), photons);
}

TEST(DetectorTail, TheLayerIsFittedBackFromTheShelfBelowTheLines) {
    struct Case {
        const char* sample;
        std::map<int, double> fractions;
        double lCounts;  // of each L line below 1 keV
    } const cases[] = {
        {"Al 6061-like", {{13, 0.97}, {12, 0.01}, {14, 0.006}, {26, 0.004}, {29, 0.003}}, 0.0},
        // Fe, Cr and Ni L lines stand on the shelf below 0.8 keV, some times its level.
        {"Al with 8 % Fe, Cr, Ni", {{13, 0.88}, {12, 0.04}, {26, 0.04}, {24, 0.02}, {28, 0.02}}, 2.0e3},
    };
    for (const Case& c : cases)
        for (double layer : {0.0, 40.0, 100.0, 400.0}) {
            SCOPED_TRACE(std::string(c.sample) + " at " + std::to_string(layer) + " nm");
            CalcSpectrum s = calctest::Mixture(c.fractions, 20.0, 0.0, 3.0e4);
            for (int z : {24, 26, 28})
                for (const EmissionLine& line : CElementLines::Lines(z, 0.3))
                    if (line.energyKeV < 1.0) calctest::AddLine(s, line.energyKeV, c.lCounts * line.relative);
            s.counts = CalcDetectorTail{layer}.Applied(s.counts, 0.0, kGain);
            const double fitted = FittedTailLayerNm(calctest::WithNoise(s, 11));
            EXPECT_NEAR(fitted, layer, 0.05 * layer + 2.0);
        }
}
