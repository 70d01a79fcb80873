// Out-of-line destructor anchoring the device-context interface.
#include "platform/gui/DeviceContext.h"
#include <utility>

namespace plat::gui {

DeviceContext::~DeviceContext() = default;

Point DeviceContextBase::MoveTo(int x, int y) {
    const Point old = position_;
    position_ = Point{x, y};
    return old;
}

Pen DeviceContextBase::SelectPen(const Pen& pen) {
    const Pen old = pen_;
    pen_ = pen;
    OnPenSelected();
    return old;
}

Font DeviceContextBase::SelectFont(const Font& font) {
    const Font old = font_;
    font_ = font;
    OnFontSelected();
    return old;
}

COLORREF DeviceContextBase::SetTextColor(COLORREF color) { return std::exchange(textColor_, color); }

COLORREF DeviceContextBase::SetBkColor(COLORREF color) { return std::exchange(bkColor_, color); }

int DeviceContextBase::SetBkMode(int mode) { return std::exchange(bkMode_, mode); }

void DeviceContextBase::SelectClipRect(const Rect* rect) {
    clipped_ = rect != nullptr;
    if (rect) clip_ = *rect;
    OnClipSelected();
}

} // namespace plat::gui
