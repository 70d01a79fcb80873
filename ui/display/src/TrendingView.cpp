// The trend chart window: texts, layout, paint and the mouse forwarded to the chart half.
#include "display/TrendingView.h"
#include "platform/gui/StringTable.h"
#include <QKeyEvent>
#include <QMouseEvent>

CTrendingView::CTrendingView(int storedResults, QWidget* parent) : CTrendingViewHelper(parent) {
    (void)storedResults;
    noDataText_ = plat::gui::LoadStringById(735);
    waitingText_ = plat::gui::LoadStringById(736);
    testNumberText_ = plat::gui::LoadStringById(737);
    testNameText_ = plat::gui::LoadStringById(738);
}

void CTrendingView::PaintChart(plat::gui::DeviceContext*) { Invalidate(); }

void CTrendingView::OnCommand(int id) {
    if (id == kZoomReset && !IsAutoScale()) ResetZoom();
}

void CTrendingView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Layout(width(), height());
    Invalidate();
}

void CTrendingView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    {
        std::lock_guard lock(ChartLock());
        Chart().pointThinning = true;
        Chart().thinningStep = 6;
        Chart().SetLegendOutside(true);
    }
    Invalidate();
}

void CTrendingView::paintEvent(QPaintEvent* event) {
    PlacePicture();
    RenderAndShow(event);
}

namespace {
plat::gui::Point At(const QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    return plat::gui::Point{p.x(), p.y()};
}
} // namespace

void CTrendingView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && OnLButtonDown(At(event))) return;
    QWidget::mousePressEvent(event);
}

void CTrendingView::mouseMoveEvent(QMouseEvent* event) {
    OnMouseMove(At(event));
    QWidget::mouseMoveEvent(event);
}

void CTrendingView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) return;
    if (event->button() == Qt::LeftButton && OnLButtonUp(At(event))) return;
    QWidget::mouseReleaseEvent(event);
}

void CTrendingView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Up) return;
    if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) update();
    QWidget::keyPressEvent(event);
}
