// The pile-up correction on a spectrum whose pile-up is written down by hand: two lines, the sum
// peaks their pairs make (2 tau r1 r2 T for unlike lines, tau r^2 T for a line with itself, each
// as wide as two line widths added in quadrature) and the counts the lines lose (2 tau R of them).
#include "calc/PileUpCorrection.h"
#include <gtest/gtest.h>
#include <cmath>
#include <numeric>

namespace {

constexpr double kGain = 0.02, kLive = 10.0, kTau = 500e-9, kSigma = 0.07;
constexpr double kE1 = 6.40, kE2 = 8.04, kR1 = 30000.0, kR2 = 12000.0, kContinuum = 5.0;
constexpr int kChannels = 2048;

void AddLine(std::vector<double>& s, double energy, double counts, double sigma) {
    for (int c = 0; c < kChannels; ++c) {
        const double lo = ((c - 0.5) * kGain - energy) / (std::sqrt(2.0) * sigma);
        const double hi = ((c + 0.5) * kGain - energy) / (std::sqrt(2.0) * sigma);
        s[c] += counts * 0.5 * (std::erf(hi) - std::erf(lo));
    }
}

// The two lines over a flat low continuum (its pairs left out: they make less than a count a
// channel), as they are without pile-up and as a detector with interval tau counts them.
std::vector<double> Lines(double tau) {
    std::vector<double> s(kChannels, 0.0);
    constexpr int kFirst = 50, kLast = 999;
    const double continuumRate = kContinuum * (kLast - kFirst + 1) / kLive;
    const double kept = 1.0 - 2.0 * tau * (kR1 + kR2 + continuumRate);
    for (int c = kFirst; c <= kLast; ++c) s[c] = kContinuum * kept;
    AddLine(s, kE1, kR1 * kLive * kept, kSigma);
    AddLine(s, kE2, kR2 * kLive * kept, kSigma);
    const double wide = std::sqrt(2.0) * kSigma;
    AddLine(s, 2 * kE1, tau * kR1 * kR1 * kLive, wide);
    AddLine(s, kE1 + kE2, 2 * tau * kR1 * kR2 * kLive, wide);
    AddLine(s, 2 * kE2, tau * kR2 * kR2 * kLive, wide);
    return s;
}

double Area(const std::vector<double>& s, double energy) {
    double area = 0.0;
    for (int c = 0; c < kChannels; ++c)
        if (std::fabs(c * kGain - energy) <= 0.4) area += s[c];
    return area;
}

CalcSpectrum Piled() { return {Lines(kTau), 0.0, kGain, kLive}; }

PileUpSettings Settings(int kind, double interval, double minimumPercent = 0.0) {
    PileUpSettings s;
    s.kind = kind;
    s.intervalSeconds = interval;
    s.minimumPercent = minimumPercent;
    return s;
}

}  // namespace

TEST(PileUpCorrection, TakesOffTheSumPeaksAndGivesTheLinesTheirCountsBack) {
    struct Case {
        const char* name;
        PileUpSettings settings;
        double intervalTolerance;
    } const cases[] = {
        {"the interval of value 6", Settings(PileUpSettings::Interval, kTau), 1e-12},
        {"a peak match with value 6 twice the detector's", Settings(PileUpSettings::PeakMatch, 2 * kTau), 0.02},
        {"a peak match with value 6 half the detector's", Settings(PileUpSettings::PeakMatch, 0.5 * kTau), 0.02},
        {"a peak match without value 6", Settings(PileUpSettings::PeakMatch, 0.0), 0.02},
    };
    const std::vector<double> clean = Lines(0.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CalcSpectrum s = Piled();
        const std::vector<double> measured = s.counts;
        const PileUpOutcome outcome = CorrectPileUp(s, c.settings);
        ASSERT_TRUE(outcome.corrected);
        EXPECT_NEAR(outcome.intervalSeconds, kTau, c.intervalTolerance * kTau);
        // Pile-up events over the counts measured: tau R.
        EXPECT_NEAR(outcome.percent, 100.0 * outcome.intervalSeconds * std::accumulate(measured.begin(), measured.end(), 0.0) / kLive,
                    1e-9);
        const double tolerance = c.intervalTolerance > 1e-9 ? 2e-3 : 1e-4;
        for (double e : {kE1, kE2}) EXPECT_NEAR(Area(s.counts, e), Area(clean, e), tolerance * Area(clean, e)) << e;
        // What stays of a sum peak: the continuum's, well within its counting noise.
        for (double e : {2 * kE1, kE1 + kE2, 2 * kE2}) {
            const double piled = Area(measured, e) - Area(clean, e);
            ASSERT_GT(piled, 100.0) << e;
            EXPECT_NEAR(Area(s.counts, e), Area(clean, e), 0.03 * piled) << e;
        }
        // What came off stays in the counting variance.
        ASSERT_EQ(s.takenOff.size(), s.counts.size());
        for (std::size_t k = 0; k < s.counts.size(); ++k) EXPECT_NEAR(s.takenOff[k], measured[k] - s.counts[k], 1e-9);
    }
}

TEST(PileUpCorrection, LeavesTheSpectrumWhenNothingIsToBeCorrected) {
    struct Case {
        const char* name;
        PileUpSettings settings;
        double liveSeconds;
    } const cases[] = {
        {"none", Settings(PileUpSettings::None, kTau), kLive},
        {"an unknown kind", Settings(7, kTau), kLive},
        {"no interval", Settings(PileUpSettings::Interval, 0.0), kLive},
        {"a negative interval", Settings(PileUpSettings::Interval, -kTau), kLive},
        {"no live time", Settings(PileUpSettings::Interval, kTau), 0.0},
        // The lines' pile-up is tau R = 2.1 % of the counts.
        {"a minimum above the spectrum's pile-up", Settings(PileUpSettings::Interval, kTau, 2.5), kLive},
        {"a peak match below the minimum", Settings(PileUpSettings::PeakMatch, 0.0, 2.5), kLive},
        {"a peak match on a spectrum without sum peaks", Settings(PileUpSettings::PeakMatch, kTau), -1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CalcSpectrum s = c.liveSeconds < 0.0 ? CalcSpectrum{Lines(0.0), 0.0, kGain, kLive} : Piled();
        if (c.liveSeconds >= 0.0) s.liveTimeSeconds = c.liveSeconds;
        const CalcSpectrum before = s;
        EXPECT_FALSE(CorrectPileUp(s, c.settings).corrected);
        EXPECT_EQ(s.counts, before.counts);
        EXPECT_TRUE(s.takenOff.empty());
    }
    // Just above the minimum it corrects.
    CalcSpectrum s = Piled();
    const PileUpOutcome outcome = CorrectPileUp(s, Settings(PileUpSettings::Interval, kTau, 2.0));
    EXPECT_GT(outcome.percent, 2.0);
    EXPECT_LT(outcome.percent, 2.5);
    EXPECT_TRUE(outcome.corrected);
}

TEST(PileUpCorrection, SelfConvolutionPutsEachPairAtItsSumEnergy) {
    // Channel 10 (3 counts) and 25 (2 counts): pairs at 20 (9), 35 (2 x 6) and 50 (4); with an
    // offset a sum falls between channels and is shared by the two.
    std::vector<double> s(64, 0.0);
    s[10] = 3.0;
    s[25] = 2.0;
    const std::vector<double> plain = PileUpSelfConvolution(s, 0.0, 0.01);
    std::vector<double> expected(64, 0.0);
    expected[20] = 9.0;
    expected[35] = 12.0;
    expected[50] = 4.0;
    EXPECT_EQ(plain, expected);
    // Offset 0.0025 keV at 0.01 keV a channel: E(i) + E(j) is the channel i + j + 0.25.
    const std::vector<double> shifted = PileUpSelfConvolution(s, 0.0025, 0.01);
    EXPECT_DOUBLE_EQ(shifted[20], 9.0 * 0.75);
    EXPECT_DOUBLE_EQ(shifted[21], 9.0 * 0.25);
    EXPECT_DOUBLE_EQ(shifted[50], 4.0 * 0.75);
    EXPECT_DOUBLE_EQ(shifted[51], 4.0 * 0.25);
    // A sum past the last channel is lost.
    s[40] = 1.0;
    EXPECT_DOUBLE_EQ(PileUpSelfConvolution(s, 0.0, 0.01)[63], 0.0);
    EXPECT_DOUBLE_EQ(std::accumulate(plain.begin(), plain.end(), 0.0), 25.0);
}
