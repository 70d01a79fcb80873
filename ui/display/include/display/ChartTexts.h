// What a chart's last draw painted, as the layout audit reads it: texts inside the plot stay in
// its frame, the others in the room the view gives the chart; emission lines are marker lines.
#pragma once
#include "display/GraphObj.h"
#include "platform/gui/LayoutAudit.h"

namespace display {

QRect ToQRect(const plat::gui::Rect& rect);
std::vector<plat::gui::PaintedChart::Label> PaintedLabelsOf(const GraphObj& chart, const QRect& room);
std::vector<QLine> MarkerLinesOf(const GraphObj& chart);

} // namespace display
