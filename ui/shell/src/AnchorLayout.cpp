// Anchor layout: the edge arithmetic and moving the registered children.
#include "shell/AnchorLayout.h"
#include "platform/gui/Controls.h"
#include <cmath>

namespace {

// Edges as left/right with the right edge outside, as the window rectangles have them.
void AnchorAxis(int& low, int& high, int attached, int now, unsigned flags, unsigned scale, unsigned stretch,
                unsigned move) {
    // The flags rank as scale, then stretch, then move, and the first one set decides alone. With
    // none of the three set both edges stay where they were registered.
    const int change = now - attached;
    if (flags & scale) {
        // For a parent attached at 200 and now 300 the ratio is 1.5, so edges 10 and 50 become 15
        // and 75. An attached size of zero would divide by zero, so the ratio falls back to 1.
        const double ratio = attached > 0 ? static_cast<double>(now) / attached : 1.0;
        low = static_cast<int>(std::lround(low * ratio));
        high = static_cast<int>(std::lround(high * ratio));
    } else if (flags & stretch) {
        high += change;
    } else if (flags & move) {
        low += change;
        high += change;
    }
}

} // namespace

void CAnchorLayout::Attach(QWidget* parent) {
    parent_ = parent;
    attached_ = parent ? parent->size() : QSize();
    // The rectangles held so far were measured against the earlier parent, so they go with it.
    // Controls have to be added after Attach, as AddControl ignores them while there is no parent.
    entries_.clear();
}

void CAnchorLayout::AddControl(int id, unsigned flags) {
    if (id == -1 || !parent_) return;
    AddControl(plat::gui::FindControl(parent_, id), flags);
}

void CAnchorLayout::AddControl(QWidget* child, unsigned flags) {
    if (!child || !parent_) return;
    // The geometry is taken at this moment and serves as the base of each later layout, so the
    // child must already stand where it belongs for the attached size.
    entries_.push_back(Entry{child, child->geometry(), flags});
}

QRect CAnchorLayout::Anchor(const QRect& registered, QSize attached, QSize now, unsigned flags) {
    int left = registered.left();
    // QRect::right() would give the last pixel inside, one less than the outside edge that
    // AnchorAxis works with.
    int right = registered.left() + registered.width();
    int top = registered.top();
    int bottom = registered.top() + registered.height();
    AnchorAxis(left, right, attached.width(), now.width(), flags, kScaleX, kStretchRight, kMoveX);
    AnchorAxis(top, bottom, attached.height(), now.height(), flags, kScaleY, kStretchBottom, kMoveY);
    return QRect(left, top, right - left, bottom - top);
}

// Places each child from its registered rectangle and the attached size, not from where it stands
// now, so rounding does not add up over repeated resizes.
void CAnchorLayout::Relayout() {
    if (!parent_) return;
    const QSize now = parent_->size();
    for (const Entry& entry : entries_)
        if (entry.child) entry.child->setGeometry(Anchor(entry.rect, attached_, now, entry.flags));
    parent_->update();
}

QRect GetDlgItemClientRect(const QWidget* parent, int id) {
    const QWidget* item = plat::gui::FindControl(parent, id);
    // geometry() is relative to the direct parent, so an item nested deeper yields an empty
    // rectangle instead of coordinates in another widget's system.
    if (!item || item->parentWidget() != parent) return QRect();
    return item->geometry();
}
