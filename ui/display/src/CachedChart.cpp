// Cached chart image and rubber band.
#include "display/CachedChart.h"
#include "platform/gui/PainterDc.h"
#include <QPainter>
#include <algorithm>

namespace display {

// Keeps a chart's drawing in an image so that a repaint need not draw the chart again. The chart
// callback runs only when the caller's dirty flag is set or the widget's size has changed;
// otherwise the stored image is just copied to the widget. A rubber band goes onto the widget
// alone, so moving it leaves the image valid.
plat::gui::Rect NormalizedRect(plat::gui::Point a, plat::gui::Point b) {
    return plat::gui::Rect{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

void PaintCachedChart(QWidget& widget, QImage& image, bool& dirty,
                      const std::function<void(plat::gui::DeviceContext&)>& drawChart, const plat::gui::Rect* band) {
    const QSize size = widget.size();
    if (size.isEmpty()) return;
    // A new image starts with undefined pixels, so a resize must force a redraw.
    if (image.size() != size) {
        image = QImage(size, QImage::Format_RGB32);
        dirty = true;
    }
    if (dirty) {
        QPainter painter(&image);
        plat::gui::PainterDc dc(painter, plat::gui::Rect{0, 0, size.width(), size.height()});
        drawChart(dc);
        dirty = false;
    }
    QPainter painter(&widget);
    painter.drawImage(0, 0, image);
    if (band && !band->IsEmpty()) {
        // The band inverts what lies under it, over the cached chart.
        painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        painter.fillRect(QRect(band->left, band->top, band->Width(), band->Height()), Qt::white);
    }
}

} // namespace display
