// The curve page's plot geometry.
#include "calibration/EmpiricalCurvePlot.h"
#include "platform/Text.h"
#include <algorithm>
#include <cmath>

namespace empcal {

// Prepares what the curve page draws and answers which point or unit entry is meant.
// BuildCurvePlot sorts the points by assay, samples the predicted curve a little beyond both ends
// and widens the ranges around the result. The sort swaps only on a strictly smaller assay, so
// points with equal assays keep their order.
void SortByAssay(std::vector<CurvePoint>& points) {
    const std::size_t n = points.size();
    for (std::size_t pass = 0; pass + 1 < n; ++pass)
        for (std::size_t i = 0; i + 1 < n - pass; ++i)
            if (points[i + 1].x < points[i].x) std::swap(points[i], points[i + 1]);
}

CurvePlot BuildCurvePlot(std::vector<CurvePoint> points, const std::function<double(double)>& predict) {
    CurvePlot plot;
    if (points.empty()) return plot;
    SortByAssay(points);
    double yMin = 10000.0, yMax = 0.0;
    for (const CurvePoint& p : points) {
        yMin = std::min(yMin, p.y);
        yMax = std::max(yMax, p.y);
    }
    // The range relies on the sorted order: assays from 10 to 100 give samples from 9.5 towards
    // 105, and axes from 8.55 to 115.5.
    const double lo = points.front().x * 0.95;
    const double hi = points.back().x * 1.05;
    const double step = (hi - lo) / kCurveSamples;
    plot.curveX.resize(kCurveSamples);
    plot.curveY.resize(kCurveSamples);
    for (int c = 0; c < kCurveSamples; ++c) {
        plot.curveX[c] = lo + c * step;
        plot.curveY[c] = predict ? predict(plot.curveX[c]) : 0.0;
        yMin = std::min(yMin, plot.curveY[c]);
        yMax = std::max(yMax, plot.curveY[c]);
    }
    const double pad = std::fabs(yMax - yMin) * 0.2;
    plot.yMin = yMin - pad;
    plot.yMax = yMax + pad;
    plot.xMin = lo * 0.9;
    plot.xMax = hi * 1.1;
    plot.points = std::move(points);
    return plot;
}

// The box is half open: a click at 100 takes pixels 96 to 103. Where points overlap, the lowest
// index wins.
int HitTestPoint(const std::vector<PixelPoint>& pixels, PixelPoint click) {
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const PixelPoint& p = pixels[i];
        if (p.x >= click.x - 4 && p.x < click.x + 4 && p.y >= click.y - 4 && p.y < click.y + 4)
            return static_cast<int>(i);
    }
    return -1;
}

// An entry matches when it begins with the unit in any case. An unmatched unit is appended, so the
// result is a valid index.
int ChooseUnitEntry(std::vector<std::u16string>& entries, const std::u16string& unit) {
    const std::u16string wanted = unit.empty() ? std::u16string(u"PPM") : unit;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].size() >= wanted.size() &&
            plat::EqualsNoCase(std::u16string_view(entries[i]).substr(0, wanted.size()), wanted))
            return static_cast<int>(i);
    entries.push_back(wanted);
    return static_cast<int>(entries.size()) - 1;
}

}  // namespace empcal
