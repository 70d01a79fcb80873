// The chart engine: ticks, transforms, layout, series rules and drawing decisions, on a
// recording surface, plus pixel probes on an image.
#include "display/GraphObj.h"
#include "platform/gui/PainterDc.h"
#include "platform/gui/RecordingDc.h"
#include "platform/gui/TestApplication.h"
#include <QImage>
#include <gtest/gtest.h>
#include <cmath>
#include <limits>

using plat::gui::Point;
using plat::gui::Rect;
using plat::gui::RecordingDc;
using Kind = plat::gui::RecordingDc::Kind;

namespace {

// Drives GraphObj from its static tick arithmetic up to finished drawings. Series arrays go in
// through the helpers here, a range is set, and Draw then writes to a RecordingDc, whose
// operations are searched by kind, colour and text, or to a QImage, whose pixels are probed. The
// fixtures fix the plot rectangle, and the expected pixel numbers follow from it. Tests that
// convert coordinates without drawing call UpdateScale after setting the range. The arrays come
// from new[] and are not deleted here, since the graph keeps the very pointers it is given.
double* Values(std::initializer_list<double> values) {
    double* out = new double[values.size()];
    std::copy(values.begin(), values.end(), out);
    return out;
}

// Each axis gets its own array, so replacing one later leaves the other untouched. One index ties
// the two calls to the same series.
void SetSeries(GraphObj& g, int index, std::initializer_list<double> x, std::initializer_list<double> y) {
    g.SetSeriesX(Values(x), static_cast<int>(x.size()), index);
    g.SetSeriesY(Values(y), static_cast<int>(y.size()), index);
}

TEST(GraphTicks, RoundToStepTowardZeroWithTolerance) {
    struct Case {
        double v, s, expected;
    };
    // Truncation toward zero takes 7 to 5 and -7 to -5. In floating point 0.3 / 0.1 falls just
    // below 3, so without the tolerance the result would be 0.2. A step of 0 gives 0 instead of a
    // division by zero.
    const Case cases[] = {{0, 5, 0},       {7, 0, 0},          {7, 5, 5},          {-7, 5, -5},
                          {9.9999999, 5, 10}, {249.99999, 250, 250}, {0.3, 0.1, 0.3}, {1234, 100, 1200}};
    for (const Case& c : cases) EXPECT_NEAR(GraphObj::RoundToStep(c.v, c.s), c.expected, 1e-9) << c.v << "/" << c.s;
}

TEST(GraphTicks, ComputeTicksFindsRoundSteps) {
    struct Case {
        double lo, hi;
        int n;
        double first, step;
        bool ok;
    };
    // The first tick is the lower limit rounded toward zero to the step, so it can lie outside the
    // range: 1.5 with step 2 gives 0, while -30 with step 25 gives -25. The requested count is
    // only a goal: 0 to 40 with step 10 has five ticks, and -30 to 30 gets three.
    const Case cases[] = {
        {0, 1000, 5, 0, 250, true},
        {0, 40, 5, 0, 10, true},
        {0, 40, 0, 0, 5, true},  // n <= 0 asks for 10 ticks
        {0, 2048, 5, 0, 500, true},
        {1.5, 9.7, 5, 0, 2.0, true},
        {-30, 30, 5, -25, 25, true},  // three ticks fit best
        {0, 1, 5, 0, 0.25, true},
        {5, 5, 5, 5, 0, false},  // zero width fails
    };
    for (const Case& c : cases) {
        const auto t = GraphObj::ComputeTicks(c.lo, c.hi, c.n);
        EXPECT_EQ(t.ok, c.ok) << c.lo << ".." << c.hi;
        EXPECT_NEAR(t.first, c.first, 1e-9) << c.lo << ".." << c.hi;
        EXPECT_NEAR(t.step, c.step, 1e-9) << c.lo << ".." << c.hi;
    }
    const double inf = std::numeric_limits<double>::infinity();
    // Limits that are infinite or not a number must be refused through ok, as no step can be
    // derived from them.
    EXPECT_FALSE(GraphObj::ComputeTicks(0, inf, 5).ok);
    EXPECT_FALSE(GraphObj::ComputeTicks(std::nan(""), 1, 5).ok);
}

TEST(GraphTicks, TickFormatsFollowTheStep) {
    struct Case {
        double step;
        const char16_t* x;
        const char16_t* y;
    };
    // Both axes show the decimals the step needs; x stops at three.
    const Case cases[] = {{250, u"%4.0f", u"%4.0f"},  {1, u"%4.0f", u"%4.0f"},     {2.5, u"%4.1f", u"%4.1f"},
                          {0.5, u"%4.1f", u"%4.1f"},  {0.1, u"%4.1f", u"%4.1f"},   {0.25, u"%4.2f", u"%4.2f"},
                          {0.05, u"%4.2f", u"%4.2f"}, {0.125, u"%5.3f", u"%5.3f"}, {0.025, u"%5.3f", u"%5.3f"},
                          {0.0025, u"%5.3f", u"%6.4f"}, {0.3 - 0.1, u"%4.1f", u"%4.1f"}};
    // The last case, 0.3 - 0.1, is slightly less than 0.2 in floating point and must still ask for
    // one decimal, so the count of decimals needs a tolerance.
    for (const Case& c : cases) {
        // Wrapping the result in a string compares characters; two bare pointers would compare
        // addresses.
        EXPECT_EQ(std::u16string(GraphObj::XTickFormat(c.step)), c.x) << c.step;
        EXPECT_EQ(std::u16string(GraphObj::YTickFormat(c.step)), c.y) << c.step;
    }
}

TEST(GraphLayout, ClientRectGivesMarginsAndLegendRoom) {
    struct Case {
        int l, t, r, b;
        int left, top, width, height;
    };
    // The numbers fit a left margin of 13 percent, a top margin of 15 percent and a height of 70
    // percent of the client size. The width fits 74 percent less 20: 740 - 20 = 720, and at the
    // minimum width of 200, 148 - 20 = 128.
    const Case cases[] = {
        {0, 0, 1000, 600, 130, 90, 720, 420},
        {100, 50, 1100, 650, 130, 90, 720, 420},  // only the size counts
        {0, 0, 50, 20, 26, 15, 128, 70},          // at least 200 x 100
    };
    for (const Case& c : cases) {
        GraphObj g;
        g.SetClientRect(c.l, c.t, c.r, c.b);
        EXPECT_EQ(g.PlotLeft(), c.left);
        EXPECT_EQ(g.PlotTop(), c.top);
        EXPECT_EQ(g.PlotWidth(), c.width);
        EXPECT_EQ(g.PlotHeight(), c.height);
    }
    GraphObj g;
    g.SetPlotRect(40, 30, 600, 300);
    // For this rectangle the x title starts 10 left of the middle, 40 + 300 - 10 = 330, and 5
    // below the bottom edge, 30 + 300 + 5 = 335.
    EXPECT_EQ(g.XTitleAnchor(), (Point{330, 335}));
    EXPECT_EQ(g.YTitleAnchor(), (Point{10, 20}));
    EXPECT_EQ(g.TitleAnchor(), (Point{330, 10}));
    EXPECT_EQ(g.TickLength(), 5);
    EXPECT_EQ(g.LabelGap(), 9);
}

class GraphFixture : public ::testing::Test {
protected:
    // The plot spans x from 50 to 450 and y from 40 to 340. Pixel y grows downward, so the lowest
    // value lies at 340. Changing this rectangle changes most pixel numbers in the tests below.
    void SetUp() override { g_.SetPlotRect(50, 40, 400, 300); }
    GraphObj g_;
};

TEST_F(GraphFixture, ValuesAndPixelsConvertBothWays) {
    g_.SetRange(0, 0, 100, 1000);
    // The conversion uses factors derived from the range and the plot rectangle, so they are
    // refreshed before the first conversion.
    g_.UpdateScale();
    struct Case {
        double x, y;
        int px, py;
    };
    // One x unit is 4 pixels and one y unit 0.3, so (50, 500) lands on 50 + 200 = 250 and 340 -
    // 150 = 190. The offset is cut to a whole number before it is applied: 0.2 gives 0.8 and stays
    // at 50, while 3.4 gives 1.02 and moves up one pixel to 339.
    const Case cases[] = {{0, 0, 50, 340}, {100, 1000, 450, 40}, {50, 500, 250, 190}, {0.2, 3.4, 50, 339}};
    for (const Case& c : cases) {
        int px = 0, py = 0;
        EXPECT_TRUE(g_.ValueToPixel(c.x, c.y, &px, &py));
        EXPECT_EQ(px, c.px) << c.x;
        EXPECT_EQ(py, c.py) << c.y;
    }
    double x = 0, y = 0;
    g_.PixelToValue(&x, &y, 250, 190);
    EXPECT_DOUBLE_EQ(x, 50);
    EXPECT_DOUBLE_EQ(y, 500);
}

TEST_F(GraphFixture, UndefinedValuesAndEmptyPlotsNeverBreakTheConversion) {
    g_.SetRange(0, 0, 100, 1000);
    g_.UpdateScale();
    // The start value 7 differs from every expected result, so an output left unwritten is
    // noticed.
    int px = 7, py = 7;
    g_.ValueToPixel(std::nan(""), std::numeric_limits<double>::infinity(), &px, &py);
    // Not-a-number counts as no offset and gives the left edge. An infinite y becomes a very large
    // offset upward, still within int, where a plain cast would be undefined.
    EXPECT_EQ(px, 50);
    EXPECT_LT(py, -1000000);
    GraphObj flat;
    // With zero width and negative height the conversion falls back to the left edge 0 and the
    // bottom edge, 0 + -5 = -5.
    flat.SetPlotRect(0, 0, 0, -5);
    flat.SetRange(0, 0, 10, 10);
    flat.UpdateScale();
    flat.ValueToPixel(5, 5, &px, &py);
    EXPECT_EQ(px, 0);
    EXPECT_EQ(py, -5);
}

TEST_F(GraphFixture, AFailedRangeKeepsThePreviousRangeAndTicks) {
    g_.SetRange(0, 0, 1000, 40);
    const auto ticks = g_.XTicks();
    // Only x fails here, and its limits and ticks must both stay, so that the axis never pairs a
    // new range with old ticks.
    g_.SetRange(5, 0, 5, 40);  // zero width: no tick layout
    EXPECT_EQ(g_.XMin(), 0);
    EXPECT_EQ(g_.XMax(), 1000);
    EXPECT_EQ(g_.XTicks().step, ticks.step);
}

TEST_F(GraphFixture, AutoScaleWidensFromZeroAndAZeroWidthRangeIsDrawnAroundItsValue) {
    SetSeries(g_, 0, {3, 3}, {10, 20});
    g_.AutoScale();
    EXPECT_EQ(g_.XMin(), 0);
    EXPECT_EQ(g_.XMax(), 3);
    // The y axis gets a tenth of headroom above the largest value, 20 + 2 = 22, while x ends
    // exactly at its largest value, 3.
    EXPECT_DOUBLE_EQ(g_.YMax(), 22);
    GraphObj h;
    h.SetPlotRect(0, 0, 100, 100);
    // Without the zero base both x limits would be 3. One unit is added on either side, which
    // gives 2 to 4 and a range that can be scaled.
    h.SetZeroBasedScale(false);
    SetSeries(h, 0, {3, 3}, {10, 20});
    h.AutoScale();
    h.UpdateScale();
    EXPECT_EQ(h.XMin(), 2);
    EXPECT_EQ(h.XMax(), 4);
    EXPECT_TRUE(h.IsReady());
}

TEST_F(GraphFixture, SeriesIndexesOutsideTheTableAreRefused) {
    // Valid indexes run from 0 to 49, so 50 and -1 are the nearest ones outside on each side.
    EXPECT_FALSE(g_.SetSeriesX(new double[3], 3, 50));
    EXPECT_FALSE(g_.SetSeriesY(new double[3], 3, -1));
    EXPECT_TRUE(g_.SetSeriesX(new double[3](), 3, 49));
    EXPECT_EQ(g_.GetSeriesCount(49), 3);
    EXPECT_EQ(g_.GetSeriesXData(50), nullptr);
    // One array may serve both axes.
    double* shared = Values({1, 2, 3});
    g_.SetSeriesX(shared, 3, 1);
    g_.SetSeriesY(shared, 3, 1);
    // Replacing y must not release the old array, because x still points to it. Ownership has to
    // be judged per array and not per axis.
    g_.SetSeriesY(Values({4, 5, 6}), 3, 1);
    EXPECT_EQ(g_.GetSeriesXData(1), shared);
}

TEST_F(GraphFixture, NothingButBackgroundAndFrameUntilReady) {
    RecordingDc dc;
    const Rect area{0, 0, 500, 400};
    g_.Draw(dc, &area);
    // One background fill and the four sides of the frame are drawn. Without a series and a range
    // there is nothing to label.
    EXPECT_EQ(dc.OpsOf(Kind::Fill).size(), 1u);
    EXPECT_EQ(dc.OpsOf(Kind::Line).size(), 4u);
    EXPECT_TRUE(dc.Texts().empty());
}

class DrawnGraph : public GraphFixture {
protected:
    // Clearing first makes the counts after a second Draw in the same test describe that drawing
    // alone.
    void Draw() {
        dc_.Clear();
        const Rect area{0, 0, 500, 400};
        g_.Draw(dc_, &area);
    }
    // Series are told apart by colour alone, which also keeps frame, tick and marker lines out of
    // the counts.
    std::vector<RecordingDc::Op> OpsInColor(Kind kind, plat::gui::COLORREF color) const {
        std::vector<RecordingDc::Op> out;
        for (const auto& op : dc_.OpsOf(kind))
            if (op.color == color) out.push_back(op);
        return out;
    }
    RecordingDc dc_;
};

TEST_F(DrawnGraph, XTicksStopBeforeXmaxAndYTicksNearTheEdgesAreLeftOut) {
    SetSeries(g_, 0, {0, 100}, {0, 1000});
    g_.SetRange(0, 0, 100, 1000);
    Draw();
    const auto texts = dc_.Texts();
    auto has = [&texts](const std::u16string& t) { return std::find(texts.begin(), texts.end(), t) != texts.end(); };
    // This zero comes from the x axis: the y tick at 0 lies on the bottom edge and is left out
    // like the one at the top. Labels are padded to four characters, hence the leading spaces in
    // the searched texts.
    EXPECT_TRUE(has(u"   0"));
    EXPECT_TRUE(has(u"  75"));
    EXPECT_FALSE(has(u" 100"));  // x never ticks at xmax
    EXPECT_TRUE(has(u" 750"));
    EXPECT_FALSE(has(u"1000"));  // y = ymax lies at the top edge, within 5 px
}

TEST_F(DrawnGraph, YTickLabelsShowEveryDecimalTheirStepNeeds) {
    struct Case {
        double ymax;
        std::vector<std::u16string> labels;  // every y label drawn, bottom up (0 and ymax lie on the edges)
    };
    const Case cases[] = {{100, {u"  25", u"  50", u"  75"}},
                          {10, {u" 2.5", u" 5.0", u" 7.5"}},
                          {1, {u"0.25", u"0.50", u"0.75"}},
                          {0.1, {u"0.025", u"0.050", u"0.075"}}};
    for (const Case& c : cases) {
        SetSeries(g_, 0, {0, 10}, {0, c.ymax});
        g_.SetRange(0, 0, 10, c.ymax);
        // With the x labels and the title gone, the texts that end left of the plot are the y tick
        // labels.
        g_.ShowXTickLabels(false);
        g_.SetTitle(u"");
        Draw();
        std::vector<std::u16string> labels;
        for (const GraphObj::PaintedText& t : g_.PaintedTexts())
            if (t.rect.right <= g_.PlotLeft()) labels.push_back(t.text);
        EXPECT_EQ(labels, c.labels) << c.ymax;
    }
}

TEST_F(DrawnGraph, OneSeriesHasNoLegendTwoHaveBothAndGapsKeepTheirOwnLabels) {
    SetSeries(g_, 0, {0, 10}, {0, 10});
    g_.SetSeriesLabel(u"first", 0);
    g_.SetRange(0, 0, 10, 10);
    Draw();
    // Checked through the colour box: with a single series no fill in its colour may appear.
    EXPECT_TRUE(OpsInColor(Kind::Fill, g_.GetSeriesColor(0)).empty());
    SetSeries(g_, 2, {0, 10}, {5, 5});
    g_.SetSeriesLabel(u"third", 2);
    Draw();
    const auto texts = dc_.Texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), u"first"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), u"third"), texts.end());
    const auto boxes = OpsInColor(Kind::Fill, g_.GetSeriesColor(2));
    ASSERT_EQ(boxes.size(), 1u);
    // Legend rows are 15 pixels apart and start 10 below the plot top, so the second row is at 40
    // + 25. Series 2 takes that row because the empty index 1 uses no space.
    EXPECT_EQ(boxes[0].rect, Rect::FromSize(50 + 400 - 130, 40 + 25, 10, 10));
    // The hit test returns the series index and not the row: the second row answers 2, and a point
    // outside the legend answers -1.
    EXPECT_EQ(g_.HitTestLegend(325, 70), 2);
    EXPECT_EQ(g_.HitTestLegend(325, 55), 0);
    EXPECT_EQ(g_.HitTestLegend(10, 10), -1);
    // Drawing stops at the gap: series 2 is listed but not drawn.
    EXPECT_TRUE(OpsInColor(Kind::Dot, g_.GetSeriesColor(2)).empty());
}

TEST_F(DrawnGraph, ALongLegendLabelMovesTheLegendLeftToEndInsideThePlot) {
    // A stored spectrum's label names the sample and the beam: longer than the 130-pixel legend.
    const std::u16string longLabel = u"Steel sample from the yard #1 Beam1";
    SetSeries(g_, 0, {0, 10}, {0, 10});
    SetSeries(g_, 1, {0, 10}, {5, 5});
    g_.SetSeriesLabel(longLabel, 0);
    g_.SetSeriesLabel(u"short", 1);
    g_.SetRange(0, 0, 10, 10);
    Draw();
    const int plotLeft = 50, plotRight = 50 + 400;
    for (const auto& op : dc_.OpsOf(Kind::Text)) {
        if (op.text != longLabel && op.text != u"short") continue;
        EXPECT_LE(op.rect.right, plotRight) << "legend text runs past the plot";
        EXPECT_GE(op.rect.left, plotLeft);
    }
    const auto boxes = OpsInColor(Kind::Fill, g_.GetSeriesColor(1));
    ASSERT_EQ(boxes.size(), 1u);
    // A legend of ordinary width starts at 450 - 130 = 320, so a box further left shows that the
    // whole legend moved and not just the long label.
    EXPECT_LT(boxes[0].rect.left, plotRight - 130);
    // The hit test must use the place where the legend was last drawn, or a click would miss the
    // moved entry.
    EXPECT_EQ(g_.HitTestLegend(boxes[0].rect.left + 2, boxes[0].rect.top + 2), 1);
}

TEST_F(DrawnGraph, PointsOutsideTheXRangeBreakTheLineAndYIsClampedToTheEdge) {
    // With 4 pixels per x unit and 0.3 per y unit the first point lies at (90, 337). The third, x
    // = 150, is outside the range and gets no dot, which leaves four.
    SetSeries(g_, 0, {10, 20, 150, 30, 40}, {10, 2000, 10, 10, -50});
    g_.SetSeriesLine(true, 0);
    g_.SetRange(0, 0, 100, 1000);
    Draw();
    const auto dots = OpsInColor(Kind::Dot, g_.GetSeriesColor(0));
    ASSERT_EQ(dots.size(), 4u);
    EXPECT_EQ(dots[1].from, (Point{130, 40}));   // above ymax: on the top edge
    EXPECT_EQ(dots[3].from, (Point{210, 340}));  // below ymin: on the bottom edge
    const auto lines = OpsInColor(Kind::Line, g_.GetSeriesColor(0));
    ASSERT_EQ(lines.size(), 2u);  // 10-20 and 30-40; x = 150 breaks the line
    EXPECT_EQ(lines[0].from, (Point{90, 337}));
    EXPECT_EQ(lines[1].to, (Point{210, 340}));
    // Each dot is drawn under a clip equal to the plot rectangle, so the series cannot paint over
    // labels or frame surroundings.
    for (const auto& op : dots) EXPECT_EQ(op.clip, g_.PlotRect());
}

TEST_F(DrawnGraph, NonFiniteDataIsSkipped) {
    SetSeries(g_, 0, {10, std::nan(""), 30}, {10, 10, std::numeric_limits<double>::infinity()});
    g_.SetRange(0, 0, 100, 1000);
    Draw();
    // An infinite y is dropped and not clamped to the top edge like a finite one that is too
    // large, so only the first point leaves a dot.
    EXPECT_EQ(OpsInColor(Kind::Dot, g_.GetSeriesColor(0)).size(), 1u);
}

TEST_F(DrawnGraph, ThinningDrawsEveryStepthPointOfLongSeries) {
    const int n = 600;
    double* x = new double[n];
    double* y = new double[n];
    for (int i = 0; i < n; ++i) {
        x[i] = i;
        y[i] = 10;
    }
    g_.SetSeriesX(x, n, 0);
    g_.SetSeriesY(y, n, 0);
    g_.SetRange(0, 0, 600, 100);
    g_.pointThinning = true;
    g_.thinningStep = 6;
    Draw();
    // Of the indexes 0 to 599 every sixth is drawn, 0, 6 and so on up to 594, which makes 100
    // dots.
    EXPECT_EQ(OpsInColor(Kind::Dot, g_.GetSeriesColor(0)).size(), 100u);
    g_.thinningStep = 0;  // a step of 0 turns thinning off
    Draw();
    EXPECT_EQ(OpsInColor(Kind::Dot, g_.GetSeriesColor(0)).size(), 600u);
    // Draw itself resets the flag when it meets a step of 0, so the setting stays off afterwards
    // and does not return with a later step.
    EXPECT_FALSE(g_.pointThinning);
}

TEST_F(DrawnGraph, EmissionLabelsMoveDownPastEachOtherAtMostFiveTimes) {
    CSpectraDisplayInfo lines;
    LoadEmissionLineTable(lines, 68);
    for (int z = 24; z <= 30; ++z) lines.ShowElementLines(z, true);
    // The graph holds only a pointer to the line table, so the table must outlive each Draw that
    // uses it.
    g_.emissionLines = &lines;
    SetSeries(g_, 0, {5, 6}, {1, 1});
    g_.SetRange(5.4, 0, 5.42, 10);  // Cr Ka only
    Draw();
    ASSERT_EQ(g_.EmissionLabelRects().size(), 1u);
    // The marker labels are drawn before the tick labels, which is why the first recorded text is
    // the right one to look at.
    EXPECT_EQ(dc_.Texts().front(), u"Cr Ka");
    g_.SetRange(5, 0, 10, 10);  // many lines close together
    Draw();
    const auto& rects = g_.EmissionLabelRects();
    ASSERT_GE(rects.size(), 7u);
    for (const Rect& r : rects) {
        // A label starts 5 pixels below the plot top at 45 and moves down in steps of 20. Five
        // moves end at 145, the lowest place allowed.
        EXPECT_EQ((r.top - 45) % 20, 0);
        EXPECT_LE(r.top, 45 + 100);
    }
    bool moved = false;
    for (std::size_t i = 0; i < rects.size(); ++i) {
        moved = moved || rects[i].top > 45;
        for (std::size_t j = i + 1; j < rects.size(); ++j)
            if (rects[j].top < 145) {
                EXPECT_FALSE(rects[i].Intersects(rects[j])) << i << " " << j;
            }
    }
    EXPECT_TRUE(moved);
    // The marker line of a K-beta starts at the middle of the plot.
    int px = 0;
    // The y output may be null when only the column is wanted. The middle of the plot is 40 + 150
    // = 190.
    g_.ValueToPixel(lines.GetLineEnergy(26, 1), 0, &px, nullptr);
    bool found = false;
    for (const auto& op : dc_.OpsOf(Kind::Line))
        if (op.from == Point{px, 190} && op.to == Point{px, 340}) found = true;
    EXPECT_TRUE(found);
}

// Crowded lines: every line keeps its marker, and no two drawn labels lie over or against each
// other (a label with no free place within five moves is left out).
TEST_F(DrawnGraph, CrowdedEmissionLabelsNeverOverlap) {
    CSpectraDisplayInfo lines;
    LoadEmissionLineTable(lines, 68);
    for (int z = 14; z <= 70; ++z) lines.ShowElementLines(z, true);
    g_.emissionLines = &lines;
    SetSeries(g_, 0, {1, 12}, {1, 1});
    g_.SetRange(1, 0, 12, 10);
    Draw();
    std::vector<const CSpectraDisplayInfo::EmissionLine*> shown;
    lines.GetLinesInRange(shown, 1.0f, 12.0f);
    std::vector<Rect> labels;
    for (const auto& op : dc_.OpsOf(Kind::Text))
        if (op.text.size() > 3 && (op.text.ends_with(u"Ka") || op.text.ends_with(u"Kb") || op.text.ends_with(u"La") ||
                                   op.text.ends_with(u"Lb")))
            labels.push_back(op.rect);
    // This makes sure the range is crowded enough for labels to be dropped, without which the test
    // would say little.
    ASSERT_LT(labels.size(), shown.size());  // some had no room
    EXPECT_EQ(labels.size(), g_.EmissionLabelRects().size());
    // Side by side they keep 3 pixels apart.
    for (std::size_t i = 0; i < labels.size(); ++i)
        for (std::size_t j = i + 1; j < labels.size(); ++j) {
            // Widening one rectangle by 3 pixels on both sides turns the overlap test into a test
            // of the gap between neighbours. Top and bottom stay as they are, so the gap applies
            // sideways only.
            const Rect spaced{labels[j].left - 3, labels[j].top, labels[j].right + 3, labels[j].bottom};
            EXPECT_FALSE(labels[i].Intersects(spaced)) << i << " " << j;
        }
    std::size_t markers = 0;
    // A marker ends at the plot bottom and starts at the top edge or, for a K-beta, at the middle.
    // The count is a lower bound because other vertical lines, such as a side of the frame, can
    // have the same ends.
    for (const auto& op : dc_.OpsOf(Kind::Line))
        if (op.to.y == 340 && op.from.x == op.to.x && (op.from.y == 40 || op.from.y == 190)) ++markers;
    EXPECT_GE(markers, shown.size());

    // With a legend inside the plot, no label lies under it (among fewer lines: a line every
    // few pixels leaves no label room anywhere).
    CSpectraDisplayInfo fewer;
    LoadEmissionLineTable(fewer, 68);
    for (int z = 24; z <= 30; ++z) fewer.ShowElementLines(z, true);
    g_.emissionLines = &fewer;
    g_.SetRange(5, 0, 10, 10);
    // The second series is what brings up the legend, since a single one has none.
    SetSeries(g_, 1, {1, 12}, {2, 2});
    g_.SetSeriesLabel(u"Луч1", 0);
    g_.SetSeriesLabel(u"Луч2", 1);
    Draw();
    std::vector<Rect> legend;
    for (const auto& op : dc_.OpsOf(Kind::Text))
        if (op.text == u"Луч1" || op.text == u"Луч2") legend.push_back(op.rect);
    for (const auto& op : dc_.OpsOf(Kind::Fill))
        if (op.rect.Width() == 10 && op.rect.Height() == 10) legend.push_back(op.rect);
    // Two label texts and two 10 by 10 colour boxes make four rectangles; fewer would leave part
    // of the legend unchecked.
    ASSERT_EQ(legend.size(), 4u);
    ASSERT_FALSE(g_.EmissionLabelRects().empty());
    for (const Rect& label : g_.EmissionLabelRects())
        for (const Rect& entry : legend) EXPECT_FALSE(label.Intersects(entry));
}

// The chart title and the y-axis title share the line above the plot: a title too long to be
// centred clear of the y-axis title starts after it.
TEST_F(DrawnGraph, TheTitleNeverRunsIntoTheYAxisTitle) {
    SetSeries(g_, 0, {0, 10}, {0, 10});
    g_.SetRange(0, 0, 10, 10);
    g_.SetYAxisLabel(u"Отсчеты/сек");
    const std::u16string title = u"Образец 17 Сплавы стандарт";
    g_.SetTitle(title);
    for (int width : {460, 200, 120}) {
        g_.SetPlotRect(40, 40, width, 300);
        Draw();
        Rect titleRect, yRect;
        for (const auto& op : dc_.OpsOf(Kind::Text)) {
            if (op.text == title) titleRect = op.rect;
            if (op.text == u"Отсчеты/сек") yRect = op.rect;
        }
        // A rectangle of zero width means the text was never found, and the overlap check below
        // would then pass without testing anything.
        ASSERT_FALSE(titleRect.Width() == 0 || yRect.Width() == 0) << width;
        EXPECT_FALSE(titleRect.Intersects(yRect)) << width;
        if (width == 460) {
            EXPECT_EQ(titleRect.left, 40 + 230 - titleRect.Width() / 2);  // centred where it fits
        }
    }
}

// The x-axis title stands under the x tick labels, however wide the plot (the tick labels' gap
// grows with the width, the title's offset less).
TEST_F(DrawnGraph, TheXAxisTitleNeverCoversTheXTickLabels) {
    SetSeries(g_, 0, {0, 10}, {0, 10});
    g_.SetRange(0, 0, 10, 10);
    g_.SetXAxisLabel(u"Assay");
    for (int width : {120, 460, 900}) {
        g_.SetPlotRect(40, 40, width, 300);
        Draw();
        Rect title;
        std::vector<Rect> ticks;
        // The plot bottom is 40 + 300 = 340, so the other texts that start at or below it are
        // taken as the x tick labels.
        for (const auto& op : dc_.OpsOf(Kind::Text)) {
            if (op.text == u"Assay") title = op.rect;
            else if (op.rect.top >= 340) ticks.push_back(op.rect);
        }
        ASSERT_GT(title.Height(), 0) << width;
        ASSERT_FALSE(ticks.empty()) << width;
        for (const Rect& tick : ticks) EXPECT_FALSE(title.Intersects(tick)) << width;
        // The drawing area passed by Draw ends at 400, which leaves 60 pixels for both the tick
        // labels and the title.
        EXPECT_LE(title.bottom, 400) << "inside the drawing area";
    }
}

class GraphPixels : public ::testing::Test {
protected:
    void SetUp() override {
        // Qt needs an application object before text can be painted, so it is created before the
        // first use of the painter.
        plat::gui::TestApplication();
        image_ = QImage(500, 400, QImage::Format_RGB32);
        g_.SetPlotRect(50, 40, 400, 300);
        g_.ShowLegend(true);
    }
    void Paint() {
        image_.fill(Qt::white);
        // The painter ends with this scope and has finished writing to the image before At reads
        // from it.
        QPainter painter(&image_);
        plat::gui::PainterDc dc(painter, Rect{0, 0, 500, 400});
        const Rect area{0, 0, 500, 400};
        g_.Draw(dc, &area);
    }
    plat::gui::COLORREF At(int x, int y) const { return plat::gui::FromQColor(QColor(image_.pixel(x, y))); }
    QImage image_;
    GraphObj g_;
};

TEST_F(GraphPixels, ADotIsOnePixelAndTheLegendShowsTheSeriesColours) {
    SetSeries(g_, 0, {50}, {500});
    SetSeries(g_, 1, {70}, {700});
    g_.SetRange(0, 0, 100, 1000);
    Paint();
    const auto red = g_.GetSeriesColor(0);
    // The point (50, 500) maps to (250, 190). The white neighbours above, left and right show that
    // the dot is a single pixel.
    EXPECT_EQ(At(250, 190), red);
    EXPECT_EQ(At(251, 190), 0xFFFFFFu);
    EXPECT_EQ(At(250, 189), 0xFFFFFFu);
    EXPECT_EQ(At(249, 190), 0xFFFFFFu);
    // The probes lie 5 pixels inside the 10 by 10 boxes of the first two legend rows, clear of
    // their edges.
    EXPECT_EQ(At(50 + 400 - 130 + 5, 40 + 10 + 5), red);
    EXPECT_EQ(At(50 + 400 - 130 + 5, 40 + 25 + 5), g_.GetSeriesColor(1));
}

TEST_F(GraphPixels, AnEmissionLineSitsAtItsEnergysPixelAndSeriesAreClippedAtThePlotEdge) {
    CSpectraDisplayInfo lines;
    LoadEmissionLineTable(lines, 68);
    lines.ShowElementLines(26, true);
    g_.emissionLines = &lines;
    SetSeries(g_, 0, {0, 10, 20}, {5, 20, 5});
    g_.SetSeriesLine(true, 0);
    g_.ShowLegend(false);
    g_.SetRange(0, 0, 20, 10);
    Paint();
    int px = 0;
    g_.UpdateScale();
    g_.ValueToPixel(lines.GetLineEnergy(26, 0), 0, &px, nullptr);
    // Fe Ka at 6.404 lies 128 pixels from the left edge at 20 pixels per unit, so px is 178. Row
    // 300 is below the series there, which runs between rows 190 and 40, and the marker is the
    // only thing drawn.
    EXPECT_EQ(At(px, 300), 0u);  // black marker line
    EXPECT_NE(At(px + 1, 300), 0u);
    // The clamped point at the top edge is drawn; nothing of the series lies above the plot.
    EXPECT_EQ(At(250, 40), g_.GetSeriesColor(0));
    for (int y = 0; y < 40; ++y) EXPECT_NE(At(250, y), g_.GetSeriesColor(0)) << y;
}

} // namespace

// Ticks are reached by adding steps, which lands a rounding error off zero: it must not read "-0.0".
// A sweep of ranges from below zero, as a curve's padded net rates give, on both axes.
TEST_F(DrawnGraph, AZeroTickReachedFromBelowReadsZeroOnBothAxes) {
    int zeroTicks = 0;
    for (int i = 1; i <= 60; ++i)
        for (const double scale : {0.01, 1.0, 100.0}) {
            // The lower limit is below zero, so ticks climb to zero by repeated addition. The
            // three scales call for different numbers of decimals.
            const double lo = -0.07 * i * scale, hi = (1.0 + 0.05 * i) * scale;
            SCOPED_TRACE(lo);
            SetSeries(g_, 0, {lo, hi}, {lo, hi});
            g_.SetRange(lo, lo, hi, hi);
            Draw();
            for (const std::u16string& t : dc_.Texts()) {
                const std::size_t digits = t.find_first_not_of(u" -");
                // Only labels made of zeros and a point pass: "-0.0" goes on to the check, while "
                // -0.5" is skipped because of its 5.
                if (digits == std::u16string::npos || t.find_first_not_of(u"0.", digits) != std::u16string::npos) continue;
                EXPECT_EQ(t.find(u'-'), std::u16string::npos) << "a negative zero";
                ++zeroTicks;
            }
        }
    // There are 60 limits times 3 scales, so 180 drawings. More than one zero label per drawing on
    // average shows that both axes contribute.
    EXPECT_GT(zeroTicks, 180) << "most ranges tick at zero on both axes";
}
