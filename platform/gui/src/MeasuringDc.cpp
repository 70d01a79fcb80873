// Measures through the target; draws nothing.
#include "platform/gui/MeasuringDc.h"
#include <algorithm>

namespace plat::gui {

// Text is measured through the target context, while drawing calls only move the current position.
// The font the target had at construction is selected back by the destructor.
MeasuringDc::MeasuringDc(DeviceContext& target)
    : DeviceContextBase(target.GetClipBox()), target_(target), targetFont_(target.CurrentFont()) {
    font_ = targetFont_;
    pen_ = target.CurrentPen();
}

MeasuringDc::~MeasuringDc() { target_.SelectFont(targetFont_); }

void MeasuringDc::LineTo(int x, int y) { position_ = Point{x, y}; }

void MeasuringDc::Dots(const Point* points, int count) {
    // The position ends on the last point; an empty run leaves it alone.
    if (count > 0) position_ = points[count - 1];
}

Size MeasuringDc::GetTextExtent(std::u16string_view text) { return target_.GetTextExtent(text); }

int MeasuringDc::DrawText(std::u16string_view text, Rect* rect, unsigned format) {
    if (!rect) return 0;
    const std::vector<std::u16string> lines = TextLines(text, rect->Width(), format);
    // Each line takes the height of an empty text: three at 16 make 48.
    const int height = GetTextExtent(u"").cy * static_cast<int>(lines.size());
    if (format & DT_CALCRECT) {
        int widest = 0;
        for (const std::u16string& line : lines) widest = std::max(widest, GetTextExtent(line).cx);
        rect->right = rect->left + widest;
        rect->bottom = rect->top + height;
    }
    return height;
}

} // namespace plat::gui
