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
    // What shows of each line: a legend inside the plot covers the part that runs beneath it.
    const QRect legend = ToQRect(chart.InsideLegendArea());
    std::vector<QLine> lines;
    for (const auto& [from, to] : chart.MarkerLines()) {
        const QLine line(from.x, from.y, to.x, to.y - 1);
        const bool vertical = line.x1() == line.x2();
        if (legend.isEmpty() || !vertical || line.x1() < legend.left() || line.x1() > legend.right() ||
            line.y2() < legend.top() || line.y1() > legend.bottom()) {
            lines.push_back(line);
            continue;
        }
        if (line.y1() < legend.top()) lines.emplace_back(line.x1(), line.y1(), line.x1(), legend.top() - 1);
        if (line.y2() > legend.bottom()) lines.emplace_back(line.x1(), legend.bottom() + 1, line.x1(), line.y2());
    }
    return lines;
}

} // namespace display
