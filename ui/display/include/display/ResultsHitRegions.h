// Click regions of the results view: a handler runs only when the button goes down and up in
// the same region. Rectangles are in document (scrolled) coordinates.
#pragma once
#include "platform/gui/Geometry.h"
#include <functional>
#include <vector>

class ResultsHitRegions {
public:
    using Handler = std::function<void(int)>;
    void Add(const plat::gui::Rect& rect, Handler handler, int argument);
    void Clear();
    int Count() const { return static_cast<int>(regions_.size()); }
    // The first region holding the point, -1 for none.
    int HitTest(plat::gui::Point point) const;
    // Remembers the region pressed; returns it (-1 for none).
    int OnButtonDown(plat::gui::Point point);
    // -1 when nothing was pressed; else the region under the point, whose handler has run when it
    // is the one pressed.
    int OnButtonUp(plat::gui::Point point);

private:
    struct Region {
        plat::gui::Rect rect;
        Handler handler;
        int argument;
    };
    std::vector<Region> regions_;
    int pressed_ = -1;
};
