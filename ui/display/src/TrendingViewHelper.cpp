// The trend chart: paint states, zoom, point picking and the read-out.
#include "display/TrendingViewHelper.h"
#include "display/CachedChart.h"
#include "platform/Text.h"
#include "platform/gui/Controls.h"
#include "platform/gui/Messages.h"
#include "platform/gui/PainterDc.h"
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <algorithm>
#include <cmath>

using plat::gui::Point;
using plat::gui::Rect;

namespace {

// Handles the chart's paint states, zoom and point picking. Paint shows the waiting text, the
// no-data text or the chart, in that order of precedence. A finished zoom or an accepted pick sets
// chartDirty_ so the chart is drawn anew, while a moving drag only asks for a repaint with the
// band. Layout must run before clicks in the plot can count, as it sets plotRect_.
constexpr int kPictureSize = 31;

QPixmap ZoomPicture() {
    QPixmap pixmap(kPictureSize, kPictureSize);
    pixmap.fill(Qt::white);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 2));
    // Inset by 1 because the pen is 2 wide: the frame then covers 0 to 31 and no side is cut off.
    p.drawRect(QRectF(1, 1, kPictureSize - 2, kPictureSize - 2));
    p.drawEllipse(QRectF(5, 5, 14, 14));
    p.drawLine(QPointF(17, 17), QPointF(26, 26));
    p.drawLine(QPointF(8, 12), QPointF(16, 12));
    return pixmap;
}

} // namespace

CTrendingViewHelper::CTrendingViewHelper(QWidget* parent) : QWidget(parent) {
    chart_.SetAllSeriesLines(false);
    chart_.SetAllSeriesMarkers(true);
    chart_.SetBackgroundColor(0xFFFFFF);
    chart_.SetYAxisTitleOffset(-10);
    setFocusPolicy(Qt::ClickFocus);
    // Qt no longer clears the background, so each paint must cover the whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    picture_ = new QLabel(this);
    picture_->setText(QStringLiteral("logo"));
    picture_->setPixmap(ZoomPicture());
    picture_->setFixedSize(kPictureSize, kPictureSize);
    // Clicks pass through the label to this widget, where pictureRect_ decides whether they reset
    // the zoom.
    picture_->setAttribute(Qt::WA_TransparentForMouseEvents);
    plat::gui::SetControlId(picture_, 0xFFFF);
    picture_->hide();
}

CTrendingViewHelper::~CTrendingViewHelper() = default;

// NaN is tested by itself because NaN < 100 is false. 99.5 reads 99.50 and 250.7 reads 251.
std::u16string CTrendingViewHelper::ReadoutText(double y, const std::u16string& label) {
    const bool decimals = std::isnan(y) || y < 100.0;
    return plat::Format(decimals ? u"Тест %s: %0.2f" : u"Тест %s: %0.0f", label.c_str(), y);
}

// Also called from the loader thread, so the widget is touched only in the lambda run on the GUI
// thread; the QPointer turns null if the view is gone by then.
void CTrendingViewHelper::Invalidate() {
    QPointer<CTrendingViewHelper> self(this);
    plat::gui::RunOnGuiThread(
        [self] {
            if (!self) return;
            self->chartDirty_ = true;
            self->update();
        },
        false);
}

// At 500 x 400 the plot area for mouse hits runs from 40 to 446 across and from 40 to 360 down.
void CTrendingViewHelper::Layout(int cx, int cy) {
    std::lock_guard lock(lock_);
    plotLeft_ = 40;
    plotTop_ = 40;
    plotWidth_ = cx - 94;
    plotHeight_ = cy - 80;
    chart_.SetPlotRect(40, 40, cx - 114, cy - 80);
    plotRect_ = Rect{40, 40, 40 + plotWidth_, 40 + plotHeight_};
    clientRect_ = Rect{0, 0, cx, cy};
}

void CTrendingViewHelper::PlacePicture() {
    std::lock_guard lock(lock_);
    const int x = chart_.PlotLeft() + chart_.PlotWidth() + 8;
    const int y = chart_.PlotTop() - picture_->height() - 4;
    picture_->move(x, y);
    pictureRect_ = Rect::FromSize(x, y, picture_->width(), picture_->height());
}

void CTrendingViewHelper::Paint(plat::gui::DeviceContext& dc) {
    std::lock_guard lock(lock_);
    dc.FillSolidRect(clientRect_, 0xFFFFFF);
    const auto drawText = [&](const std::u16string& text) {
        Rect r{10, 1, 10, 1};
        dc.DrawText(text, &r, plat::gui::DT_CALCRECT | plat::gui::DT_NOPREFIX);
        dc.DrawText(text, &r, plat::gui::DT_LEFT | plat::gui::DT_NOPREFIX);
    };
    if (waiting_) {
        drawText(waitingText_);
        return;
    }
    if (noData_) {
        drawText(noDataText_);
        return;
    }
    chart_.SetPlotRect(40, 40, clientRect_.Width() - 94, clientRect_.Height() - 80);
    if (!autoScale_) {
        chart_.SetRange(xmin_, ymin_, xmax_, ymax_);
        picture_->show();
    } else {
        chart_.AutoScale();
        picture_->hide();
    }
    chart_.UpdateScale();
    chart_.Draw(dc, &clientRect_);
    if (pickedIndex_ >= 0) {
        const std::u16string label =
            pickedIndex_ < static_cast<int>(pointLabels_.size()) ? pointLabels_[pickedIndex_] : std::u16string();
        readout_ = ReadoutText(pickedY_, label);
        const plat::gui::Font old = dc.SelectFont(readoutFont_);
        drawText(readout_);
        dc.SelectFont(old);
        // Computed from the stored values on each paint, so the marker follows its point after a
        // zoom or resize.
        chart_.ValueToPixel(pickedX_, pickedY_, &marker_.x, &marker_.y);
        chart_.DrawPointMarker(dc, marker_.x, marker_.y, 1, 0xFF0000);
    }
}

void CTrendingViewHelper::RenderAndShow(QPaintEvent*) {
    display::PaintCachedChart(
        *this, buffer_, chartDirty_, [this](plat::gui::DeviceContext& dc) { Paint(dc); }, dragging_ ? &band_ : nullptr);
}

Rect CTrendingViewHelper::Normalized(Point a, Point b) { return display::NormalizedRect(a, b); }

void CTrendingViewHelper::ResetZoom() {
    dragging_ = false;
    autoScale_ = true;
    anchor_ = end_ = Point{0, 0};
    band_ = Rect{};
    chartDirty_ = true;
    update();
}

// True means the press is used up. A press in the plot starts a band but gives false, so it also
// reaches the base class.
bool CTrendingViewHelper::OnLButtonDown(Point p) {
    if (noData_) return false;
    if (pictureRect_.Contains(p)) {
        ResetZoom();
        return true;
    }
    if (plotRect_.Contains(p)) {
        dragging_ = true;
        anchor_ = end_ = p;
        band_ = Rect{};
    }
    return false;
}

void CTrendingViewHelper::OnMouseMove(Point p) {
    if (noData_ || !dragging_) return;
    end_ = p;
    band_ = Normalized(anchor_, end_);
    update();
}

// A refused point changes nothing, so the earlier pick stays on show.
bool CTrendingViewHelper::UpdatePickedPoint(int index) {
    std::lock_guard lock(lock_);
    const double* xs = chart_.GetSeriesXData(pickedSeries_);
    const double* ys = chart_.GetSeriesYData(pickedSeries_);
    if (index < 0 || !xs || !ys || index >= chart_.GetSeriesCount(pickedSeries_)) return false;
    // A gap (no level stored) is nothing to pick.
    if (!std::isfinite(ys[index])) return false;
    pickedIndex_ = index;
    pickedX_ = xs[index];
    pickedY_ = ys[index];
    return true;
}

bool CTrendingViewHelper::OnLButtonUp(Point p) {
    if (noData_) return false;
    if (pictureRect_.Contains(p)) return true;
    if (dragging_) {
        dragging_ = false;
        const Rect band = Normalized(anchor_, p);
        band_ = Rect{};
        update();
        // Both sides must exceed 5 pixels; a 30 x 4 drag does not zoom and is treated as a click
        // below.
        if (band.Width() > 5 && band.Height() > 5) {
            std::lock_guard lock(lock_);
            chart_.UpdateScale();
            double x0, y0, x1, y1;
            // Pixel rows grow downwards, so the band's bottom left gives the smallest values and
            // its top right the largest.
            chart_.PixelToValue(&x0, &y0, band.left, band.bottom);
            chart_.PixelToValue(&x1, &y1, band.right, band.top);
            xmin_ = x0;
            xmax_ = x1;
            ymax_ = y1;
            // The zoomed y axis starts at 0 wherever the band ends: one drawn from 20 to 80 shows
            // 0 to 80.
            ymin_ = 0.0;
            picture_->show();
            autoScale_ = false;
            chartDirty_ = true;
            update();
            return true;
        }
    }
    if (plotRect_.Contains(p)) {
        std::lock_guard lock(lock_);
        double x = 0, y = 0;
        chart_.UpdateScale();
        if (chart_.PixelToValue(&x, &y, p.x, p.y)) {
            const int index = chart_.FindNearestPoint(&x, &y, 0);
            if (UpdatePickedPoint(index)) {
                chartDirty_ = true;
                update();
            }
        }
    }
    // Returned after a pick too, so the release goes on to the base class.
    return false;
}
