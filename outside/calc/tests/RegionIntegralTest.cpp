// Region integrals and the continuum estimate under peaks.
#include "CalcTestSpectra.h"
#include "calc/RegionIntegral.h"
#include "calc/SpectrumBackground.h"
#include <gtest/gtest.h>

TEST(RegionIntegral, NetCountsAreThePeakAboveTheGivenBackground) {
    // With no elements in the mixture this is the bare continuum, and the copy is taken before the
    // line is added, so the background handed to the integral is exact and holds nothing of the
    // peak.
    CalcSpectrum s = calctest::Mixture({}, 1.0, 100.0);
    std::vector<double> continuum = s.counts;
    calctest::AddLine(s, 6.4, 10000.0);
    RegionCounts r = CRegionIntegral::Integrate(s, continuum, 6.0, 6.8);
    EXPECT_NEAR(r.net, 10000.0, 1.0);
    // The window takes in 41 channels. As the continuum rises linearly with energy, its sum is 41
    // times the value at the middle, 6.4 keV: 41 x 112.8 = 4624.8 counts.
    EXPECT_NEAR(r.background, 41 * 100.0 * (1.0 + 0.02 * 6.4), 20.0);
    // Net is gross minus background, and the variances of the two add, each being its own count.
    EXPECT_DOUBLE_EQ(r.netVariance, r.gross + r.background);
}

TEST(RegionIntegral, EmptyOrInvertedRegionsGiveZeros) {
    CalcSpectrum s = calctest::Mixture({{26, 1.0}}, 1.0, 10.0);
    std::vector<double> bg(s.counts.size(), 0.0);
    for (auto [lo, hi] : {std::pair{7.0, 6.0}, std::pair{50.0, 60.0}, std::pair{-5.0, -1.0}}) {
        RegionCounts r = CRegionIntegral::Integrate(s, bg, lo, hi);
        EXPECT_EQ(r.gross, 0.0) << lo;
        EXPECT_EQ(r.net, 0.0) << lo;
    }
    s.gainKeV = 0.0;
    EXPECT_EQ(CRegionIntegral::Integrate(s, bg, 6.0, 7.0).gross, 0.0);
}

TEST(SpectrumBackground, FollowsTheContinuumUnderNeighbouringPeaks) {
    CalcSpectrum s = calctest::Mixture({{24, 0.2}, {26, 0.7}, {28, 0.1}}, 1.0, 200.0);
    std::vector<double> bg = CSpectrumBackground::Estimate(s.counts, 18);
    for (double e : {5.41, 6.40, 7.47}) {
        // The estimate is read right under each peak, where it must bridge the line instead of
        // following it. At 6.40 keV the truth is 225.6 counts, so about 18 are allowed.
        std::size_t i = static_cast<std::size_t>(s.ChannelOf(e));
        double truth = 200.0 * (1.0 + 0.02 * e);
        EXPECT_NEAR(bg[i], truth, 0.08 * truth) << e;
    }
    EXPECT_TRUE(CSpectrumBackground::Estimate({}, 10).empty());
}
