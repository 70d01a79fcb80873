// QPainter with the Windows device-context rules.
#include "platform/gui/PainterDc.h"
#include <QFontMetrics>
#include <QPen>
#include <QPoint>
#include <QString>
#include <cmath>
#include <cstdlib>
#include <type_traits>
#include <vector>

namespace plat::gui {
namespace {

QString ToQString(std::u16string_view text) {
    return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

// The last pixel that a line from a to b covers when b itself is left out.
QPoint BeforeEnd(QPoint a, QPoint b) {
    const int dx = b.x() - a.x();
    const int dy = b.y() - a.y();
    if (std::abs(dx) >= std::abs(dy)) {
        const int x = b.x() - (dx > 0 ? 1 : -1);
        const double t = static_cast<double>(x - a.x()) / dx;
        return QPoint(x, a.y() + static_cast<int>(std::lround(dy * t)));
    }
    const int y = b.y() - (dy > 0 ? 1 : -1);
    const double t = static_cast<double>(y - a.y()) / dy;
    return QPoint(a.x() + static_cast<int>(std::lround(dx * t)), y);
}

Qt::PenStyle ToQtStyle(int style) {
    switch (style) {
    case PS_DASH: return Qt::DashLine;
    case PS_DOT: return Qt::DotLine;
    case PS_NULL: return Qt::NoPen;
    default: return Qt::SolidLine;
    }
}

} // namespace

QColor ToQColor(COLORREF color) { return QColor(RedOf(color), GreenOf(color), BlueOf(color)); }

COLORREF FromQColor(const QColor& color) { return Rgb(color.red(), color.green(), color.blue()); }

QImage ToQImage(const Image& image) {
    if (image.IsNull()) return {};
    QImage out(image.width, image.height, QImage::Format_RGB32);
    for (int y = 0; y < image.height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(out.scanLine(y));
        for (int x = 0; x < image.width; ++x) row[x] = 0xFF000000u | image.At(x, y);
    }
    return out;
}

Image FromQImage(const QImage& image) {
    Image out;
    if (image.isNull()) return out;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    out.width = rgb.width();
    out.height = rgb.height();
    out.pixels.resize(static_cast<std::size_t>(out.width) * out.height);
    for (int y = 0; y < out.height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(rgb.constScanLine(y));
        for (int x = 0; x < out.width; ++x) out.At(x, y) = row[x] & 0xFFFFFFu;
    }
    return out;
}

QFont ToQFont(const Font& font) {
    // Without a face, the system's default face, as a fresh device context has (an empty family
    // would pick whatever face comes first).
    QFont f;
    if (!font.face.empty()) f.setFamily(ToQString(font.face));
    const int pixels = std::max(1, std::abs(font.height));
    f.setPixelSize(pixels);
    f.setWeight(static_cast<QFont::Weight>(std::clamp(font.weight, 100, 900)));
    f.setItalic(font.italic);
    f.setUnderline(font.underline);
    f.setStrikeOut(font.strikeOut);
    return f;
}

PainterDc::PainterDc(QPainter& painter, const Rect& surface) : DeviceContextBase(surface), painter_(painter) {
    painter_.setRenderHint(QPainter::Antialiasing, false);
    painter_.setRenderHint(QPainter::TextAntialiasing, true);
    painter_.setBrush(Qt::NoBrush);
    OnPenSelected();
    OnFontSelected();
}

void PainterDc::OnFontSelected() {
    painter_.setFont(ToQFont(font_));
    metrics_.emplace(painter_.font());
}

void PainterDc::OnClipSelected() {
    if (IsClipped()) {
        const Rect r = GetClipBox();
        painter_.setClipRect(QRect(r.left, r.top, r.Width(), r.Height()));
    } else {
        painter_.setClipping(false);
    }
}

void PainterDc::OnPenSelected() {
    QPen pen(ToQColor(pen_.color));
    pen.setStyle(ToQtStyle(pen_.style));
    pen.setWidth(std::max(1, pen_.width));
    pen.setCosmetic(pen_.width <= 1);
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::MiterJoin);
    painter_.setPen(pen);
}


void PainterDc::LineTo(int x, int y) {
    const QPoint a(position_.x, position_.y);
    const QPoint b(x, y);
    position_ = Point{x, y};
    if (a == b || pen_.style == PS_NULL) return;
    const QPoint end = BeforeEnd(a, b);
    if (end == a)
        painter_.drawPoint(a);
    else
        painter_.drawLine(a, end);
}

void PainterDc::Polyline(const Point* points, int count) {
    if (count < 2 || pen_.style == PS_NULL) return;
    std::vector<QPoint>& run = points_;
    run.clear();
    for (int i = 0; i < count; ++i) {
        const QPoint p(points[i].x, points[i].y);
        if (!run.empty() && run.back() == p) continue;
        run.push_back(p);
    }
    if (run.size() < 2) return;
    const QPoint end = BeforeEnd(run[run.size() - 2], run.back());
    if (end == run[run.size() - 2])
        run.pop_back();
    else
        run.back() = end;
    if (run.size() == 1)
        painter_.drawPoint(run.front());
    else
        painter_.drawPolyline(run.data(), static_cast<int>(run.size()));
}

void PainterDc::Dots(const Point* points, int count) {
    if (count <= 0 || pen_.style == PS_NULL) return;
    // Both are an x and a y int, in that order (the chart's dot probes would see them swapped),
    // so the painter reads the caller's kept points where they lie, as text is read as QChar over
    // char16_t: no copy however many dots a chart draws on every frame.
    static_assert(sizeof(QPoint) == sizeof(Point) && alignof(QPoint) == alignof(Point) &&
                  std::is_standard_layout_v<Point> && std::is_trivially_copyable_v<QPoint>);
    painter_.drawPoints(reinterpret_cast<const QPoint*>(points), count);
    position_ = points[count - 1];
}

void PainterDc::FillSolidRect(const Rect& rect, COLORREF color) {
    if (rect.IsEmpty()) return;
    painter_.fillRect(QRect(rect.left, rect.top, rect.Width(), rect.Height()), ToQColor(color));
    bkColor_ = color;  // FillSolidRect sets the background colour, as on Windows
}

void PainterDc::Polygon(const Point* points, int count, COLORREF fill) {
    if (count < 3) return;
    points_.clear();
    for (int i = 0; i < count; ++i) points_.emplace_back(points[i].x, points[i].y);
    painter_.save();
    painter_.setBrush(ToQColor(fill));
    painter_.drawPolygon(points_.data(), count);
    painter_.restore();
}
Size PainterDc::GetTextExtent(std::u16string_view text) {
    return Size{metrics_->horizontalAdvance(ToQString(text)), metrics_->height()};
}

int PainterDc::DrawText(std::u16string_view text, Rect* rect, unsigned format) {
    if (!rect) return 0;
    const std::vector<std::u16string> lines = TextLines(text, rect->Width(), format);
    const QFontMetrics& metrics = *metrics_;
    const int lineHeight = metrics.height();
    // Each line is measured once, for the rectangle and for its place in it.
    std::vector<QString> shown;
    std::vector<int> widths;
    int widest = 0;
    for (const std::u16string& line : lines) {
        shown.push_back(ToQString(line));
        widths.push_back(metrics.horizontalAdvance(shown.back()));
        widest = std::max(widest, widths.back());
    }
    const int height = lineHeight * static_cast<int>(lines.size());
    if (format & DT_CALCRECT) {
        rect->right = rect->left + widest;
        rect->bottom = rect->top + height;
        return height;
    }
    int y = rect->top;
    if ((format & DT_SINGLELINE) && (format & DT_VCENTER))
        y = rect->top + (rect->Height() - height) / 2;
    else if ((format & DT_SINGLELINE) && (format & DT_BOTTOM))
        y = rect->bottom - height;
    // Text that lies inside its rectangle needs no clip to keep it there.
    const bool clipToRect = !(format & DT_NOCLIP) && (widest > rect->Width() || height > rect->Height());
    if (clipToRect) {
        painter_.save();
        const QRect box(rect->left, rect->top, rect->Width(), rect->Height());
        painter_.setClipRect(box, IsClipped() ? Qt::IntersectClip : Qt::ReplaceClip);
    }
    for (std::size_t i = 0; i < shown.size(); ++i) {
        int x = rect->left;
        if (format & DT_CENTER)
            x = rect->left + (rect->Width() - widths[i]) / 2;
        else if (format & DT_RIGHT)
            x = rect->right - widths[i];
        DrawLine(x, y, shown[i], widths[i], metrics);
        y += lineHeight;
    }
    if (clipToRect) painter_.restore();
    return height;
}

void PainterDc::TextOut(int x, int y, std::u16string_view text) {
    const QString s = ToQString(text);
    DrawLine(x, y, s, metrics_->horizontalAdvance(s), *metrics_);
}

void PainterDc::DrawLine(int x, int y, const QString& text, int width, const QFontMetrics& metrics) {
    // An empty text covers no box, opaque or not.
    if (text.isEmpty()) return;
    if (bkMode_ == OPAQUE) painter_.fillRect(QRect(x, y, width, metrics.height()), ToQColor(bkColor_));
    const QPen pen = painter_.pen();
    painter_.setPen(ToQColor(textColor_));
    painter_.drawText(QPoint(x, y + metrics.ascent()), text);
    painter_.setPen(pen);
}

TextMetrics PainterDc::GetTextMetrics() {
    const QFontMetrics metrics(painter_.font(), painter_.device());
    return TextMetrics{metrics.height(), std::max(1, metrics.averageCharWidth())};
}

void PainterDc::StretchImage(const Rect& dest, const Image& image, const Rect& source) {
    if (image.IsNull() || dest.IsEmpty() || source.IsEmpty()) return;
    painter_.drawImage(QRect(dest.left, dest.top, dest.Width(), dest.Height()), ToQImage(image),
                       QRect(source.left, source.top, source.Width(), source.Height()));
}

void PainterDc::Ellipse(const Rect& rect) {
    if (pen_.style == PS_NULL) return;
    painter_.save();
    painter_.setBrush(Qt::NoBrush);
    painter_.drawEllipse(QRect(rect.left, rect.top, rect.Width(), rect.Height()));
    painter_.restore();
}

void PainterDc::TabbedTextOut(int x, int y, std::u16string_view text, int tabStop, int tabOrigin) {
    for (const TabbedPiece& piece : TabbedPieces(x, text, tabStop, tabOrigin)) TextOut(piece.x, y, piece.text);
}

} // namespace plat::gui
