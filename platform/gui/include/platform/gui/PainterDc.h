// A device context over a QPainter (a widget's paint event, an image or a printer), with the
// Windows drawing rules of DeviceContext.
#pragma once
#include "platform/gui/DeviceContext.h"
#include <QFont>
#include <QPainter>
#include <optional>

namespace plat::gui {

QUELVA_EXPORT QColor ToQColor(COLORREF color);
QUELVA_EXPORT COLORREF FromQColor(const QColor& color);
QUELVA_EXPORT QFont ToQFont(const Font& font);

class QUELVA_EXPORT PainterDc : public DeviceContext {
public:
    // surface: the drawable area, reported by GetClipBox when no clip is set.
    PainterDc(QPainter& painter, const Rect& surface);

    Point MoveTo(int x, int y) override;
    void LineTo(int x, int y) override;
    void Polyline(const Point* points, int count) override;
    void Dots(const Point* points, int count) override;
    void FillSolidRect(const Rect& rect, COLORREF color) override;
    void Polygon(const Point* points, int count, COLORREF fill) override;
    Pen SelectPen(const Pen& pen) override;
    Pen CurrentPen() const override { return pen_; }
    Font SelectFont(const Font& font) override;
    Font CurrentFont() const override { return font_; }
    COLORREF SetTextColor(COLORREF color) override;
    COLORREF SetBkColor(COLORREF color) override;
    int SetBkMode(int mode) override;
    Rect GetClipBox() const override;
    void SelectClipRect(const Rect* rect) override;
    Size GetTextExtent(std::u16string_view text) override;
    int DrawText(std::u16string_view text, Rect* rect, unsigned format) override;
    void TextOut(int x, int y, std::u16string_view text) override;

private:
    void ApplyPen();
    QPainter& painter_;
    Rect surface_;
    Point position_;
    Pen pen_;
    Font font_;
    COLORREF textColor_ = 0;
    COLORREF bkColor_ = 0xFFFFFF;
    int bkMode_ = OPAQUE;
    std::optional<Rect> clip_;
};

} // namespace plat::gui
