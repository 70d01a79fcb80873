// The noise an element passes on while it enters the matrix held within its bounds (below its
// limit, or an implied one cut at zero): the variance of a normal reading held within [low, high],
// over its own. Checked against the held reading's moments summed over the normal density, and
// against the figures at zero.
#include "calc/XrfPhysics.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The variance of min(max(mean + sigma z, low), high) over sigma², by Simpson's rule over z.
double SummedShare(double mean, double sigma, double low, double high) {
    constexpr int kSteps = 4000;
    constexpr double kReach = 10.0;
    const double h = 2.0 * kReach / kSteps;
    double m0 = 0.0, m1 = 0.0, m2 = 0.0;
    for (int i = 0; i <= kSteps; ++i) {
        const double z = -kReach + i * h;
        const double weight = (i == 0 || i == kSteps ? 1.0 : i % 2 ? 4.0 : 2.0) * std::exp(-0.5 * z * z);
        const double y = std::clamp(mean + sigma * z, low, high);
        m0 += weight;
        m1 += weight * y;
        m2 += weight * y * y;
    }
    m1 /= m0;
    m2 /= m0;
    return (m2 - m1 * m1) / (sigma * sigma);
}

// An implied element at its limit held within [0, limit], sigma = limit / 3 (here in percents):
// at zero it passes on a third of its variance, in the middle most of it, far beyond either
// bound nothing; one held within plus or minus its limit passes nearly all of it on at zero.
TEST(HeldVarianceShare, MatchesTheHeldReadingsMomentsOverTheNormal) {
    struct Case {
        double mean, sigma, low, high;
    };
    constexpr double kNone = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {0.0, 0.24, 0.0, 0.72},   {0.5, 0.24, 0.0, 0.72},  {0.36, 0.24, 0.0, 0.72}, {-0.24, 0.24, 0.0, 0.72},
        {0.96, 0.24, 0.0, 0.72},  {-1.2, 0.24, 0.0, 0.72}, {2.0, 0.24, 0.0, 0.72},  {0.0, 0.5, -1.5, 1.5},
        {1.2, 0.5, -1.5, 1.5},    {0.0, 0.01, -0.2, 0.2},  {3.0, 2.0, 0.0, 1.0},
        // an implied element cut at zero only, and the mirror of it
        {0.0, 0.24, 0.0, kNone},  {0.4, 0.24, 0.0, kNone}, {-0.5, 0.24, 0.0, kNone}, {1.5, 0.24, 0.0, kNone},
        {0.1, 0.3, -kNone, 0.0},  {0.2, 0.5, -kNone, kNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.mean << " +- " << c.sigma << " within [" << c.low << ", " << c.high << "]");
        EXPECT_NEAR(XrfHeldVarianceShare(c.mean, c.sigma, c.low, c.high), SummedShare(c.mean, c.sigma, c.low, c.high),
                    1e-6);
    }
}

// By hand at mean 0, [0, 3 sigma]: E[y] = phi(0) - phi(3) + 3 (1 - Phi(3)) = 0.39856 and
// E[y²] = Phi(3) - 1/2 - 3 phi(3) + 9 (1 - Phi(3)) = 0.49750, so the share is 0.33865.
TEST(HeldVarianceShare, AtZeroWithinThreeSigmaATermOfAThird) {
    EXPECT_NEAR(XrfHeldVarianceShare(0.0, 1.0, 0.0, 3.0), 0.33865, 1e-5);
    EXPECT_NEAR(XrfHeldVarianceShare(0.0, 0.0024, 0.0, 0.0072), 0.33865, 1e-5);
}

// Cut at zero only, at mean 0: E[y] = phi(0) and E[y²] = 1/2, so the share is 1/2 - 1/(2 pi).
TEST(HeldVarianceShare, AtZeroCutAtZeroOnly) {
    EXPECT_NEAR(XrfHeldVarianceShare(0.0, 0.003, 0.0, std::numeric_limits<double>::infinity()), 0.340845, 1e-6);
}

// Without noise a reading within its bounds passes its change on whole, one beyond them none;
// bounds that leave no room pass nothing on.
TEST(HeldVarianceShare, EdgesWithoutNoiseOrRoom) {
    EXPECT_EQ(XrfHeldVarianceShare(0.3, 0.0, 0.0, 0.72), 1.0);
    EXPECT_EQ(XrfHeldVarianceShare(0.9, 0.0, 0.0, 0.72), 0.0);
    EXPECT_EQ(XrfHeldVarianceShare(-0.1, 0.0, 0.0, 0.72), 0.0);
    EXPECT_EQ(XrfHeldVarianceShare(0.0, 0.24, 0.0, 0.0), 0.0);
    EXPECT_EQ(XrfHeldVarianceShare(0.0, 0.24, 0.5, 0.1), 0.0);
}

}  // namespace
