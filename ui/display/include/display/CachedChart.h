// The chart image that a view keeps between paints, with the rubber band drawn over it, so a
// moving band never redraws the chart.
#pragma once
#include "platform/gui/DeviceContext.h"
#include <QImage>
#include <QWidget>
#include <functional>

namespace display {

plat::gui::Rect NormalizedRect(plat::gui::Point a, plat::gui::Point b);

// Redraws the image through drawChart when it is marked dirty or the widget's size changed, shows
// it on the widget and, when a band is given and not empty, inverts the band over it.
void PaintCachedChart(QWidget& widget, QImage& image, bool& dirty,
                      const std::function<void(plat::gui::DeviceContext&)>& drawChart, const plat::gui::Rect* band);

} // namespace display
