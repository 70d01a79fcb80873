// Records drawing operations with a fixed text cell.
#include "platform/gui/RecordingDc.h"
#include <algorithm>
#include <cstdlib>

namespace plat::gui {

RecordingDc::RecordingDc(const Rect& surface) : DeviceContextBase(surface) {}

std::vector<RecordingDc::Op> RecordingDc::OpsOf(Kind kind) const {
    std::vector<Op> out;
    std::copy_if(ops_.begin(), ops_.end(), std::back_inserter(out), [kind](const Op& op) { return op.kind == kind; });
    return out;
}

std::vector<std::u16string> RecordingDc::Texts() const {
    std::vector<std::u16string> out;
    for (const Op& op : ops_)
        if (op.kind == Kind::Text) out.push_back(op.text);
    return out;
}

void RecordingDc::LineTo(int x, int y) {
    const Point from = position_;
    position_ = Point{x, y};
    if (pen_.style == PS_NULL || from == position_) return;
    Op op{Kind::Line, from, position_, {}, pen_.color, pen_, {}, 0, {}, GetClipBox(), {}, {}, {}, 0, 0};
    ops_.push_back(op);
}

void RecordingDc::Polyline(const Point* points, int count) {
    if (pen_.style == PS_NULL) return;
    for (int i = 1; i < count; ++i) {
        if (points[i - 1] == points[i]) continue;
        Op op{Kind::Line, points[i - 1], points[i], {}, pen_.color, pen_, {}, 0, {}, GetClipBox(), {}, {}, {}, 0, 0};
        ops_.push_back(op);
    }
}

void RecordingDc::Dots(const Point* points, int count) {
    if (count <= 0) return;
    if (pen_.style != PS_NULL) {
        for (int i = 0; i < count; ++i) {
            Op op{Kind::Dot, points[i], points[i], {}, pen_.color, pen_, {}, 0, {}, GetClipBox(), {}, {}, {}, 0, 0};
            ops_.push_back(op);
        }
    }
    position_ = points[count - 1];
}

void RecordingDc::FillSolidRect(const Rect& rect, COLORREF color) {
    Op op{Kind::Fill, {rect.left, rect.top}, {}, rect, color, {}, {}, 0, {}, GetClipBox(), {}, {}, {}, 0, 0};
    ops_.push_back(op);
    bkColor_ = color;
}

void RecordingDc::Polygon(const Point* points, int count, COLORREF fill) {
    if (count < 3) return;
    Op op{Kind::Polygon, points[0], {}, {}, fill, pen_, {}, 0, {}, GetClipBox(), {}, {}, {}, 0, 0};
    op.points.assign(points, points + count);
    ops_.push_back(op);
}

Size RecordingDc::GetTextExtent(std::u16string_view text) {
    const int h = std::max(1, std::abs(font_.height));
    const int w = std::max(1, h / 2);
    return Size{static_cast<int>(text.size()) * w, h};
}

int RecordingDc::DrawText(std::u16string_view text, Rect* rect, unsigned format) {
    if (!rect) return 0;
    // Wrapped or shortened text is recorded a line at a time, as it would appear.
    const bool laidOut = (format & (DT_WORDBREAK | DT_END_ELLIPSIS)) != 0 ||
                         (!(format & DT_SINGLELINE) && text.find_first_of(u"\r\n") != std::u16string_view::npos);
    const std::vector<std::u16string> lines =
        laidOut ? TextLines(text, rect->Width(), format) : std::vector<std::u16string>{std::u16string(text)};
    const int lineHeight = GetTextExtent(u"").cy;
    int widest = 0;
    for (const std::u16string& line : lines) widest = std::max(widest, GetTextExtent(line).cx);
    const int height = lineHeight * static_cast<int>(lines.size());
    if (format & DT_CALCRECT) {
        rect->right = rect->left + widest;
        rect->bottom = rect->top + height;
        return height;
    }
    int y = rect->top;
    for (const std::u16string& line : lines) {
        Rect at = *rect;
        if (laidOut) {
            at.top = y;
            at.bottom = std::min(rect->bottom, y + lineHeight);
        }
        ops_.push_back(Op{Kind::Text, {at.left, at.top}, {}, at, textColor_, pen_, font_, format, line, GetClipBox(), {}, {}, {}, 0, 0});
        y += lineHeight;
    }
    return height;
}

void RecordingDc::TextOut(int x, int y, std::u16string_view text) {
    const Size extent = GetTextExtent(text);
    Op op{Kind::Text, {x, y}, {}, Rect{x, y, x + extent.cx, y + extent.cy}, textColor_, pen_, font_, 0,
          std::u16string(text), GetClipBox(), {}, {}, {}, 0, 0};
    ops_.push_back(op);
}

TextMetrics RecordingDc::GetTextMetrics() {
    const Size cell = GetTextExtent(u"x");
    return TextMetrics{cell.cy, cell.cx};
}

void RecordingDc::StretchImage(const Rect& dest, const Image& image, const Rect& source) {
    Op op{Kind::Image, {dest.left, dest.top}, {}, dest, 0, {}, {}, 0, {}, GetClipBox(), {}, {}, {}, 0, 0};
    op.source = source;
    op.image = image;
    ops_.push_back(std::move(op));
}

void RecordingDc::Ellipse(const Rect& rect) {
    ops_.push_back(Op{Kind::Ellipse, {rect.left, rect.top}, {}, rect, pen_.color, pen_, {}, 0, {}, GetClipBox(), {}, {}, {}, 0, 0});
}

void RecordingDc::TabbedTextOut(int x, int y, std::u16string_view text, int tabStop, int tabOrigin) {
    int right = x;
    for (const TabbedPiece& piece : TabbedPieces(x, text, tabStop, tabOrigin))
        right = piece.x + GetTextExtent(piece.text).cx;
    Op op{Kind::Text, {x, y}, {}, Rect{x, y, right, y + GetTextExtent(u"").cy}, textColor_, pen_, font_, 0,
          std::u16string(text), GetClipBox(), {}, {}, {}, 0, 0};
    op.tabStop = tabStop;
    op.tabOrigin = tabOrigin;
    ops_.push_back(std::move(op));
}

} // namespace plat::gui
