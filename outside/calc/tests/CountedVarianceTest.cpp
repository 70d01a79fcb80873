// The variance over repeats of a reading that counts only above its limit (an element in or out
// of a normalised sum from run to run), checked against its moments summed over the normal density.
#include "calc/XrfPhysics.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>

namespace {

// The variance of y = r for r > limit, else 0, with r = mean + sigma z: Simpson's rule over the
// z that count (the integrand jumps at the limit), the density's own sum being one.
double SummedVariance(double mean, double sigma, double limit) {
    constexpr int kSteps = 8000;
    constexpr double kReach = 12.0;
    const double from = std::clamp((limit - mean) / sigma, -kReach, kReach);
    const double h = (kReach - from) / kSteps;
    double m1 = 0.0, m2 = 0.0;
    for (int i = 0; i <= kSteps; ++i) {
        const double z = from + i * h;
        const double weight = (i == 0 || i == kSteps ? 1.0 : i % 2 ? 4.0 : 2.0) * h / 3.0 *
                              std::exp(-0.5 * z * z) / std::sqrt(2.0 * 3.14159265358979323846);
        const double y = mean + sigma * z;
        m1 += weight * y;
        m2 += weight * y * y;
    }
    return m2 - m1 * m1;
}

// Limit 3 sigma (here in percents): absent, it swings only by its rare false detections; at its
// limit it is in half the runs and swings by more than its own noise; far above, by its noise.
TEST(CountedVariance, MatchesTheCountedReadingsMomentsOverTheNormal) {
    struct Case {
        double mean, sigma, limit;
    };
    const Case cases[] = {
        {0.0, 0.05, 0.15}, {0.1, 0.05, 0.15}, {0.15, 0.05, 0.15}, {0.2, 0.05, 0.15},
        {0.5, 0.05, 0.15}, {-0.1, 0.05, 0.15}, {1.0, 0.4, 1.1},   {0.3, 1.2, 3.7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.mean << " +- " << c.sigma << ", limit " << c.limit);
        const double expected = SummedVariance(c.mean, c.sigma, c.limit);
        EXPECT_NEAR(XrfCountedVariance(c.mean, c.sigma, c.limit), expected, 1e-6 * c.sigma * c.sigma);
    }
    // At its limit the swing is several times the reading's own variance; far above, just that.
    EXPECT_GT(XrfCountedVariance(0.15, 0.05, 0.15), 3.0 * 0.05 * 0.05);
    EXPECT_NEAR(XrfCountedVariance(1.0, 0.05, 0.15), 0.05 * 0.05, 1e-9);
}

// Without noise a reading is counted or not in every run alike: no swing.
TEST(CountedVariance, NoNoiseNoSwing) {
    EXPECT_EQ(XrfCountedVariance(0.2, 0.0, 0.15), 0.0);
    EXPECT_EQ(XrfCountedVariance(0.1, 0.0, 0.15), 0.0);
}

}  // namespace
