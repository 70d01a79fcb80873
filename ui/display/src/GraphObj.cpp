// The chart engine: scaling, ticks and drawing through a device context.
#include "display/GraphObj.h"
#include "common/NumberFormat.h"
#include "platform/Text.h"
#include <algorithm>
#include <cmath>

using plat::gui::DeviceContext;
using plat::gui::Font;
using plat::gui::Pen;
using plat::gui::Point;
using plat::gui::Rect;

namespace {

// Keeps the chart's data series, chooses round axis ticks, maps values to pixels and paints
// everything through a device context. Setters store data, ranges and the plot rectangle; Draw
// derives the scale from them and then runs its steps over that shared state. Series are converted
// to pixels once and reused until something they depend on changes. The inside legend is measured
// before the emission labels, which must avoid it, and painted last, because it covers what lies
// beneath. Painting also records the texts and marker lines for later reading.
constexpr plat::gui::COLORREF kDefaultColors[GraphObj::kMaxSeries] = {
    0xFF0000, 0xFFFF00, 0xFF00FF, 0x00FF80, 0x80FF00, 0xFF0080, 0x0080FF, 0xFF8000, 0x8000FF, 0x008040,
    0x804000, 0x800040, 0xFF8040, 0x8040FF, 0x80FF40, 0xFF8080, 0x8080FF, 0x80FF80, 0xB01000, 0x1020B0,
    0x202000, 0x200020, 0x002080, 0x802000, 0x200080, 0x008020, 0x208000, 0x800020, 0x008040, 0x804000,
    0x800040, 0x208040, 0x804020, 0x802040, 0x208080, 0x808020, 0x802080, 0xA00000, 0x00A0A0, 0xA0A000,
    0xA000A0, 0x00A050, 0x50A000, 0xA00050, 0x0050A0, 0xA05000, 0x5000A0, 0x005040, 0x504000, 0x500040};

// Pixel offsets far outside any surface stand in for infinite or undefined values, so that
// nothing undefined reaches an integer conversion.
constexpr double kFarPixels = 1 << 24;
// The least space between two emission labels side by side.
constexpr int kLabelGap = 3;
// How often a label moves a row down to find a free place, and the rows' distance.
constexpr int kLabelMoves = 5;
// With five moves a label's top is tried at 5, 25, 45, 65, 85 and 105 pixels below the top of the
// plot.
constexpr int kLabelRow = 20;

// Cuts toward zero. The limit of 16777216 leaves ample room in an int for the plot offsets that
// callers add.
int TruncPixels(double v) {
    if (std::isnan(v)) return 0;
    return static_cast<int>(std::clamp(v, -kFarPixels, kFarPixels));
}

bool Finite(double v) { return std::isfinite(v); }

} // namespace

std::u16string GraphObj::DefaultFaceName() { return u"Arial"; }

GraphObj::GraphObj(const std::u16string& faceName, int charset) {
    for (int i = 0; i < kMaxSeries; ++i) series_[i].color = kDefaultColors[i];
    tickFont_ = Font{faceName, -10, plat::gui::FW_NORMAL, false, false, false, charset};
    titleFont_ = Font{faceName, -14, plat::gui::FW_NORMAL, false, false, false, charset};
    axisTitleFont_ = Font{faceName, -11, plat::gui::FW_NORMAL, false, false, false, charset};
}

// The series own their arrays, so they are released here.
GraphObj::~GraphObj() { FreeSeriesFrom(0); }

bool GraphObj::SetSeriesX(double* values, int count, int index) { return Adopt(values, count, index, true); }

bool GraphObj::SetSeriesY(double* values, int count, int index) { return Adopt(values, count, index, false); }

// Takes over an array made with new[]. It is deleted at once if the index is invalid, so after the
// call the caller must not free it in either case.
bool GraphObj::Adopt(double* values, int count, int index, bool isX) {
    if (!ValidIndex(index)) {
        delete[] values;
        return false;
    }
    Series& s = series_[index];
    double*& slot = isX ? s.x : s.y;
    double* other = isX ? s.y : s.x;
    // Setting the same pointer again must not free it either, as it stays in use.
    if (slot != values && slot != other) delete[] slot;  // an array shared by both axes is freed once
    slot = values;
    // One count serves both axes and the last call sets it, so the x and y arrays must both hold
    // at least that many values. A null array sets it to zero.
    s.count = values ? std::max(0, count) : 0;
    dataSet_ = true;
    // Part of the view that DrawSeries compares, so the pixels are converted again. Values changed
    // in place inside an array do not raise it.
    ++dataVersion_;
    return true;
}

const double* GraphObj::GetSeriesXData(int index) const { return ValidIndex(index) ? series_[index].x : nullptr; }

const double* GraphObj::GetSeriesYData(int index) const { return ValidIndex(index) ? series_[index].y : nullptr; }

int GraphObj::GetSeriesCount(int index) const { return ValidIndex(index) ? series_[index].count : 0; }

void GraphObj::SetSeriesLabel(const std::u16string& label, int index) {
    if (ValidIndex(index)) series_[index].label = label;
}

const std::u16string& GraphObj::GetSeriesLabel(int index) const {
    // Static, so that the returned reference stays valid for an index out of range.
    static const std::u16string empty;
    return ValidIndex(index) ? series_[index].label : empty;
}

void GraphObj::SetSeriesColor(COLORREF color, int index) {
    if (ValidIndex(index)) series_[index].color = color;
}

GraphObj::COLORREF GraphObj::GetSeriesColor(int index) const { return ValidIndex(index) ? series_[index].color : 0; }

// Lines and points decide what ConvertSeries stores, so changing them must raise the data version.
void GraphObj::SetSeriesLine(bool on, int index) {
    if (ValidIndex(index)) series_[index].line = on;
    ++dataVersion_;
}

void GraphObj::SetAllSeriesLines(bool on) {
    for (Series& s : series_) s.line = on;
    ++dataVersion_;
}

void GraphObj::SetSeriesPoints(bool on, int index) {
    if (ValidIndex(index)) series_[index].points = on;
    ++dataVersion_;
}

// Markers are read while drawing and not during conversion, so the stored pixels stay valid and no
// new version is needed.
void GraphObj::SetSeriesMarkers(bool on, int index) {
    if (ValidIndex(index)) series_[index].markers = on;
}

void GraphObj::SetAllSeriesMarkers(bool on) {
    for (Series& s : series_) s.markers = on;
}

void GraphObj::FreeSeriesFrom(int first) {
    for (int i = std::max(0, first); i < kMaxSeries; ++i) {
        Series& s = series_[i];
        // When both axes share one array, it is freed once, through x.
        if (s.y != s.x) delete[] s.y;
        delete[] s.x;
        s.x = nullptr;
        s.y = nullptr;
        s.count = 0;
        s.label.clear();
    }
    ++dataVersion_;
}

// Depends on the plot rectangle and so runs after each change of it. A width of 600 gives a label
// gap of 600 / 75 + 1 = 9 pixels.
void GraphObj::LayoutLabels() {
    xTitleAnchor_ = Point{left_ + width_ / 2 - 10, top_ + height_ + 5};
    yTitleAnchor_ = Point{left_ - 30, top_ + yTitleOffset_};
    titleAnchor_ = Point{left_ + width_ / 2 - 10, top_ - 20};
    tickLength_ = 5;
    labelGap_ = width_ / 75 + 1;
}

void GraphObj::SetPlotRect(int left, int top, int width, int height) {
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    LayoutLabels();
    layoutSet_ = true;
}

// Only the size of the rectangle counts, taken as at least 200 by 100. With a width of 600, an x
// margin ratio of 0.1 and a legend width of 100, the plot starts at 60 and is 600 - 120 - 100 =
// 380 wide.
void GraphObj::SetClientRect(int left, int top, int right, int bottom) {
    const int w = std::max(200, right - left);
    const int h = std::max(100, bottom - top);
    left_ = TruncPixels(w * xMarginRatio_);
    top_ = TruncPixels(h * yMarginRatio_);
    height_ = h - 2 * top_;
    width_ = w - 2 * left_ - legendWidth_;
    LayoutLabels();
    layoutSet_ = true;
}

double GraphObj::RoundToStep(double value, double step) {
    if (step == 0.0 || value == 0.0) return 0.0;
    const double sign = value < 0 ? -1.0 : 1.0;
    // Rounds toward zero: with a step of 5, 7 gives 5 and -7 gives -5. The small factor keeps
    // exact multiples in place, since 0.3 / 0.1 comes out just under 3 and would be cut to 2.
    return sign * step * std::trunc(std::fabs(value) * 1.0000001 / step);
}

// Tries tick counts from the wanted one downwards and keeps the step whose ticks cover most of the
// span. For 0 to 10 and a count of 10, ten ticks give a step of 1 and cover 0.9; six give a step
// of 2 and cover all of it, so 2 wins.
GraphObj::TickLayout GraphObj::ComputeTicks(double lo, double hi, int count) {
    static constexpr double kMultipliers[] = {100, 50, 25, 20, 10, 5};
    const int n = count > 0 ? count : 10;
    double span = std::fabs(lo - hi);
    double bestRatio = 0.0;
    double bestStep = 0.0;
    int bestCount = 0;
    int trials = 0;
    bool guardHit = false;
    if (Finite(span)) {
        for (int c = n;; --c) {
            const double e = std::floor(std::log10(span / (c - 1)));
            double s = 0.0;
            for (std::size_t m = 0; m < std::size(kMultipliers); ++m) {
                // Trials are counted over both loops. Reaching 500 gives up the search and leads
                // to the fallback below.
                if (m > 0 && ++trials >= 500) {
                    guardHit = true;
                    break;
                }
                // For an ideal spacing of order 10^e this tries 10, 5, 2.5, 2, 1 and 0.5 times
                // that power, largest first.
                s = kMultipliers[m] * std::pow(10.0, e - 1);
                const double r = RoundToStep(lo, s);
                // Takes the first step with which c - 1 intervals, counted from the first tick,
                // still end at or before hi.
                if (s <= (hi - r) / (c - 1)) break;
            }
            if (guardHit) break;
            // Keeps the ratio below from dividing by zero when both ends are equal.
            if (span == 0.0) span = 1.0;
            const double ratio = (c - 1) * s / span;
            // A smaller count must cover over 0.05 more of the span than the best so far, so near
            // ties keep the larger number of ticks.
            if (ratio <= 1.0 && ratio > bestRatio + 0.05) {
                bestRatio = ratio;
                bestStep = s;
                bestCount = c;
            }
            if (c <= 3 || bestRatio >= 0.95) break;
            if (++trials >= 500) {
                guardHit = true;
                break;
            }
        }
    }
    TickLayout t;
    // A step above a twentieth of the span keeps the ticks within the 20 that DrawYTicks draws at
    // most.
    if (bestStep != 0.0 && Finite(bestStep) && span / bestStep > 0 && !guardHit && bestStep > span / 20) {
        t.first = RoundToStep(lo, bestStep);
        t.step = bestStep;
        t.ok = bestCount - 1 > 0 && bestCount - 1 <= 30;
    } else {
        // The fallback puts ticks at the low end, the middle and the high end, marked as not ok.
        // SetRange rejects such a layout, while AutoScale uses it as it is.
        t.first = lo;
        t.step = std::fabs(lo - hi) / 2;
        t.ok = false;
    }
    return t;
}

// All or nothing: if either axis gets no good ticks, both ranges and both tick layouts return to
// their old values. The ranges count as set in either case.
void GraphObj::SetRange(double xmin, double ymin, double xmax, double ymax) {
    const double oldX[2] = {xmin_, xmax_};
    const double oldY[2] = {ymin_, ymax_};
    const TickLayout oldXTicks = xTicks_;
    const TickLayout oldYTicks = yTicks_;
    xmin_ = xmin;
    xmax_ = xmax;
    ymin_ = ymin;
    ymax_ = ymax;
    xTicks_ = ComputeTicks(xmin_, xmax_, xTickCount_);
    bool ok = xTicks_.ok;
    if (ok) {
        yTicks_ = ComputeTicks(ymin_, ymax_, yTickCount_);
        ok = yTicks_.ok;
    }
    if (!ok) {
        xmin_ = oldX[0];
        xmax_ = oldX[1];
        ymin_ = oldY[0];
        ymax_ = oldY[1];
        xTicks_ = oldXTicks;
        yTicks_ = oldYTicks;
    }
    rangesSet_ = true;
}

void GraphObj::AutoScale() {
    bool first = true;
    for (const Series& s : series_) {
        if (!s.x) continue;
        const double* y = s.y;
        for (int k = 0; k < s.count; ++k) {
            const double px = s.x[k];
            const double py = y ? y[k] : 0.0;
            // One NaN or infinite coordinate would spoil the whole range, so such points are
            // passed over. A series without y values counts as lying at 0.
            if (!Finite(px) || !Finite(py)) continue;
            if (first) {
                first = false;
                // Starting from 0 keeps zero inside both ranges whatever the data; otherwise the
                // first usable point starts them.
                if (zeroBased_) {
                    xmin_ = xmax_ = ymin_ = ymax_ = 0.0;
                } else {
                    xmin_ = xmax_ = px;
                    ymin_ = ymax_ = py;
                }
            }
            xmin_ = std::min(xmin_, px);
            xmax_ = std::max(xmax_, px);
            ymin_ = std::min(ymin_, py);
            ymax_ = std::max(ymax_, py);
        }
    }
    // Leaves headroom over the highest point: a maximum of 200 becomes 220.
    ymax_ = ymax_ + ymax_ * 0.1;
    xSpan_ = std::fabs(xmax_ - xmin_);
    ySpan_ = std::fabs(ymax_ - ymin_);
    xTicks_ = ComputeTicks(xmin_, xmax_, xTickCount_);
    yTicks_ = ComputeTicks(ymin_, ymax_, yTickCount_);
    rangesSet_ = true;
}

// Works out how much value one pixel stands for; ValueToPixel and PixelToValue rely on these
// factors, so it must run after a change of range or size.
void GraphObj::UpdateScale() {
    if (!layoutSet_) {
        scaleSet_ = false;
        return;
    }
    xSpan_ = std::fabs(xmax_ - xmin_);
    ySpan_ = std::fabs(ymax_ - ymin_);
    // Equal ends are widened in the stored range itself: 5 to 5 becomes 4 to 6.
    if (xSpan_ == 0.0) {
        xmin_ -= 1;
        xmax_ += 1;
        xSpan_ = 2;
    }
    if (ySpan_ == 0.0) {
        ymin_ -= 1;
        ymax_ += 1;
        ySpan_ = 2;
    }
    // A plot rectangle of no size still gets finite factors.
    xPerPixel_ = xSpan_ / std::max(1, width_);
    yPerPixel_ = ySpan_ / std::max(1, height_);
    scaleSet_ = true;
}

bool GraphObj::ValueToPixel(double x, double y, int* px, int* py) const {
    if (px) *px = TruncPixels((x - xmin_) / xPerPixel_) + left_;
    // Pixel rows count downwards, so y is taken from the bottom edge. With a height of 200, a top
    // of 20 and 0.5 per pixel, a value 10 above ymin_ lands at 220 - 20 = 200.
    if (py) *py = top_ + height_ - TruncPixels((y - ymin_) / yPerPixel_);
    return true;
}

bool GraphObj::PixelToValue(double* x, double* y, int px, int py) const {
    if (x) *x = (px - left_) * xPerPixel_ + xmin_;
    if (y) *y = (top_ + height_ - py) * yPerPixel_ + ymin_;
    return true;
}

// Series 0 must have at least one point: without it Draw stops after the background and frame,
// even if other series have data.
bool GraphObj::IsReady() const {
    return dataSet_ && rangesSet_ && scaleSet_ && layoutSet_ && series_[0].count >= 1;
}

// x is both the value sought and, on success, the value found. On failure the result is -1, x is
// unchanged and y is 0.
int GraphObj::FindNearestPoint(double* x, double* y, int series) const {
    if (y) *y = 0.0;
    if (!x || !IsReady() || !ValidIndex(series)) return -1;
    const Series& s = series_[series];
    if (!s.x || s.count <= 0) return -1;
    const int index = FindNearestIndex(s.x, *x, 0, s.count - 1);
    // The index must also fit series 0, so a point beyond that series' length is not reported for
    // a longer one.
    if (index < 0 || index >= series_[0].count || index >= s.count) return -1;
    *x = s.x[index];
    if (y) *y = s.y ? s.y[index] : 0.0;
    return index;
}

// Only the small colour boxes respond, not the labels beside them. The boxes come from the last
// DrawLegend, so nothing is hit before a first painting.
int GraphObj::HitTestLegend(int px, int py) const {
    for (const LegendEntry& e : legend_)
        if (e.box.Contains(px, py)) return e.series;
    return -1;
}

int GraphObj::SeriesWithXCount() const {
    return static_cast<int>(std::count_if(std::begin(series_), std::end(series_), [](const Series& s) { return s.x != nullptr; }));
}

void GraphObj::Draw(DeviceContext& dc, const Rect* area) {
    // The two lists describe one painting; without this they would grow with each call.
    painted_.clear();
    markerLines_.clear();
    dc.FillSolidRect(area ? *area : dc.GetClipBox(), background_);
    UpdateScale();
    dc.MoveTo(left_, top_);
    dc.LineTo(left_ + width_, top_);
    dc.LineTo(left_ + width_, top_ + height_);
    dc.LineTo(left_, top_ + height_);
    dc.LineTo(left_, top_);
    // Without data, ranges and layout the scale means nothing, so only background and frame are
    // painted.
    if (!IsReady()) return;
    MeasureInsideLegend(dc);
    DrawSeries(dc);
    DrawEmissionLines(dc);
    DrawXTicks(dc);
    DrawXAxisTitle(dc);
    DrawYTicks(dc);
    DrawYAxisTitle(dc);
    DrawTitle(dc);
    if (legendOn_) DrawLegend(dc);
}

// Lists whatever the converted pixels depend on. A new setting that alters them must be added here
// or raise the data version, or DrawSeries would go on using old pixels.
GraphObj::PixelView GraphObj::CurrentView() const {
    return PixelView{left_, top_,  width_,     height_,     xmin_,         xmax_,        ymin_,
                     ymax_, xPerPixel_, yPerPixel_, pointThinning, thinningStep, dataVersion_};
}

// Converts the unbroken run of series from index 0 that have x values, and DrawSeries draws just
// those.
void GraphObj::ConvertSeries() {
    std::size_t drawn = 0;
    while (drawn < std::size(series_) && series_[drawn].x) ++drawn;
    pixels_.resize(drawn);
    for (std::size_t i = 0; i < drawn; ++i) ConvertSeries(series_[i], pixels_[i]);
    ++conversions_;
}

// The points of all line runs go into one list, and runEnds holds where each run stops: runs of 3
// and 4 points give ends 3 and 7. Dots are kept apart, for points and markers.
void GraphObj::ConvertSeries(const Series& s, SeriesPixels& out) const {
    out.runs.clear();
    out.runEnds.clear();
    out.dots.clear();
    if (!s.y) return;
    const Rect plot = PlotRect();
    Rect lineArea = plot;
    // A point at xmax_ lands on left_ + width_, one pixel beyond the plot's own width, and should
    // still take its line.
    lineArea.right += 1;
    const double* xs = s.x;
    const double* ys = s.y;
    auto pixelOf = [&](int k, Point& p) {
        // A point outside the x range is dropped, but one outside the y range is moved to the
        // edge, so its line runs along the frame.
        if (!Finite(xs[k]) || !Finite(ys[k]) || xs[k] < xmin_ || xs[k] > xmax_) return false;
        ValueToPixel(xs[k], std::clamp(ys[k], ymin_, ymax_), &p.x, &p.y);
        return true;
    };
    int visible = 0;
    if (pointThinning) {
        Point p;
        for (int k = 0; k < s.count; ++k)
            if (pixelOf(k, p) && (plot.Contains(p.x, p.y + 1) || plot.Contains(p.x, p.y - 1))) ++visible;
    }
    // Thins only if more than ten steps' worth of points show: with a step of 5, 55 visible points
    // are thinned (55 / 5 = 11) and 54 are not.
    const bool thin = pointThinning && thinningStep > 0 && visible / thinningStep > 10;

    // A run of fewer than two points draws nothing and is dropped.
    std::size_t runStart = 0;
    auto endRun = [&out, &runStart] {
        if (out.runs.size() - runStart >= 2)
            out.runEnds.push_back(static_cast<int>(out.runs.size()));
        else
            out.runs.resize(runStart);
        runStart = out.runs.size();
    };
    bool started = false;
    Point prev;
    // Thinning visits indexes 0, 5, 10 and so on for a step of 5.
    for (int k = 0; k < s.count; k = thin ? (k / thinningStep + 1) * thinningStep : k + 1) {
        Point p;
        if (!pixelOf(k, p)) {
            // Back to 0,0, which is outside any plot that has a margin, so the next point starts a
            // new run and no line bridges the gap.
            prev = Point{};
            continue;
        }
        if (s.line) {
            // Points on the top or bottom edge, where clamped values land, would fail an exact
            // test, so the row above or below may count instead.
            const bool here = lineArea.Contains(p.x, p.y + 1) || lineArea.Contains(p.x, p.y - 1);
            const bool before = lineArea.Contains(prev.x, prev.y - 1) || lineArea.Contains(prev.x, prev.y + 1);
            if (started && here && before) {
                if (out.runs.size() == runStart) out.runs.push_back(prev);
                out.runs.push_back(p);
            } else {
                // A point outside the plot, or one after a gap, closes the current run and becomes
                // the first point of the next.
                endRun();
                out.runs.push_back(p);
                started = true;
            }
        }
        if (s.points) out.dots.push_back(p);
        prev = p;
    }
    // The last run has no later point to close it; without this call it would have no end and not
    // be drawn.
    endRun();
}

void GraphObj::DrawSeries(DeviceContext& dc) {
    const Rect savedClip = dc.GetClipBox();
    const Rect plot = PlotRect();
    dc.SelectClipRect(&plot);
    const Pen savedPen = dc.CurrentPen();
    // A step of zero cannot divide the count in ConvertSeries. This comes before the comparison
    // because the switch is part of the view.
    if (pointThinning && thinningStep == 0) pointThinning = false;
    if (const PixelView view = CurrentView(); !(view == pixelView_)) {
        ConvertSeries();
        pixelView_ = view;
    }
    for (std::size_t i = 0; i < pixels_.size(); ++i) {
        const Series& s = series_[i];
        if (!s.y) continue;
        const SeriesPixels& pixels = pixels_[i];
        dc.SelectPen(Pen{plat::gui::PS_SOLID, penWidth_, s.color});
        // Each run begins where the one before it ended.
        int start = 0;
        for (const int end : pixels.runEnds) {
            dc.Polyline(pixels.runs.data() + start, end - start);
            start = end;
        }
        // Markers use the dots, so they show only for a series that has its points switched on.
        if (s.markers)
            for (const Point& p : pixels.dots) DrawMarkerShape(dc, p.x, p.y, markerShape_);
        if (!pixels.dots.empty()) dc.Dots(pixels.dots.data(), static_cast<int>(pixels.dots.size()));
    }
    // Titles and tick labels lie outside the plot and would be cut off if its clip stayed.
    dc.SelectClipRect(&savedClip);
    dc.SelectPen(savedPen);
}

void GraphObj::DrawMarkerShape(DeviceContext& dc, int px, int py, int shape) const {
    // With the tick length of 5 the division gives 1, so the minimum of 2 applies.
    const int h = std::max(2, tickLength_ / 4);
    // Shapes repeat every six: 0 and 2 are upright crosses, 1 is a diamond, the rest are diagonal
    // crosses.
    switch (shape % 6) {
    case 0:
    case 2:
        dc.MoveTo(px - h, py);
        dc.LineTo(px + h, py);
        dc.MoveTo(px, py - h);
        dc.LineTo(px, py + h);
        break;
    case 1:
        DrawDiamond(dc, px, py, 2 * h);
        break;
    default:
        dc.MoveTo(px - h, py - h);
        dc.LineTo(px + h, py + h);
        dc.MoveTo(px - h, py + h);
        dc.LineTo(px + h, py - h);
        break;
    }
}

void GraphObj::DrawPointMarker(DeviceContext& dc, int px, int py, int shape, COLORREF color) const {
    const Pen old = dc.SelectPen(Pen{plat::gui::PS_SOLID, penWidth_, color});
    DrawMarkerShape(dc, px, py, shape);
    dc.SelectPen(old);
}

void GraphObj::DrawErrorBar(DeviceContext& dc, int px, int py, int halfHeight, COLORREF color) const {
    const Pen old = dc.SelectPen(Pen{plat::gui::PS_SOLID, penWidth_, color});
    dc.MoveTo(px, py - halfHeight);
    dc.LineTo(px, py + halfHeight);
    dc.MoveTo(px - 3, py - halfHeight);
    // A line stops short of its end pixel, so ending at px + 4 makes the cap reach three pixels to
    // each side.
    dc.LineTo(px + 4, py - halfHeight);
    dc.MoveTo(px - 3, py + halfHeight);
    dc.LineTo(px + 4, py + halfHeight);
    dc.SelectPen(old);
}

void GraphObj::DrawDiamond(DeviceContext& dc, int px, int py, int size) {
    // The size is the full width, and an odd one loses a pixel: 5 gives arms of 2.
    const int h = size / 2;
    dc.MoveTo(px - h, py);
    dc.LineTo(px, py - h);
    dc.LineTo(px + h, py);
    dc.LineTo(px, py + h);
    dc.LineTo(px - h, py);
}

// Records the rectangle as it was passed, since DrawText works on a copy. The inPlot flag tells
// readers whether the text has to stay within the plot or only within the wider room.
void GraphObj::PaintText(DeviceContext& dc, const std::u16string& text, const Rect& rect, unsigned format, bool inPlot) {
    Rect at = rect;
    dc.DrawText(text, &at, format);
    if (!text.empty()) painted_.push_back(PaintedText{text, rect, inPlot});
}

std::u16string GraphObj::EmissionLabel(const CSpectraDisplayInfo::EmissionLine& line) const {
    static const char16_t* const kSuffix[] = {u"Ka", u"Kb", u"La", u"Lb"};
    std::u16string label = line.label + u" ";
    // Line column 0 makes "Fe" into "Fe Ka"; a column outside 0 to 3 adds no suffix.
    if (line.lineColumn >= 0 && line.lineColumn < 4) label += kSuffix[line.lineColumn];
    return label;
}

void GraphObj::DrawEmissionLines(DeviceContext& dc) {
    emissionLabels_.clear();
    if (!emissionLines) return;
    std::vector<const CSpectraDisplayInfo::EmissionLine*> lines;
    emissionLines->GetLinesInRange(lines, static_cast<float>(xmin_), static_cast<float>(xmax_));
    // Every line before any label, so that each label keeps clear of all of them.
    for (const auto* line : lines) {
        int px = 0;
        ValueToPixel(line->energy, ymin_, &px, nullptr);
        // Lines of column 1 start halfway down, which leaves the upper half of the plot free for
        // labels there.
        const Point from{px, line->lineColumn == 1 ? top_ + height_ / 2 : top_};
        dc.MoveTo(from.x, from.y);
        dc.LineTo(px, top_ + height_);
        markerLines_.push_back({from, Point{px, top_ + height_}});
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::u16string label = EmissionLabel(*lines[i]);
        // Index i fits both lists because Draw empties markerLines_ beforehand and the loop above
        // adds one entry per line.
        const Rect at = PlaceEmissionLabel(dc, label, markerLines_[i].first.x);
        // Labels drawn over each other read as one; a label with no free place keeps only its line.
        if (at.IsEmpty()) continue;
        PaintText(dc, label, at, plat::gui::DT_RIGHT, true);
        // Kept so that later labels avoid this one; lines that come first have first choice of a
        // place.
        emissionLabels_.push_back(at);
    }
}

// Tries the right side of the line and then the left in each row, from the top down. If all twelve
// places are taken, the empty rectangle tells the caller to leave the label out.
Rect GraphObj::PlaceEmissionLabel(DeviceContext& dc, const std::u16string& label, int px) const {
    Rect size{0, 0, 0, 0};
    dc.DrawText(label, &size, plat::gui::DT_CALCRECT | plat::gui::DT_RIGHT);
    // Labels closer than a few pixels read as one ("Y LaFe Kb"): they count as overlapping. The
    // legend inside the plot is drawn later, over them: they keep off its rows too.
    const Rect legend = InsideLegendArea();
    const auto free = [&](const Rect& at) {
        if (at.left <= left_ || at.right >= left_ + width_ || at.top <= top_ || at.bottom >= top_ + height_) return false;
        const Rect spaced{at.left - kLabelGap, at.top, at.right + kLabelGap, at.bottom};
        if (legend.Intersects(spaced)) return false;
        if (std::any_of(emissionLabels_.begin(), emissionLabels_.end(), [&spaced](const Rect& placed) { return placed.Intersects(spaced); }))
            return false;
        return std::none_of(markerLines_.begin(), markerLines_.end(), [&at](const std::pair<Point, Point>& line) {
            // Marker lines run down to the plot's bottom, so a line is in the way if its x falls
            // within the label and it starts above the label's lower edge.
            return line.first.x >= at.left - 1 && line.first.x <= at.right && line.first.y < at.bottom;
        });
    };
    for (int move = 0; move <= kLabelMoves; ++move) {
        const int top = top_ + 5 + kLabelRow * move;
        for (const Rect& at : {Rect::FromSize(px + 5, top, size.Width(), size.Height()),
                               Rect::FromSize(px - 5 - size.Width(), top, size.Width(), size.Height())})
            if (free(at)) return at;
    }
    return Rect{};
}

namespace {
// The fewest decimals that show every multiple of the step as it is (0.25 needs two), up to max.
int StepDecimals(double step, int max) {
    double scaled = std::fabs(step);
    // Repeated multiplying by ten leaves small rounding errors, so nearly whole is enough. A step
    // of 0.125 passes 1.25 and 12.5 and stops at 125 with three decimals.
    for (int decimals = 0; decimals < max; ++decimals, scaled *= 10)
        if (std::fabs(scaled - std::round(scaled)) < 0.001) return decimals;
    return max;
}

const char16_t* DecimalsFormat(int decimals) {
    static const char16_t* const kFormats[] = {u"%4.0f", u"%4.1f", u"%4.2f", u"%5.3f", u"%6.4f", u"%7.5f", u"%8.6f"};
    return kFormats[std::clamp(decimals, 0, 6)];
}
} // namespace

// A tick rounded to fewer decimals than its step needs reads wrong ("0.2" for 0.25): the y labels
// take what the step needs, as the x labels do.
const char16_t* GraphObj::YTickFormat(double step) { return DecimalsFormat(StepDecimals(step, 6)); }

// Unlike the y labels, which may have six decimals, these stop at three.
const char16_t* GraphObj::XTickFormat(double step) { return DecimalsFormat(StepDecimals(step, 3)); }

std::u16string GraphObj::TickText(const char16_t* format, double value) {
    // A tick reached by adding steps lands a rounding error off zero, and a tick finer than the
    // format rounds to zero: either would read "-0.0".
    std::u16string text = plat::Format(format, value);
    // If only zeros and dots follow the minus sign, as in "-0.00", the text is made anew from 0;
    // "-0.5" stays.
    const std::size_t minus = text.find(u'-');
    if (minus != std::u16string::npos && text.find_first_not_of(u"0.", minus + 1) == std::u16string::npos)
        text = plat::Format(format, 0.0);
    return text;
}

void GraphObj::DrawYTicks(DeviceContext& dc) {
    const Pen oldPen = dc.SelectPen(Pen{plat::gui::PS_SOLID, penWidth_, 0});
    const Font oldFont = dc.SelectFont(tickFont_);
    const char16_t* format = YTickFormat(yTicks_.step);
    double value = yTicks_.first;
    // The count ends the loop even when adding the step no longer changes the value.
    for (int i = 0; i < 20 && value <= ymax_ && Finite(value); ++i, value += yTicks_.step) {
        int py = 0;
        ValueToPixel(xmin_, value, nullptr, &py);
        // Ticks within five pixels of the frame's top or bottom are left out together with their
        // labels.
        if (py <= top_ + 5 || py >= top_ + height_ - 5) continue;
        dc.MoveTo(left_, py);
        dc.LineTo(left_ + tickLength_, py);
        if (!yTickLabels_) continue;
        const std::u16string text = TickText(format, value);
        Rect r{left_, py, left_, py};
        dc.DrawText(text, &r, plat::gui::DT_CALCRECT);
        // Moves the label so that it ends at the axis and is centred on its tick: one of 24 by 12
        // at row 100 covers rows 94 to 106.
        r.Offset(-r.Width(), -r.Height() / 2);
        PaintText(dc, text, r, plat::gui::DT_RIGHT);
    }
    dc.SelectPen(oldPen);
    dc.SelectFont(oldFont);
    dc.SetTextColor(0);
}

void GraphObj::DrawXTicks(DeviceContext& dc) {
    const Pen oldPen = dc.SelectPen(Pen{plat::gui::PS_SOLID, penWidth_, 0});
    const Font oldFont = dc.SelectFont(tickFont_);
    const char16_t* format = XTickFormat(xTicks_.step);
    double value = xTicks_.first;
    // A tick exactly at the right end is left out, while the y axis includes its upper end.
    for (int i = 0; i < 19 && value < xmax_ && Finite(value); ++i, value += xTicks_.step) {
        int px = 0;
        ValueToPixel(value, ymin_, &px, nullptr);
        // The first tick is rounded toward zero and can lie before the range: a range from 7 with
        // a step of 5 starts at 5, which is skipped here.
        if (px < left_ || px > left_ + width_) continue;
        dc.MoveTo(px, top_ + height_);
        dc.LineTo(px, top_ + height_ - tickLength_);
        if (!xTickLabels_) continue;
        const std::u16string text = TickText(format, value);
        Rect r{px, top_ + height_ + labelGap_, px, top_ + height_ + labelGap_};
        dc.DrawText(text, &r, plat::gui::DT_CALCRECT);
        r.Offset(-r.Width() / 2, 0);
        // The last label keeps to the plot's right edge rather than running past it.
        if (r.right > left_ + width_) r.Offset(left_ + width_ - r.right, 0);
        PaintText(dc, text, r, plat::gui::DT_CENTER);
    }
    dc.SelectPen(oldPen);
    dc.SelectFont(oldFont);
}

void GraphObj::DrawTitle(DeviceContext& dc) {
    const Font old = dc.SelectFont(titleFont_);
    dc.SetBkColor(background_);
    Rect r{titleAnchor_.x, titleAnchor_.y, titleAnchor_.x, titleAnchor_.y};
    dc.DrawText(title_, &r, plat::gui::DT_CALCRECT);
    int x = left_ + width_ / 2 - r.Width() / 2;
    r = Rect::FromSize(x, top_ - 20, r.Width(), r.Height());
    // The y-axis title stands on the same line at the left: a title too long to be centred
    // clear of it starts just after it.
    const Rect yTitle = YAxisTitleRect(dc);
    if (!yAxisTitle_.empty() && r.Intersects(yTitle)) r.Offset(yTitle.right + 10 - r.left, 0);
    PaintText(dc, title_, r, plat::gui::DT_LEFT);
    dc.SelectFont(old);
}

// Shared by DrawTitle and DrawYAxisTitle so that both work with the same place. It puts the
// caller's font back, which DrawTitle needs because it asks while its own font is selected.
Rect GraphObj::YAxisTitleRect(DeviceContext& dc) const {
    const Font old = dc.SelectFont(axisTitleFont_);
    Rect r{left_ - 30, top_ + yTitleOffset_ - 10, left_ - 30, top_ + yTitleOffset_ - 10};
    dc.DrawText(yAxisTitle_, &r, plat::gui::DT_CALCRECT);
    dc.SelectFont(old);
    return r;
}

void GraphObj::DrawXAxisTitle(DeviceContext& dc) {
    const Font old = dc.SelectFont(axisTitleFont_);
    dc.SetBkColor(background_);
    Rect r{xTitleAnchor_.x, xTitleAnchor_.y, xTitleAnchor_.x, xTitleAnchor_.y};
    dc.DrawText(xAxisTitle_, &r, plat::gui::DT_CALCRECT);
    const int x = left_ + width_ / 2 - r.Width() / 2;
    // The least distance below the axis: a tick length of 5 and a gap of 9 give 5 + 5 + 3 + 5 = 18
    // pixels.
    int y = top_ + height_ + 5 + tickLength_ + labelGap_ / 3 + 5;
    if (xTickLabels_) {
        // Below the tick labels, which stand labelGap_ under the axis, as far as the drawing area
        // lets it: the title neither covers them nor is cut off at the bottom.
        const Font previous = dc.SelectFont(tickFont_);
        Rect label{0, 0, 0, 0};
        // One digit is enough here, since only the height of the tick font matters.
        dc.DrawText(u"0", &label, plat::gui::DT_CALCRECT);
        dc.SelectFont(previous);
        const int belowLabels = top_ + height_ + labelGap_ + label.Height() + 1;
        // The title moves below the labels but not past the bottom of the drawing area, and never
        // above the least distance.
        y = std::max(y, std::min(belowLabels, dc.GetClipBox().bottom - r.Height()));
    }
    r = Rect::FromSize(x, y, r.Width(), r.Height());
    PaintText(dc, xAxisTitle_, r, plat::gui::DT_LEFT);
    dc.SelectFont(old);
}

void GraphObj::DrawYAxisTitle(DeviceContext& dc) {
    Rect r = YAxisTitleRect(dc);
    const Font old = dc.SelectFont(axisTitleFont_);
    dc.SetBkColor(background_);
    PaintText(dc, yAxisTitle_, r, plat::gui::DT_LEFT);
    dc.SelectFont(old);
}

Rect GraphObj::InsideLegendArea() const {
    if (!legendOn_ || legendOutside_ || SeriesWithXCount() <= 1) return Rect{};
    // Must agree with the stopping rule in DrawLegend, or the filled area and the rows would
    // differ. A height of 100 gives 75 / 15 + 1 = 6 rows, and DrawLegend also breaks off after its
    // sixth.
    const int rows = std::min(SeriesWithXCount(), std::max(1, (height_ - 25) / 15 + 1));
    return Rect{left_ + width_ - insideLegendWidth_, top_ + 8, left_ + width_, top_ + 10 + 15 * rows};
}

// A legend inside the plot is 130 wide; longer labels move it left so that their ends stay
// inside the plot's right edge, but never past its left edge.
void GraphObj::MeasureInsideLegend(DeviceContext& dc) {
    insideLegendWidth_ = 130;
    if (!legendOn_ || legendOutside_) return;
    const Font old = dc.SelectFont(axisTitleFont_);
    for (const Series& s : series_) {
        if (!s.x || s.label.empty()) continue;
        Rect text{0, 0, 0, 0};
        dc.DrawText(s.label, &text, plat::gui::DT_CALCRECT);
        // The text starts 14 pixels in, after the colour box, and 4 stay free at the end: a label
        // 150 wide needs 168.
        insideLegendWidth_ = std::max(insideLegendWidth_, 14 + text.Width() + 4);
    }
    dc.SelectFont(old);
    insideLegendWidth_ = std::min(insideLegendWidth_, std::max(130, width_));
}

void GraphObj::DrawLegend(DeviceContext& dc) {
    legend_.clear();
    // A single series needs no legend, and with the list already emptied it has nothing to hit
    // either.
    if (SeriesWithXCount() <= 1) return;
    const int x = legendOutside_ ? left_ + width_ + 15 : left_ + width_ - insideLegendWidth_;
    int y = top_ + 10;
    const Font old = dc.SelectFont(axisTitleFont_);
    // Inside the plot the legend hides what runs beneath it, so no line crosses its texts.
    if (!legendOutside_) dc.FillSolidRect(InsideLegendArea(), background_);
    for (int m = 0; m < kMaxSeries; ++m) {
        const Series& s = series_[m];
        if (!s.x) continue;  // each series is labelled by its own index, gaps or not
        const Rect box = Rect::FromSize(x, y, 10, 10);
        dc.FillSolidRect(box, s.color);
        dc.SetBkColor(background_);
        Rect text{x + 14, y - 2, x + 14, y - 2};
        dc.DrawText(s.label, &text, plat::gui::DT_CALCRECT);
        PaintText(dc, s.label, text, plat::gui::DT_LEFT, !legendOutside_);
        // Stores the series index and not the row, so that HitTestLegend names the right series
        // when some have no data.
        legend_.push_back(LegendEntry{m, box, text});
        y += 15;
        // Series beyond the last row that fits get no entry and cannot be hit.
        if (y > top_ + height_ - 15) break;
    }
    dc.SelectFont(old);
}
