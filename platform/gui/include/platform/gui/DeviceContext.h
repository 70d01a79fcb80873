// A drawing surface with the rules of the Windows device context: a line leaves out its end
// pixel, rectangles exclude their right and bottom edges, opaque text fills its box with the
// background colour. Charts and owner-drawn controls draw through it, so their drawing can be
// recorded in tests or painted with QPainter.
#pragma once
#include "platform/gui/Geometry.h"
#include <cstdint>
#include <string>
#include <vector>
#include <string_view>

namespace plat::gui {

constexpr int PS_SOLID = 0;
constexpr int PS_DASH = 1;
constexpr int PS_DOT = 2;
constexpr int PS_NULL = 5;

struct Pen {
    int style = PS_SOLID;
    int width = 1;
    COLORREF color = 0;
    friend bool operator==(const Pen&, const Pen&) = default;
};

constexpr int FW_NORMAL = 400;
constexpr int FW_BOLD = 700;

// height < 0: character height in pixels (as the Windows font does); > 0: cell height.
struct Font {
    std::u16string face;
    int height = -12;
    int weight = FW_NORMAL;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    int charset = 0;
    friend bool operator==(const Font&, const Font&) = default;
};

// DrawText format bits.
constexpr unsigned DT_LEFT = 0x0;
constexpr unsigned DT_CENTER = 0x1;
constexpr unsigned DT_RIGHT = 0x2;
constexpr unsigned DT_VCENTER = 0x4;
constexpr unsigned DT_BOTTOM = 0x8;
constexpr unsigned DT_WORDBREAK = 0x10;
constexpr unsigned DT_SINGLELINE = 0x20;
constexpr unsigned DT_NOCLIP = 0x100;
constexpr unsigned DT_CALCRECT = 0x400;
constexpr unsigned DT_NOPREFIX = 0x800;
constexpr unsigned DT_END_ELLIPSIS = 0x8000;

constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

// A picture held in memory: rows from the top, each pixel 0x00RRGGBB.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    bool IsNull() const { return width <= 0 || height <= 0; }
    std::uint32_t& At(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
    std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// The text metrics of the selected font that layouts step by: tmHeight and tmAveCharWidth.
struct TextMetrics {
    int height = 0;
    int aveCharWidth = 0;
};

class QUELVA_EXPORT DeviceContext {
public:
    virtual ~DeviceContext();

    // Current position; returns the previous one.
    virtual Point MoveTo(int x, int y) = 0;
    // From the current position to (x, y) with the current pen, leaving out (x, y); the position
    // becomes (x, y).
    virtual void LineTo(int x, int y) = 0;
    // Joined lines through the points with the current pen, leaving out the last point; the
    // current position is not used or changed.
    virtual void Polyline(const Point* points, int count) = 0;
    // One-pixel dots with the current pen's colour, each what MoveTo(p) and LineTo(p.x, p.y - 1)
    // draw; the position ends at the last dot.
    virtual void Dots(const Point* points, int count) = 0;
    virtual void FillSolidRect(const Rect& rect, COLORREF color) = 0;
    // A closed polygon filled with the colour and outlined with the current pen.
    virtual void Polygon(const Point* points, int count, COLORREF fill) = 0;

    virtual Pen SelectPen(const Pen& pen) = 0;  // returns the previous pen
    virtual Pen CurrentPen() const = 0;
    virtual Font SelectFont(const Font& font) = 0;  // returns the previous font
    virtual Font CurrentFont() const = 0;
    virtual COLORREF SetTextColor(COLORREF color) = 0;
    virtual COLORREF SetBkColor(COLORREF color) = 0;
    virtual int SetBkMode(int mode) = 0;

    // The clip rectangle, or the whole surface when none is set.
    virtual Rect GetClipBox() const = 0;
    // Null removes the clip rectangle.
    virtual void SelectClipRect(const Rect* rect) = 0;

    virtual Size GetTextExtent(std::u16string_view text) = 0;
    // Text in a rectangle. With DT_CALCRECT nothing is drawn: the rectangle's right and bottom
    // are set to fit the text and its height is returned. DT_WORDBREAK breaks lines between words
    // to fit the rectangle's width (a word wider than that keeps a line of its own);
    // DT_END_ELLIPSIS shortens a single line that does not fit to end in "...". Returns the text
    // height.
    virtual int DrawText(std::u16string_view text, Rect* rect, unsigned format) = 0;
    virtual void TextOut(int x, int y, std::u16string_view text) = 0;

    virtual TextMetrics GetTextMetrics() = 0;
    // The source rectangle of the image stretched onto the destination (a plain copy).
    virtual void StretchImage(const Rect& dest, const Image& image, const Rect& source) = 0;
    // An ellipse in the rectangle outlined with the current pen, not filled.
    virtual void Ellipse(const Rect& rect) = 0;
    // Text whose tabs move on to the next multiple of tabStop from tabOrigin (tabStop 0: eight
    // average characters).
    virtual void TabbedTextOut(int x, int y, std::u16string_view text, int tabStop, int tabOrigin) = 0;
};

// The state every device context keeps (position, pen, font, colours, background mode, clip);
// a derived context applies a change in its hooks.
class QUELVA_EXPORT DeviceContextBase : public DeviceContext {
public:
    explicit DeviceContextBase(const Rect& surface) : surface_(surface) {}

    Point MoveTo(int x, int y) override;
    Pen SelectPen(const Pen& pen) override;
    Pen CurrentPen() const override { return pen_; }
    Font SelectFont(const Font& font) override;
    Font CurrentFont() const override { return font_; }
    COLORREF SetTextColor(COLORREF color) override;
    COLORREF SetBkColor(COLORREF color) override;
    int SetBkMode(int mode) override;
    Rect GetClipBox() const override { return clipped_ ? clip_ : surface_; }
    void SelectClipRect(const Rect* rect) override;

protected:
    // The lines DrawText shows for a text in a rectangle of that width, measured with the
    // current font.
    std::vector<std::u16string> TextLines(std::u16string_view text, int width, unsigned format);
    // Where each tab-separated piece of a tabbed text starts, measured with the current font.
    struct TabbedPiece {
        int x;
        std::u16string text;
    };
    std::vector<TabbedPiece> TabbedPieces(int x, std::u16string_view text, int tabStop, int tabOrigin);

    virtual void OnPenSelected() {}
    virtual void OnFontSelected() {}
    virtual void OnClipSelected() {}
    bool IsClipped() const { return clipped_; }

    Rect surface_;
    Point position_;
    Pen pen_;
    Font font_;
    COLORREF textColor_ = 0;
    COLORREF bkColor_ = 0xFFFFFF;
    int bkMode_ = OPAQUE;

private:
    bool clipped_ = false;
    Rect clip_;
};

} // namespace plat::gui
