// The periodic table window.
#include "display/PeriodicTableView.h"
#include "pages/PageText.h"
#include <algorithm>
#include "display/SpectrumView.h"
#include "pages/K73Button.h"
#include "platform/gui/Controls.h"
#include "platform/gui/PainterDc.h"
#include "platform/gui/StringTable.h"
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

namespace {


} // namespace

// Shows a zoomable, scrollable element table whose cells switch the display of each element's
// lines on and off. Painting and mouse handling share cellSize_, the pixel offsets and the height
// of the button strip, and ElementAt undoes the shift that paintEvent applies. Zooming and
// resizing go through UpdateScrollBars, which decides whether each bar is needed, while OnScroll
// turns bar positions into offsets. A click or a range reset changes the shared line settings and
// then redraws the owner chart through RedrawChart.
CPeriodicTableView::CPeriodicTableView(QWidget* ownerChart, CSpectraDisplayInfo* lines, QWidget* parent)
    : QWidget(parent), ownerChart_(ownerChart), lines_(lines), layout_(lines), zoomIn_(new CK73Button(this)),
      zoomOut_(new CK73Button(this)), range_(new CK73Button(this)), hBar_(new QScrollBar(Qt::Horizontal, this)),
      vBar_(new QScrollBar(Qt::Vertical, this)) {
    const struct {
        CK73Button* button;
        int id;
        int text;
    } buttons[] = {{zoomIn_, kZoomIn, 437}, {zoomOut_, kZoomOut, 438}, {range_, kRange, 439}};
    for (const auto& b : buttons) {
        plat::gui::SetControlId(b.button, b.id);
        b.button->setText(Q(plat::gui::LoadStringById(b.text)));
        b.button->setGeometry(0, 0, 100, 25);
        // Without a focus policy, clicking a button leaves the keyboard focus where it was.
        b.button->setFocusPolicy(Qt::NoFocus);
    }
    range_->hide();
    connect(zoomIn_, &QAbstractButton::clicked, this, &CPeriodicTableView::ZoomIn);
    connect(zoomOut_, &QAbstractButton::clicked, this, &CPeriodicTableView::ZoomOut);
    connect(range_, &QAbstractButton::clicked, this, &CPeriodicTableView::ResetRange);
    hBar_->hide();
    vBar_->hide();
    connect(hBar_, &QScrollBar::valueChanged, this, &CPeriodicTableView::OnScroll);
    connect(vBar_, &QScrollBar::valueChanged, this, &CPeriodicTableView::OnScroll);
    setFocusPolicy(Qt::NoFocus);
}

void CPeriodicTableView::RebuildLayout() { layoutBuilt_ = true; }

// Bars count cells, not pixels, and cellSize_ must not be zero because it is a divisor here. With
// s = 40 the table needs 18 * 40 + 5 = 725 pixels, so a width of 700 shows the horizontal bar with
// a page step of 17.
void CPeriodicTableView::UpdateScrollBars(int cx, int cy) {
    const int s = cellSize_;
    if (cx < 18 * s + 5) {
        hBar_->setRange(0, 18);
        hBar_->setPageStep(std::max(1, cx / s));
        hBar_->setGeometry(0, height() - 16, width() - 16, 16);
        hBar_->show();
    } else {
        // With no bar the user could not scroll back, so the offset must return to zero.
        xOffset_ = 0;
        hBar_->hide();
    }
    if (cy < 18 * s + 10) {
        vBar_->setRange(0, 9);
        vBar_->setPageStep(std::max(1, cy / (18 * s + 10)));
        vBar_->setGeometry(width() - 16, 0, 16, height() - 16);
        vBar_->show();
    } else {
        yOffset_ = 0;
        vBar_->hide();
    }
}

void CPeriodicTableView::OnScroll() {
    // The bar value is a cell count: position 3 with 40-pixel cells scrolls 120 pixels.
    if (HasHorizontalBar()) xOffset_ = hBar_->value() * cellSize_;
    if (HasVerticalBar()) yOffset_ = vBar_->value() * cellSize_;
    update();
}

// At the maximum size the button is disabled until ZoomOut enables it again. Zooming in always
// makes zooming out possible.
void CPeriodicTableView::ZoomIn() {
    cellSize_ = PeriodicTableLayout::ZoomIn(cellSize_);
    if (cellSize_ >= PeriodicTableLayout::kMaxCellSize) {
        cellSize_ = PeriodicTableLayout::kMaxCellSize;
        zoomIn_->setEnabled(false);
    }
    UpdateScrollBars(width(), height());
    zoomOut_->setEnabled(true);
    update();
}

void CPeriodicTableView::ZoomOut() {
    // The lower limit depends on the current window width, so it is worked out on every click.
    const int smallest = PeriodicTableLayout::SmallestCellSize(width());
    cellSize_ = PeriodicTableLayout::ZoomOut(cellSize_, smallest);
    if (cellSize_ <= smallest) {
        // At the smallest size the view goes back to the table's origin.
        xOffset_ = 0;
        yOffset_ = 0;
        cellSize_ = smallest;
        zoomOut_->setEnabled(false);
    }
    // The loops below pull the offsets back pixel by pixel while too few cells remain to fill the
    // window. With s = 30, width 300 and xOffset_ 300, 19 - 10 = 9 is less than 10, so the offset
    // drops to 299, where 19 - 9 = 10 stops the loop.
    const int s = cellSize_;
    while (xOffset_ > 0 && 19 - xOffset_ / s < width() / s) --xOffset_;
    while (yOffset_ > 0 && 9 - yOffset_ / s < height() / s) --yOffset_;
    UpdateScrollBars(width(), height());
    if (!HasHorizontalBar()) xOffset_ = 0;
    if (!HasVerticalBar()) yOffset_ = 0;
    zoomIn_->setEnabled(true);
    update();
}

void CPeriodicTableView::ResetRange() {
    if (lines_) lines_->ResetLineVisibility();
    update();
    RedrawChart(false);
}

// Passing true paints the chart before returning; false queues a repaint that Qt can merge with
// others. A missing owner chart is accepted.
void CPeriodicTableView::RedrawChart(bool now) {
    if (!ownerChart_) return;
    // A spectrum chart shows its cached image until told that what it draws has changed.
    if (auto* spectrum = qobject_cast<CSpectrumView*>(ownerChart_)) spectrum->Invalidate();
    if (now) ownerChart_->repaint();
    else ownerChart_->update();
}

int CPeriodicTableView::ButtonStripBottom() const {
    // QRect::bottom() is the last row inside the button, so adding 1 gives the first free row: 30
    // for buttons 25 high at y = 5, or 60 when stacked.
    return std::max(zoomIn_->geometry().bottom(), zoomOut_->geometry().bottom()) + 1;
}

// Side by side, or one above the other where the table is narrower than the two (the settings
// container shows it in its menu's narrow place).
void CPeriodicTableView::PlaceButtons() {
    const int w = zoomIn_->width();
    // With buttons 100 wide, a view narrower than 210 pixels stacks them.
    const bool stacked = width() < 2 * w + 10;
    zoomIn_->move(5, 5);
    zoomOut_->move(stacked ? 5 : w + 10, stacked ? 10 + zoomIn_->height() : 5);
    range_->move(stacked ? 5 : 2 * w + 15, stacked ? 15 + 2 * zoomIn_->height() : 5);
}

// Takes widget coordinates and returns 0 for the button strip, so clicks there never reach a cell
// scrolled beneath it.
int CPeriodicTableView::ElementAt(QPoint point) const {
    if (point.y() < ButtonStripBottom()) return 0;
    const int y = point.y() - ButtonStripBottom();
    return PeriodicTableLayout::HitTestCell(point.x() + xOffset_, y + yOffset_, cellSize_);
}

void CPeriodicTableView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    // Placed first because the strip height used for dy depends on whether the buttons are
    // stacked.
    PlaceButtons();
    const int dx = xOffset_;
    // Subtracting dy from a cell's y removes the scroll offset and adds the strip height.
    const int dy = yOffset_ - ButtonStripBottom();
    plat::gui::PainterDc dc(painter, plat::gui::Rect{0, 0, width(), height()});
    plat::gui::Font energyFont = CK73Button::SharedDcFont();
    energyFont.weight = plat::gui::FW_NORMAL;
    // Must run before the two heights are read below. Each trial height goes into a copy of the
    // font, and the sample text stands for a typical energy with two decimals.
    layout_.FitFonts(cellSize_, [&energyFont](int h) {
        plat::gui::Font f = energyFont;
        f.height = h;
        return QFontMetrics(plat::gui::ToQFont(f)).horizontalAdvance(QStringLiteral("11.11"));
    });
    energyFont.height = layout_.EnergyFontHeight();
    plat::gui::Font symbolFont = energyFont;
    symbolFont.height = layout_.SymbolFontHeight();
    for (int z = 1; z <= PeriodicTableLayout::kElements; ++z) {
        const plat::gui::Point o = PeriodicTableLayout::CellOrigin(z, cellSize_);
        // Cells starting at or above the scroll offset are left out whole, so none is painted over
        // the button strip. With 40-pixel cells and an offset of 40, the row at y = 5 is skipped
        // and the one at 45 is drawn.
        if (o.y <= yOffset_) continue;
        layout_.DrawCell(dc, o.x - dx, o.y - dy, z, cellSize_, lines_ && lines_->IsElementShown(z), energyFont,
                         symbolFont);
    }
}

void CPeriodicTableView::resizeEvent(QResizeEvent* event) {
    PlaceButtons();
    UpdateScrollBars(width(), height());
    QWidget::resizeEvent(event);
}

void CPeriodicTableView::mouseReleaseEvent(QMouseEvent* event) {
    const int z = ElementAt(event->position().toPoint());
    if (z == 0 || !lines_) return;
    lines_->ShowElementLines(z, !lines_->IsElementShown(z));
    update();
    // The chart is repainted at once, while this view's own update is queued.
    RedrawChart(true);
}
