// A device context that draws nothing and measures as another one does: a layout runs once on it
// to learn how tall a block comes out on the real surface before it decides where to put it.
#pragma once
#include "platform/gui/DeviceContext.h"

namespace plat::gui {

class QUELVA_EXPORT MeasuringDc : public DeviceContextBase {
public:
    // The target's font is selected there while measuring and put back when this one goes.
    explicit MeasuringDc(DeviceContext& target);
    ~MeasuringDc() override;

    void LineTo(int x, int y) override;
    void Polyline(const Point*, int) override {}
    void Dots(const Point* points, int count) override;
    void FillSolidRect(const Rect&, COLORREF) override {}
    void Polygon(const Point*, int, COLORREF) override {}
    Size GetTextExtent(std::u16string_view text) override;
    int DrawText(std::u16string_view text, Rect* rect, unsigned format) override;
    void TextOut(int, int, std::u16string_view) override {}
    TextMetrics GetTextMetrics() override { return target_.GetTextMetrics(); }
    void StretchImage(const Rect&, const Image&, const Rect&) override {}
    void Ellipse(const Rect&) override {}
    void TabbedTextOut(int, int, std::u16string_view, int, int) override {}

protected:
    void OnFontSelected() override { target_.SelectFont(font_); }

private:
    DeviceContext& target_;
    Font targetFont_;
};

} // namespace plat::gui
