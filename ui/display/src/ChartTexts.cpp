// A chart's painted texts and marker lines for the layout audit.
#include "display/ChartTexts.h"

namespace display {

QRect ToQRect(const plat::gui::Rect& rect) { return QRect(rect.left, rect.top, rect.Width(), rect.Height()); }

std::vector<plat::gui::PaintedChart::Label> PaintedLabelsOf(const GraphObj& chart, const QRect& room) {
    // The frame's lines lie on the plot rectangle's edges, the right and bottom ones included.
    const QRect plot = ToQRect(chart.PlotRect()).adjusted(0, 0, 1, 1);
    std::vector<plat::gui::PaintedChart::Label> labels;
    for (const GraphObj::PaintedText& text : chart.PaintedTexts())
        labels.push_back({QString::fromStdU16String(text.text), ToQRect(text.rect), text.inPlot ? plot : room});
    return labels;
}

std::vector<QLine> MarkerLinesOf(const GraphObj& chart) {
    std::vector<QLine> lines;
    for (const auto& [from, to] : chart.MarkerLines()) lines.emplace_back(from.x, from.y, to.x, to.y - 1);
    return lines;
}

} // namespace display
