// A device context over a QPainter (a widget's paint event, an image or a printer), with the
// Windows drawing rules of DeviceContext.
#pragma once
#include "platform/gui/DeviceContext.h"
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPoint>
#include <optional>
#include <vector>

namespace plat::gui {

QUELVA_EXPORT QColor ToQColor(COLORREF color);
QUELVA_EXPORT COLORREF FromQColor(const QColor& color);
QUELVA_EXPORT QFont ToQFont(const Font& font);
// The picture as a QImage, and back (any format; alpha is dropped).
QUELVA_EXPORT QImage ToQImage(const Image& image);
QUELVA_EXPORT Image FromQImage(const QImage& image);

class QUELVA_EXPORT PainterDc : public DeviceContextBase {
public:
    // surface: the drawable area, reported by GetClipBox when no clip is set.
    PainterDc(QPainter& painter, const Rect& surface);

    void LineTo(int x, int y) override;
    void Polyline(const Point* points, int count) override;
    void Dots(const Point* points, int count) override;
    void FillSolidRect(const Rect& rect, COLORREF color) override;
    void Polygon(const Point* points, int count, COLORREF fill) override;
    Size GetTextExtent(std::u16string_view text) override;
    int DrawText(std::u16string_view text, Rect* rect, unsigned format) override;
    void TextOut(int x, int y, std::u16string_view text) override;
    TextMetrics GetTextMetrics() override;
    void StretchImage(const Rect& dest, const Image& image, const Rect& source) override;
    void Ellipse(const Rect& rect) override;
    void TabbedTextOut(int x, int y, std::u16string_view text, int tabStop, int tabOrigin) override;

protected:
    void OnPenSelected() override;
    void OnFontSelected() override;
    void OnClipSelected() override;

private:
    // One line of text at (x, y), its box filled first when the background mode is opaque.
    void DrawLine(int x, int y, const QString& text, int width, const QFontMetrics& metrics);
    // The selected font's metrics, made once a selection.
    std::optional<QFontMetrics> metrics_;
    // The points of a polyline or polygon handed to the painter, kept from call to call so that
    // drawing allocates nothing.
    std::vector<QPoint> points_;
    QPainter& painter_;
};

} // namespace plat::gui
