// The chart keeps its pixel points between draws and converts them again only when what they
// depend on changes, drawing exactly what a fresh chart draws; emission labels stay inside the
// plot, clear of each other and of every marker line, and the chart reports the texts it painted.
#include "display/GraphObj.h"
#include "platform/gui/RecordingDc.h"
#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

using plat::gui::Point;
using plat::gui::Rect;
using plat::gui::RecordingDc;
using Kind = plat::gui::RecordingDc::Kind;

namespace {

// Each Draw in these tests gets this same rectangle, so a changed picture or an extra conversion
// comes from the chart's own state.
const Rect kArea{0, 0, 500, 400};

// Copies the values into an array from new[]. The tests pass the pointer to the series setters and
// do not delete it themselves.
double* Values(const std::vector<double>& values) {
    double* out = new double[values.size()];
    std::copy(values.begin(), values.end(), out);
    return out;
}

// Two series of a wave, the first with lines, and a range that cuts some points off.
void Fill(GraphObj& g, double shift = 0.0) {
    // x runs from 0 to 29.9 and y from 10 to 90, with series 1 one radian ahead of series 0. A
    // range ending at x 28 therefore cuts off the tail, and a y range of 20 to 80 also cuts the
    // crests and troughs.
    for (int s = 0; s < 2; ++s) {
        std::vector<double> x, y;
        for (int i = 0; i < 300; ++i) {
            x.push_back(i * 0.1);
            y.push_back(50 + 40 * std::sin(i * 0.05 + s + shift));
        }
        g.SetSeriesX(Values(x), 300, s);
        g.SetSeriesY(Values(y), 300, s);
    }
    g.SetSeriesLine(true, 0);
}

// Holds what was recorded as lines and dots; texts are left out, so differences in labels do not
// show in the comparison.
struct Drawn {
    std::vector<RecordingDc::Op> lines, dots;
};

Drawn Draw(GraphObj& g) {
    RecordingDc dc;
    g.Draw(dc, &kArea);
    return Drawn{dc.OpsOf(Kind::Line), dc.OpsOf(Kind::Dot)};
}

// The order of the operations counts as well as their end points and colours, so the same points
// drawn in another order are not equal.
bool SamePoints(const std::vector<RecordingDc::Op>& a, const std::vector<RecordingDc::Op>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!(a[i].from == b[i].from && a[i].to == b[i].to && a[i].color == b[i].color)) return false;
    return true;
}

// The flag converts says whether the first draw after apply must convert the points again.
struct Change {
    const char* what;
    std::function<void(GraphObj&)> apply;
    bool converts;
};

TEST(ChartPixels, ConvertedAgainOnlyWhenDataRangeOrPlotChangeAndDrawnAsAFreshChartDraws) {
    // The changes pile up: none is undone before the next, so the order matters. Freeing series 1
    // comes last because earlier entries still colour it and give it lines.
    const Change changes[] = {
        {"a second frame", [](GraphObj&) {}, false},
        {"a series colour", [](GraphObj& g) { g.SetSeriesColor(0x00FF00, 1); }, false},
        {"markers on the points", [](GraphObj& g) { g.SetAllSeriesMarkers(true); }, false},
        {"the range", [](GraphObj& g) { g.SetRange(2, 20, 25, 80); }, true},
        {"the plot rectangle", [](GraphObj& g) { g.SetPlotRect(60, 30, 380, 320); }, true},
        {"the window's size", [](GraphObj& g) { g.SetClientRect(0, 0, 450, 380); }, true},
        {"new data", [](GraphObj& g) { Fill(g, 1.0); }, true},
        {"lines on a series", [](GraphObj& g) { g.SetSeriesLine(true, 1); }, true},
        {"dots off a series", [](GraphObj& g) { g.SetSeriesPoints(false, 0); }, true},
        {"point thinning",
         [](GraphObj& g) {
             // Thinning is switched on by assigning members, not by calling a setter, and the next
             // draw must still convert.
             g.pointThinning = true;
             g.thinningStep = 6;
         },
         true},
        {"the series from 1 freed", [](GraphObj& g) { g.FreeSeriesFrom(1); }, true},
    };
    const auto setUp = [](GraphObj& g) {
        g.SetPlotRect(50, 40, 400, 300);
        Fill(g);
        g.SetRange(0, 0, 28, 100);
    };
    GraphObj kept;
    setUp(kept);
    // This draw takes the first conversion out of the way; without it the entry "a second frame"
    // would count one.
    Draw(kept);
    std::vector<const Change*> applied;
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        c.apply(kept);
        applied.push_back(&c);
        // The counter keeps growing, so the test looks at the difference. A needed conversion
        // counts as 1 although two series are converted, because the count is per pass and not per
        // series.
        const int before = kept.PixelConversions();
        const Drawn drawn = Draw(kept);
        EXPECT_EQ(kept.PixelConversions() - before, c.converts ? 1 : 0);
        // Still measured from the same starting count, so a converting change must stay at 1 after
        // two draws, not reach 2.
        Draw(kept);
        EXPECT_EQ(kept.PixelConversions() - before, c.converts ? 1 : 0) << "a second frame converts nothing";
        // A chart that was never drawn before, brought to the same state, draws the same.
        GraphObj fresh;
        setUp(fresh);
        // Replays the whole history in the same order, so the fresh chart ends in the state of the
        // kept one without any draw in between.
        for (const Change* a : applied) a->apply(fresh);
        const Drawn expected = Draw(fresh);
        // Two empty drawings would compare as equal and prove nothing.
        ASSERT_FALSE(expected.dots.empty() && expected.lines.empty());
        EXPECT_TRUE(SamePoints(drawn.lines, expected.lines));
        EXPECT_TRUE(SamePoints(drawn.dots, expected.dots));
    }
}

// An array changed in place and handed in again is drawn as it is now.
TEST(ChartPixels, AnArrayChangedInPlaceAndHandedInAgainIsDrawnAnew) {
    GraphObj g;
    g.SetPlotRect(50, 40, 400, 300);
    double* x = Values({1, 2, 3});
    double* y = Values({10, 20, 30});
    g.SetSeriesX(x, 3, 0);
    g.SetSeriesY(y, 3, 0);
    // All three points lie inside the range, which is what lets the test expect three dots.
    g.SetRange(0, 0, 4, 40);
    const Drawn before = Draw(g);
    y[1] = 35;
    // The pointer and the count are the same as before, so comparing those two would show no
    // change; the call itself has to count as new data.
    g.SetSeriesY(y, 3, 0);
    const Drawn after = Draw(g);
    ASSERT_EQ(before.dots.size(), 3u);
    ASSERT_EQ(after.dots.size(), 3u);
    EXPECT_EQ(after.dots[0].from, before.dots[0].from);
    // Pixel y grows downwards, so raising the value from 20 to 35 gives a smaller y.
    EXPECT_LT(after.dots[1].from.y, before.dots[1].from.y);
}

// Draws one chart with an emission line table into a recorder. The tests call Show first and then
// read the chart's reported texts and markers, which belong to the last draw.
class EmissionLabels : public ::testing::Test {
protected:
    void SetUp() override {
        LoadEmissionLineTable(lines_, 68);
        g_.emissionLines = &lines_;
        g_.SetPlotRect(40, 40, 420, 300);
        g_.SetSeriesX(Values({0, 40}), 2, 0);
        g_.SetSeriesY(Values({1, 1}), 2, 0);
    }
    void Show(int firstZ, int lastZ, double from, double to) { Show(lines_, firstZ, lastZ, from, to); }
    // The chart keeps the table's address, so the table must live through the draws that follow.
    // Lines are switched on and never off here, so elements from an earlier call on the same table
    // stay shown.
    void Show(CSpectraDisplayInfo& lines, int firstZ, int lastZ, double from, double to) {
        g_.emissionLines = &lines;
        for (int z = firstZ; z <= lastZ; ++z) lines.ShowElementLines(z, true);
        g_.SetRange(from, 0, to, 10);
        // Drops the operations of earlier draws, so the recorder holds this frame alone.
        dc_.Clear();
        g_.Draw(dc_, &kArea);
    }
    std::vector<GraphObj::PaintedText> Labels() const {
        std::vector<GraphObj::PaintedText> labels;
        for (const auto& t : g_.PaintedTexts())
            if (t.inPlot) labels.push_back(t);
        return labels;
    }
    // The plot's inside: the frame's lines lie on the plot rectangle's edges.
    bool Inside(const Rect& r) const {
        // Left and top are strict while right and bottom may touch the edge, since a rectangle's
        // right and bottom are taken as exclusive. With the plot at 40 and 420 wide, a label may
        // start at 41 and end at 460.
        return r.left > g_.PlotLeft() && r.right <= g_.PlotLeft() + g_.PlotWidth() && r.top > g_.PlotTop() &&
               r.bottom <= g_.PlotTop() + g_.PlotHeight();
    }
    CSpectraDisplayInfo lines_;
    GraphObj g_;
    RecordingDc dc_;
};

TEST_F(EmissionLabels, ALineNearTheRightEdgeHasItsLabelOnItsLeftInsideThePlot) {
    // Pm's K-alpha (38.7 keV) a few pixels inside the plot's right edge.
    Show(61, 61, 30, 38.9);
    const auto labels = Labels();
    ASSERT_FALSE(labels.empty());
    for (const auto& label : labels) {
        EXPECT_TRUE(Inside(label.rect)) << std::string(label.text.begin(), label.text.end());
        EXPECT_LT(label.rect.right, g_.PlotLeft() + g_.PlotWidth());
    }
    const auto& markers = g_.MarkerLines();
    ASSERT_FALSE(markers.empty());
    // The label must end at least 5 pixels before its marker. On a linear axis 38.7 lies about 9
    // pixels from the right edge, too close for a label on that side.
    EXPECT_LE(labels.front().rect.right, markers.front().first.x - 5);
}

TEST_F(EmissionLabels, CrowdedLabelsStayInsideApartAndClearOfEveryMarkerLine) {
    struct Case {
        int firstZ, lastZ;
        double from, to;
        bool roomForSome;  // a line every few pixels leaves no label room anywhere
    };
    const Case cases[] = {
        {24, 30, 5, 10, true}, {14, 70, 1, 12, false}, {40, 62, 15, 40, false}, {20, 30, 3.5, 4.2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.firstZ << ".." << c.lastZ << " in " << c.from << ".." << c.to);
        // A new table for each case, so that elements switched on by the previous case do not add
        // lines.
        CSpectraDisplayInfo lines;
        LoadEmissionLineTable(lines, 68);
        Show(lines, c.firstZ, c.lastZ, c.from, c.to);
        const auto labels = Labels();
        // Checks both ways: a crowded case must paint no label at all, and a case with room must
        // paint at least one.
        EXPECT_EQ(labels.empty(), !c.roomForSome);
        EXPECT_EQ(labels.size(), g_.EmissionLabelRects().size());
        for (std::size_t i = 0; i < labels.size(); ++i) {
            const Rect& r = labels[i].rect;
            EXPECT_TRUE(Inside(r)) << i;
            for (std::size_t j = i + 1; j < labels.size(); ++j) EXPECT_FALSE(r.Intersects(labels[j].rect)) << i << " " << j;
            for (const auto& [from, to] : g_.MarkerLines()) {
                // The marker is vertical, so one x is enough. A marker exactly at r.right does not
                // cross, and one that ends at the label's top or starts at its bottom does not
                // either.
                const bool across = from.x >= r.left && from.x < r.right && from.y < r.bottom && to.y > r.top;
                EXPECT_FALSE(across) << i << " crossed at x " << from.x;
            }
        }
        // Every line keeps its marker, labelled or not.
        std::vector<const CSpectraDisplayInfo::EmissionLine*> shown;
        // The table itself says how many lines fall in the range, so a marker dropped along with
        // its label would show up here.
        lines.GetLinesInRange(shown, static_cast<float>(c.from), static_cast<float>(c.to));
        EXPECT_EQ(g_.MarkerLines().size(), shown.size());
    }
}

// Tick labels and titles are reported where they were drawn, outside the plot; a title left
// empty is not a text.
TEST_F(EmissionLabels, TicksAndTitlesAreReportedWhereTheyWereDrawn) {
    g_.SetXAxisLabel(u"Энергия (кэВ)");
    g_.SetTitle(u"");
    Show(26, 26, 5, 8);
    std::vector<std::u16string> drawn;
    for (const auto& op : dc_.OpsOf(Kind::Text)) drawn.push_back(op.text);
    std::vector<std::u16string> reported;
    for (const auto& t : g_.PaintedTexts()) {
        reported.push_back(t.text);
        // The flag must agree with the geometry for each reported text, whether tick, title or
        // emission label.
        EXPECT_EQ(t.inPlot, Inside(t.rect)) << std::string(t.text.begin(), t.text.end());
    }
    std::vector<std::u16string> nonEmpty;
    for (const auto& t : drawn)
        if (!t.empty()) nonEmpty.push_back(t);
    // Sorting makes the comparison independent of drawing order but keeps duplicates, so a text
    // drawn once and reported twice still fails.
    std::sort(nonEmpty.begin(), nonEmpty.end());
    std::sort(reported.begin(), reported.end());
    EXPECT_EQ(reported, nonEmpty);
    EXPECT_NE(std::find(reported.begin(), reported.end(), u"Энергия (кэВ)"), reported.end());
}

} // namespace
