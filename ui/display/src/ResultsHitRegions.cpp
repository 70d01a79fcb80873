// Click regions of the results view.
#include "display/ResultsHitRegions.h"

void ResultsHitRegions::Add(const plat::gui::Rect& rect, Handler handler, int argument) {
    regions_.push_back({rect, std::move(handler), argument});
}

void ResultsHitRegions::Clear() {
    regions_.clear();
    // The index refers to the list just emptied, so a press that spans a repaint is dropped: the
    // release returns -1 and runs no handler.
    pressed_ = -1;
}

// Right and bottom edges lie outside: a rect from 0 to 10 takes x 0 to 9, so neighbours sharing an
// edge do not both match. Where regions overlap, the one added first wins.
int ResultsHitRegions::HitTest(plat::gui::Point point) const {
    for (std::size_t i = 0; i < regions_.size(); ++i) {
        const plat::gui::Rect& r = regions_[i].rect;
        if (point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom) return static_cast<int>(i);
    }
    return -1;
}

int ResultsHitRegions::OnButtonDown(plat::gui::Point point) {
    pressed_ = HitTest(point);
    return pressed_;
}

int ResultsHitRegions::OnButtonUp(plat::gui::Point point) {
    if (pressed_ < 0) return -1;
    const int hit = HitTest(point);
    const int pressed = pressed_;
    pressed_ = -1;
    if (hit == pressed && regions_[hit].handler) {
        // Copy: the handler may repaint, which clears the regions.
        const Handler handler = regions_[hit].handler;
        handler(regions_[hit].argument);
    }
    return hit;
}
