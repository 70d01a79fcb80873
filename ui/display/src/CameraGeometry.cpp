// Rectangle arithmetic of the camera pictures.
#include "display/CameraGeometry.h"
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>

// Converts between the coordinate systems of the camera pictures: whole units from -100 to 100
// with 0 at the centre, fractions of the picture from 0 to 1, and pixels. Cursor sizes become a
// spot, the spot a fraction rectangle and that a pixel rectangle, while clicks go from pixels back
// to units. Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3.
int RoundToInt(double value) { return static_cast<int>(value < 0 ? std::ceil(value - 0.5) : std::floor(value + 0.5)); }

void NormalizedRect::ToPixelEdges(int width, int height, int edges[4]) const {
    edges[0] = RoundToInt(left * width);
    edges[1] = RoundToInt(top * height);
    edges[2] = RoundToInt(right * width);
    edges[3] = RoundToInt(bottom * height);
}

QRect NormalizedRect::ToPixels(int width, int height) const {
    int e[4];
    ToPixelEdges(width, height, e);
    // QRect's corner constructor includes the bottom right pixel, hence the -1: edges 0 and 320
    // give a width of 320.
    return QRect(QPoint(e[0], e[1]), QPoint(e[2] - 1, e[3] - 1));
}

NormalizedRect NormalizedRectFromPercent(int left, int top, int right, int bottom) {
    // -100 becomes 0.0, 0 becomes 0.5 and 100 becomes 1.0.
    auto f = [](int v) { return (v + 100) / 200.0; };
    return {f(left), f(top), f(right), f(bottom)};
}

NormalizedRect CollimatorSpot::GetNormalizedRect() const {
    // Half extents in units: a width of 32 gives 20, so the spot spans 40 of the 200 units.
    const int a = static_cast<int>(width / 320.0 * 200.0);
    const int b = static_cast<int>(height / 240.0 * 200.0);
    return NormalizedRectFromPercent(x - a, y - b, x + a, y + b);
}

CollimatorSpot SpotOfCursor(int a, int b, int x, int y, bool collimated) {
    const int scale = collimated ? 1 : 3;
    return {a * scale, b * scale, x, y};
}

QRect PlaceRectInRect(const QRect& rect, int a, int b, double f) {
    const int left = rect.left() + static_cast<int>((rect.width() - a) * f);
    const int top = rect.top() + static_cast<int>((rect.height() - b) * f);
    return QRect(left, top, a, b);
}

QRect PlaceSquareInRect(const QRect& rect, double f) {
    const int side = std::min(rect.width(), rect.height());
    return PlaceRectInRect(rect, side, side, f);
}

QRect FitRectToAspectRatio(const QRect& rect, double aspect) {
    if (rect.isEmpty() || aspect == 0.0) return rect;
    int width = rect.width();
    int height = rect.height();
    // An area too wide for the aspect loses width, otherwise height: 400 x 300 at aspect 1.0
    // becomes 300 x 300, moved in by 50.
    if (static_cast<double>(width) / height >= aspect)
        width = RoundToInt(height * aspect);
    else
        height = RoundToInt(width / aspect);
    return QRect(rect.left() + (rect.width() - width) / 2, rect.top() + (rect.height() - height) / 2, width, height);
}

bool IsFullFieldRect(int left, int top, int right, int bottom) {
    return left <= -100 && top <= -100 && right >= 100 && bottom >= 100;
}

bool IsEmptyUnitRect(int left, int top, int right, int bottom) { return right <= left || bottom <= top; }

QRect UnitRectToPixels(int left, int top, int right, int bottom, int width, int height) {
    return NormalizedRectFromPercent(left, top, right, bottom).ToPixels(width, height);
}

void DrawOverlayEllipse(QPainter& painter, const QRect& rect) {
    painter.save();
    QPen pen(QColor(255, 0, 0));
    pen.setWidth(3);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(rect);
    painter.restore();
}

QPoint PercentOfPoint(const QPoint& point, const QRect& area) {
    const int halfW = area.width() / 2;
    const int halfH = area.height() / 2;
    if (halfW == 0 || halfH == 0) return {};
    // Multiplying before the integer division keeps the precision: 30 pixels right of the centre
    // with a half width of 200 give 15, not 0.
    return QPoint((point.x() - (area.left() + halfW)) * 100 / halfW, (point.y() - (area.top() + halfH)) * 100 / halfH);
}
