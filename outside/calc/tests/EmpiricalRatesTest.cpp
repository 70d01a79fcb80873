// The element rates of the empirical curves on hand-made spectra.
#include "calc/EmpiricalRates.h"
#include "calc/ElementLines.h"
#include "calc/SensitivityCalibration.h"
#include <cmath>
#include <gtest/gtest.h>

namespace {

// A flat continuum of `flat` counts a channel and `peak` counts spread evenly over the middle
// channels of the element's analysis region, measured for 10 s.
CalcSpectrum FlatWithBlockPeak(int z, double flat, double peak) {
    CalcSpectrum s;
    s.counts.assign(2048, flat);
    s.gainKeV = 0.02;
    s.liveTimeSeconds = 10.0;
    const double e = CElementLines::AnalysisEnergy(z);
    const int centre = static_cast<int>(std::lround(s.ChannelOf(e)));
    for (int i = centre - 2; i <= centre + 2; ++i) s.counts[i] += peak / 5.0;
    return s;
}

int RegionWidth(const CalcSpectrum& s, int z) {
    const double e = CElementLines::AnalysisEnergy(z);
    const double half = CSensitivityCalibration(0.150).FwhmAt(e);
    return static_cast<int>(std::floor(s.ChannelOf(e + half))) - static_cast<int>(std::ceil(s.ChannelOf(e - half))) + 1;
}

}  // namespace

TEST(EmpiricalRates, RawIsGrossNetLosesTheContinuumAndTotalDividesByTheWholeSpectrum) {
    const int cu = 29;
    const CalcSpectrum s = FlatWithBlockPeak(cu, 10.0, 5000.0);
    const int width = RegionWidth(s, cu);
    const double gross = 5000.0 + 10.0 * width;
    const double total = (2048 * 10.0 + 5000.0) / 10.0;
    struct Case {
        const char* what;
        int rateType;
        bool total;
        double value, error;
    } cases[] = {
        {"raw", 2, false, gross / 10.0, std::sqrt(gross) / 10.0},
        {"net", 1, false, 500.0, 0.0},
        {"adjusted is net", 3, false, 500.0, 0.0},
        {"net over the total rate", 1, true, 500.0 / total, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EmpiricalRate r;
        ASSERT_TRUE(EmpiricalElementRate(s, cu, c.rateType, c.total, false, r));
        EXPECT_NEAR(r.value, c.value, 1e-9 * c.value);
        if (c.error > 0) {
            EXPECT_NEAR(r.error, c.error, 1e-9);
        }
        EXPECT_GT(r.error, 0.0);
    }
    // The background's own noise adds to the net error: more than the peak's √counts alone.
    EmpiricalRate net;
    ASSERT_TRUE(EmpiricalElementRate(s, cu, 1, false, false, net));
    EXPECT_GT(net.error, std::sqrt(gross) / 10.0);
}

TEST(EmpiricalRates, ComptonNormalisationAndUnusableSpectra) {
    CalcSpectrum s = FlatWithBlockPeak(29, 10.0, 5000.0);
    EmpiricalRate plain, compton;
    ASSERT_TRUE(EmpiricalElementRate(s, 29, 1, false, false, plain));
    ASSERT_TRUE(EmpiricalElementRate(s, 29, 1, false, true, compton));
    // The flat continuum under the Compton region is its only content.
    EXPECT_GT(compton.value, 0.0);
    EXPECT_NEAR(plain.value / compton.value, plain.error / compton.error, 1e-9);

    EmpiricalRate r;
    CalcSpectrum noLive = s;
    noLive.liveTimeSeconds = 0;
    EXPECT_FALSE(EmpiricalElementRate(noLive, 29, 1, false, false, r));
    CalcSpectrum empty = s;
    empty.counts.assign(2048, 0.0);
    EXPECT_FALSE(EmpiricalElementRate(empty, 29, 1, true, false, r)) << "no total to divide by";
    EXPECT_FALSE(EmpiricalElementRate(s, 0, 1, false, false, r)) << "no element";
}
