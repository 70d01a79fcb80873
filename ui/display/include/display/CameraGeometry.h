// Rectangle arithmetic of the camera pictures, shared by the camera view and the collimator page:
// percent units of the picture (-100 left or top edge, 100 right or bottom, 0 the centre), the
// fractions they map to, and the analysis spot drawn over a picture.
#pragma once
#include <QRect>

class QPainter;

// Half away from zero.
int RoundToInt(double value);

// Four fractions of a picture (0 left or top edge, 1 right or bottom).
struct NormalizedRect {
    double left = 0.0;
    double top = 0.0;
    double right = 1.0;
    double bottom = 1.0;
    // The edges in pixels of a width x height picture, each rounded with RoundToInt.
    void ToPixelEdges(int width, int height, int edges[4]) const;
    QRect ToPixels(int width, int height) const;
};

// (v + 100) / 200 for each edge given in percent units.
NormalizedRect NormalizedRectFromPercent(int left, int top, int right, int bottom);

// The analysis spot: its centre in percent units and its size in pixels of a 320 x 240 picture.
struct CollimatorSpot {
    int width = 0;
    int height = 0;
    int x = 0;
    int y = 0;
    // The spot's rectangle: a = integer part of width / 320 x 200, b likewise of height / 240.
    NormalizedRect GetNormalizedRect() const;
    // No size: no spot is known, and none is drawn.
    bool Known() const { return width != 0 || height != 0; }
};

// The spot of a stored cursor (sizes a x b at x, y): the sizes tripled unless the mode is collimated.
CollimatorSpot SpotOfCursor(int a, int b, int x, int y, bool collimated);

// An a x b rectangle at fraction f (0..1) of the free space of the rectangle.
QRect PlaceRectInRect(const QRect& rect, int a, int b, double f);
// The same with the square whose side is the smaller of the rectangle's width and height.
QRect PlaceSquareInRect(const QRect& rect, double f);
// The rectangle shrunk to the aspect (width / height), centred; an empty rectangle or aspect 0
// is left as it is.
QRect FitRectToAspectRatio(const QRect& rect, double aspect);
// Whether a crop rectangle in percent units is the whole picture.
bool IsFullFieldRect(int left, int top, int right, int bottom);
// A crop rectangle with no width or height is no crop (a fresh installation stores none).
bool IsEmptyUnitRect(int left, int top, int right, int bottom);
// A rectangle in percent units as pixels of a width x height picture.
QRect UnitRectToPixels(int left, int top, int right, int bottom, int width, int height);
// A red (0x0000FF as COLORREF) solid 3-pixel outline, no fill.
void DrawOverlayEllipse(QPainter& painter, const QRect& rect);

// A point of an area in percent units: (p - (L + W/2)) x 100 / (W/2) per axis, the halves whole
// and the divisions truncated toward zero.
QPoint PercentOfPoint(const QPoint& point, const QRect& area);
