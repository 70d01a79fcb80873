// What the curve page draws, computed before any paint: the points in assay order, the fitted
// curve's samples, the plot ranges, and which point a click hits.
#pragma once
#include "calibration/EmpiricalCurveExport.h"
#include <functional>
#include <vector>

namespace empcal {

inline constexpr int kCurveSamples = 50;

struct CurvePlot {
    std::vector<CurvePoint> points;  // sorted by assay
    std::vector<double> curveX, curveY;  // kCurveSamples each when there are points
    double xMin = 0.0, xMax = 1.0, yMin = 0.0, yMax = 1.0;
};

// Ascending assay; neighbours swap only when the later one is smaller, so equal assays keep
// their order.
void SortByAssay(std::vector<CurvePoint>& points);

// Sorts the points, samples predict over 0.95 x the lowest to 1.05 x the highest assay, and
// sets the ranges: y from 10000 down and 0 up widened by every value, then padded by a fifth of
// its span; x from 0.9 x the first to 1.1 x the last sample bound. No points: 0..1 both ways.
CurvePlot BuildCurvePlot(std::vector<CurvePoint> points, const std::function<double(double)>& predict);

struct PixelPoint {
    int x = 0;
    int y = 0;
};

// The first point whose pixel lies within 4 px of the click (the box's right and bottom edges
// excluded); -1 when none does.
int HitTestPoint(const std::vector<PixelPoint>& pixels, PixelPoint click);

// The unit list's entry for a stored unit: the first entry that begins with it (case-insensitive);
// an empty unit chooses "PPM"; an unknown unit is appended. Returns the index to select.
int ChooseUnitEntry(std::vector<std::u16string>& entries, const std::u16string& unit);

}  // namespace empcal
