// Colour tab control: tab geometry, painting and selection by tap.
#include "shell/ColorTabControl.h"
#include "pages/PageFont.h"
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace {

const QColor kOrange(214, 104, 7);

} // namespace

CColorTabControl::CColorTabControl(QWidget* parent) : QWidget(parent) {
    font_ = PageFont(16);
    setFont(font_);
}

int CColorTabControl::InsertItem(int index, const QString& text) {
    // An index below zero inserts at the front and one past the end appends; the position really
    // used is returned.
    index = std::clamp(index, 0, ItemCount());
    items_.insert(index, text);
    // Keeps the same tab selected when another is put at or before it: with tab 2 current,
    // inserting at 1 makes it tab 3. A value of -1 for no selection stays as it is.
    if (current_ >= index) ++current_;
    update();
    return index;
}

void CColorTabControl::DeleteAllItems() {
    items_.clear();
    current_ = -1;
    update();
}

QString CColorTabControl::ItemText(int index) const {
    return index >= 0 && index < ItemCount() ? items_[index] : QString();
}

// Returns the index selected before, or -1 for an index out of range, which changes nothing. It
// emits no signal; selectionChanged comes from a press on a tab.
int CColorTabControl::SetCurSel(int index) {
    const int previous = current_;
    if (index < 0 || index >= ItemCount()) return -1;
    current_ = index;
    update();
    return previous;
}

// One width serves all tabs, set by the longest text plus 20 pixels and at least 40. Texts of 30
// and 75 pixels give tabs of 95.
int CColorTabControl::TabWidth() const {
    const QFontMetrics metrics(font_);
    int widest = 40;
    for (const QString& text : items_) widest = std::max(widest, metrics.horizontalAdvance(text) + 20);
    return widest;
}

QRect CColorTabControl::ItemRect(int index) const {
    if (index < 0 || index >= ItemCount()) return QRect();
    const int w = TabWidth();
    // With a tab width of 95, tab 2 starts at 2 + 2 * 95 = 192.
    return QRect(2 + index * w, 2, w, kTabHeight);
}

QRect CColorTabControl::DisplayRect() const {
    // The two points are both inside the rectangle, so width() - 3 leaves two pixels free at the
    // right, as at the left.
    return QRect(QPoint(2, 2 + kTabHeight + 2), QPoint(width() - 3, height() - 3));
}

void CColorTabControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    // The page frame: one orange pixel about the page area, from 2 above the display area.
    QRect frame = rect();
    // Only the top edge moves. It lands at 2 + kTabHeight, the first row below the rectangles of
    // ItemRect.
    frame.setTop(DisplayRect().top() - 2);
    painter.fillRect(frame, kOrange);
    painter.fillRect(frame.adjusted(1, 1, -1, -1), Qt::white);
    // With tabs present but none selected, the first paint selects tab 0 without a signal.
    if (current_ < 0 && ItemCount() > 0) current_ = 0;
    if (ItemCount() == 0) return;
    painter.setFont(font_);
    auto drawTab = [&](int index) {
        const bool selected = index == current_;
        // Windows-style edges: right and bottom lie outside.
        QRect r = ItemRect(index);
        int left = r.left(), top = r.top(), right = r.left() + r.width(), bottom = r.top() + r.height();
        if (selected) {
            top -= 2;
            bottom += 2;
        } else {
            bottom -= 2;
        }
        // The face: bottom 2 further down when unselected, 1 up when selected.
        const int faceBottom = selected ? bottom - 1 : bottom + 2;
        // The face of a selected tab reaches down to row 2 + kTabHeight and so wipes the frame
        // line beneath it, which joins the tab to its page. An unselected face ends one row higher
        // and leaves the line whole.
        painter.fillRect(QRect(QPoint(left, top), QPoint(right - 1, faceBottom - 1)), Qt::white);
        painter.setPen(Qt::black);
        painter.drawText(QRect(QPoint(left, top), QPoint(right - 1, faceBottom - 1)), Qt::AlignCenter, ItemText(index).left(99));
        painter.setPen(kOrange);
        painter.drawLine(left, top, left, faceBottom - 1);
        painter.drawLine(left, top, right - 1, top);
        painter.drawLine(right - 1, top, right - 1, faceBottom - 1);
    };
    for (int i = ItemCount() - 1; i >= 0; --i)
        if (i != current_) drawTab(i);
    // The selected tab comes last, as it is taller and has to cover the frame line and the edges
    // of its neighbours.
    drawTab(current_);
}

void CColorTabControl::mousePressEvent(QMouseEvent* event) {
    for (int i = 0; i < ItemCount(); ++i) {
        // Hits are tested against the plain ItemRect, without the two extra pixels painted on a
        // selected tab. A press on the current tab is consumed without a signal, and one outside
        // all tabs goes to the base class.
        if (!ItemRect(i).contains(event->position().toPoint())) continue;
        if (i != current_) {
            SetCurSel(i);
            emit selectionChanged(i);
        }
        return;
    }
    QWidget::mousePressEvent(event);
}
