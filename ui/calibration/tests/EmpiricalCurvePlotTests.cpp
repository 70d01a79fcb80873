// The curve page's geometry: order of the points, the fitted samples, ranges and hit boxes.
#include "calibration/EmpiricalCurvePlot.h"
#include <gtest/gtest.h>

using namespace empcal;

// Tests the plot's arithmetic on plain values, with no widget involved: points are put in assay
// order, a fit function is sampled over a slightly widened assay range, the axes are padded, and a
// click is matched to a pixel position. The sort has to be stable, as the standard indexes of
// equal assays show. A last test picks a unit's entry in a list that may grow.
TEST(EmpiricalCurvePlot, SortingByAssayKeepsEqualAssaysInTheirOrder) {
    std::vector<CurvePoint> points = {{3, 30, 1, 0}, {1, 10, 1, 1}, {3, 31, 1, 2}, {2, 20, 1, 3}, {1, 11, 1, 4}};
    SortByAssay(points);
    std::vector<int> order;
    for (const CurvePoint& p : points) order.push_back(p.standard);
    EXPECT_EQ(order, (std::vector<int>{1, 4, 3, 0, 2}));
}

TEST(EmpiricalCurvePlot, FiftySamplesSpanTheAssaysAndTheRangesHoldEveryValue) {
    struct Case {
        const char* what;
        std::vector<CurvePoint> points;
    } cases[] = {
        {"ordinary", {{1, 100, 1}, {3, 300, 1}}},
        {"all above 10000", {{1, 20000, 1}, {3, 60000, 1}}},
        {"all negative", {{1, -100, 1}, {3, -300, 1}}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The line runs through the origin and both points, 300 / 3 = 100 in the first case, so
        // the fitted values are known.
        const double slope = c.points[1].y / c.points[1].x;
        const CurvePlot plot = BuildCurvePlot(c.points, [&](double x) { return slope * x; });
        ASSERT_EQ(plot.curveX.size(), 50u);
        EXPECT_DOUBLE_EQ(plot.curveX.front(), 0.95);
        // The step is a fiftieth of the span, (3.15 - 0.95) / 50 = 0.044, so the last sample is
        // 3.106 and stops short of 3.15.
        EXPECT_NEAR(plot.curveX.back(), 0.95 + 49 * (3.15 - 0.95) / 50, 1e-12);
        EXPECT_DOUBLE_EQ(plot.curveY[10], slope * plot.curveX[10]);
        EXPECT_DOUBLE_EQ(plot.xMin, 0.95 * 0.9);
        EXPECT_DOUBLE_EQ(plot.xMax, 3.15 * 1.1);
        // With 20000 and 60000 the samples start at 19000, so the low end stays at 10000; with
        // negative values the high end stays at 0.
        double lo = 10000, hi = 0;
        for (const CurvePoint& p : c.points) lo = std::min(lo, p.y), hi = std::max(hi, p.y);
        for (double y : plot.curveY) lo = std::min(lo, y), hi = std::max(hi, y);
        const double pad = (hi - lo) * 0.2;
        EXPECT_DOUBLE_EQ(plot.yMin, lo - pad);
        EXPECT_DOUBLE_EQ(plot.yMax, hi + pad);
        EXPECT_LE(plot.yMin, 10000 - pad) << "the range starts from 10000 down";
        EXPECT_GE(plot.yMax, pad) << "and from 0 up";
    }
    // Without points the fit function is not called, so a null one is accepted.
    const CurvePlot empty = BuildCurvePlot({}, nullptr);
    EXPECT_TRUE(empty.curveX.empty());
    EXPECT_EQ((std::vector<double>{empty.xMin, empty.xMax, empty.yMin, empty.yMax}), (std::vector<double>{0, 1, 0, 1}));
}

TEST(EmpiricalCurvePlot, AClickHitsWithinFourPixelsLeftAndAboveButNotOnTheFarEdges) {
    const PixelPoint click{100, 50};
    struct Case {
        PixelPoint at;
        int hit;
    } cases[] = {{{100, 50}, 0}, {{96, 46}, 0}, {{103, 53}, 0}, {{104, 50}, -1}, {{100, 54}, -1},
                 {{95, 50}, -1}, {{100, 45}, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(HitTestPoint({c.at}, click), c.hit) << c.at.x << "," << c.at.y;
    EXPECT_EQ(HitTestPoint({{0, 0}, {101, 51}, {100, 50}}, click), 1) << "the first hit wins";
}

TEST(EmpiricalCurvePlot, AStoredUnitChoosesTheEntryItBeginsOrIsAppended) {
    struct Case {
        std::u16string unit;
        int index;
        std::size_t entries;
    } cases[] = {{u"мкг", 2, 4}, {u"ppm", 1, 4}, {u"", 1, 4}, {u"ед.", 4, 5}, {u"%", 0, 4}};
    for (const Case& c : cases) {
        // Rebuilt for each case, since an unknown unit is appended. A match ignores case and needs
        // only an entry's beginning.
        std::vector<std::u16string> entries = {u"%", u"PPM", u"мкг/см2", u"мкм"};
        EXPECT_EQ(ChooseUnitEntry(entries, c.unit), c.index);
        EXPECT_EQ(entries.size(), c.entries);
    }
}
