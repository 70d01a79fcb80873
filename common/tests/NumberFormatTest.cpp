// Decimal-format choice, indexed keys, the dose and the nearest-index search.
#include "common/NumberFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The format has the fewest decimals that show the value, up to six: 0.000002 needs all six, while
// 0.0000004 rounds to zero there and gets none. Size limits them too, as 123456.78 gets one
// decimal and not two.
TEST(ChooseDecimalFormat, UsesJustEnoughDecimals) {
    const struct {
        double value;
        const char16_t* format;
    } cases[] = {
        {0, u"%.0lf"},          {12.5, u"%.1lf"},        {0.123, u"%.3lf"},       {100.25, u"%.2lf"},
        {3.14159265, u"%.6lf"}, {0.0000004, u"%.0lf"},   {0.000002, u"%.6lf"},    {1000000, u"%.0lf"},
        {1234567, u"%.0lf"},    {999999.5, u"%.1lf"},    {-7.5, u"%.1lf"},        {42, u"%.0lf"},
        {0.5, u"%.1lf"},        {-0.001, u"%.3lf"},      {123456.78, u"%.1lf"},   {1e300, u"%.0lf"},
    };
    for (const auto& c : cases) EXPECT_EQ(ChooseDecimalFormat(c.value), c.format) << c.value;
}

TEST(ChooseShortDecimalFormat, UsesJustEnoughDecimals) {
    const struct {
        float value;
        const char16_t* format;
    } cases[] = {
        {2.25f, u"%2.2f"}, {12345.5f, u"%2.0f"}, {9999.5f, u"%2.1f"}, {0.00004f, u"%2.0f"},
        {3.14159f, u"%2.4f"}, {0, u"%2.0f"},     {-1.5f, u"%2.1f"},   {10001, u"%2.0f"},
    };
    for (const auto& c : cases) EXPECT_EQ(ChooseShortDecimalFormat(c.value), c.format) << c.value;
}

// A -1 stands for a number not given. The number conversions use up the numbers in order; %s is
// copied as it stands and uses none, so in Key%s%d the 1 goes to %d.
TEST(FormatIndexed, FillsOneOrTwoNumbers) {
    const struct {
        const char16_t* format;
        int a, b;
        const char16_t* expected;
    } cases[] = {
        {u"Used%d", 3, -1, u"Used3"},
        {u"Data%d_Sub%d", 2, 7, u"Data2_Sub7"},
        {u"Name%02d", 5, -1, u"Name05"},
        {u"Data%d_Sub%d", 2, -1, u"Data2_Sub"},  // no second number was given: nothing is read
        {u"%d%%", 50, -1, u"50%"},
        {u"Key%s%d", 1, -1, u"Key%s1"},           // a text conversion is never fed a number
        {u"%x-%X", 255, 171, u"ff-AB"},
        {u"Tail%", 1, -1, u"Tail%"},
        {u"none", 1, 2, u"none"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatIndexed(c.format, c.a, c.b), c.expected);
    std::u16string out;
    FormatIndexed(out, u"Field%02d", 15);
    EXPECT_EQ(out, u"Field15");
}

TEST(ExposureTimeToDose, IsFifteenUnitsPerHourInSinglePrecision) {
    // The factor 15 / 3600 is rounded to float before the multiplication, so an hour does not come
    // out as exactly 15. The memcmp below demands that very result, bit for bit.
    const float hour = ExposureTimeToDose(3600.0f);
    const float expected = 3600.0f * static_cast<float>(15.0 / 3600.0);
    EXPECT_EQ(std::memcmp(&hour, &expected, sizeof hour), 0);
    EXPECT_NE(hour, 15.0f);  // the rounded factor shows in the last bit
    EXPECT_NEAR(hour, 15.000001f, 1e-6f);
    EXPECT_FLOAT_EQ(ExposureTimeToDose(60.0f), 0.25f);
    EXPECT_EQ(ExposureTimeToDose(0.0f), 0.0f);
}

// The nearest index by a plain scan, to compare against.
int NearestByScan(const std::vector<double>& v, double x, int start, int end) {
    int best = start;
    // The comparison is strict, so of two equally near points the lower index stays.
    for (int i = start; i <= end; ++i)
        if (std::fabs(v[i] - x) < std::fabs(v[best] - x)) best = i;
    return best;
}

TEST(FindNearestIndex, FallingArrayFindsTheNearestPoint) {
    const std::vector<double> falling = {10, 8, 6, 4, 2};
    // 8 is 0.9 away and 6 is 1.1, hence index 1. Values beyond either end give the index of that
    // end.
    EXPECT_EQ(FindNearestIndex(falling.data(), 7.1, 0, 4), 1);
    EXPECT_EQ(FindNearestIndex(falling.data(), 100, 0, 4), 0);
    EXPECT_EQ(FindNearestIndex(falling.data(), -100, 0, 4), 4);
    EXPECT_EQ(FindNearestIndex(falling.data(), 2.9, 0, 4), 4);
}

TEST(FindNearestIndex, MatchesAScanForRisingAndFallingArraysOfAnyLength) {
    for (int n = 1; n <= 17; ++n) {
        std::vector<double> rising, falling;
        for (int i = 0; i < n; ++i) {
            // The steps are uneven, 1.7, 1.7 and 1.1 in turn, but the values still rise, which a
            // search by halving needs.
            rising.push_back(i * 1.5 + (i % 3) * 0.2);
            falling.push_back(-rising.back());
        }
        // The longest array ends at 24.2, or -24.2 when falling, so x runs past both ends.
        for (double x = -30; x <= 30; x += 0.37) {
            // Distances are compared, not indexes, because two neighbours can be equally near and
            // either is right.
            ASSERT_EQ(std::fabs(rising[FindNearestIndex(rising.data(), x, 0, n - 1)] - x),
                      std::fabs(rising[NearestByScan(rising, x, 0, n - 1)] - x)) << "n=" << n << " x=" << x;
            ASSERT_EQ(std::fabs(falling[FindNearestIndex(falling.data(), x, 0, n - 1)] - x),
                      std::fabs(falling[NearestByScan(falling, x, 0, n - 1)] - x)) << "n=" << n << " x=" << x;
        }
    }
}

TEST(FindNearestIndex, StaysWithinAPartOfTheArray) {
    const std::vector<double> v = {0, 1, 2, 3, 4, 5, 6, 7};
    // Results are positions in the whole array, not counted from the start of the part: 0.0 equals
    // v[0], but a search from 2 gives 2.
    EXPECT_EQ(FindNearestIndex(v.data(), 0.0, 2, 5), 2);
    EXPECT_EQ(FindNearestIndex(v.data(), 9.0, 2, 5), 5);
    EXPECT_EQ(FindNearestIndex(v.data(), 3.4, 2, 5), 3);
    EXPECT_EQ(FindNearestIndex(v.data(), 3.6, 3, 3), 3);
    // Two points, which the halving steps never reach.
    EXPECT_EQ(FindNearestIndex(v.data(), 0.9, 0, 1), 1);
}

} // namespace
