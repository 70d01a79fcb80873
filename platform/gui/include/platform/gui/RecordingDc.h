// A device context that records what is drawn, for tests of drawing decisions: lines with their
// pens, fills, texts with their colours and rectangles. Text is measured with a fixed cell so
// that layouts are predictable: each character is |height| / 2 pixels wide (at least 1) and a
// line is |height| pixels high. Images, ellipses and tabbed texts are recorded as they are handed in.
#pragma once
#include "platform/gui/DeviceContext.h"
#include <string>
#include <vector>

namespace plat::gui {

class QUELVA_EXPORT RecordingDc : public DeviceContextBase {
public:
    enum class Kind { Line, Dot, Fill, Text, Polygon, Image, Ellipse };
    struct Op {
        Kind kind;
        Point from;           // Line: start; Dot: the dot; Text: the rectangle's top-left; Polygon: first point
        Point to;             // Line: end (left out, as drawn)
        Rect rect;            // Fill, Text, Image (destination) and Ellipse
        COLORREF color = 0;   // pen colour (Line, Dot), fill colour, text colour
        Pen pen;              // Line and Dot
        Font font;            // Text
        unsigned format = 0;  // Text
        std::u16string text;
        Rect clip;            // the clip box in force
        std::vector<Point> points;  // Polygon
        Rect source;          // Image: the source rectangle
        Image image;          // Image: the picture as handed in
        int tabStop = 0;      // Text drawn with tab expansion: its stop and origin
        int tabOrigin = 0;
    };

    explicit RecordingDc(const Rect& surface = Rect{0, 0, 4096, 4096});

    const std::vector<Op>& Ops() const { return ops_; }
    std::vector<Op> OpsOf(Kind kind) const;
    // Texts in drawing order.
    std::vector<std::u16string> Texts() const;
    void Clear() { ops_.clear(); }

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

private:
    std::vector<Op> ops_;
};

} // namespace plat::gui
