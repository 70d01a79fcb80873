// Periodic-table geometry: cell origins, zoom, hit tests and cell texts.
#include "display/PeriodicTableLayout.h"
#include "common/Elements.h"
#include "platform/Text.h"
#include <algorithm>

using plat::gui::Point;
using plat::gui::Rect;

namespace {

// (first Z, last Z, first column, row in half rows: 2 per table row, +1 for the offset rows)
struct Run {
    // Places elements on a grid of square cells and works out what each cell shows. CellOrigin
    // turns an atomic number and a cell size into a pixel position, and HitTestCell runs that
    // mapping in reverse by trying the cells in turn, so drawing and clicking agree as long as
    // both use the same size. FitFonts stores the font heights for a cell size and has to run
    // before they are read for drawing. DrawCell then paints the frame and the texts that
    // CellTexts places.
    int first, last, column, halfRow;
};
constexpr Run kRuns[] = {
    {1, 1, 0, 0},     {2, 2, 17, 0},     {3, 4, 0, 2},      {5, 10, 12, 2},  {11, 12, 0, 4},
    {13, 18, 12, 4},  {19, 36, 0, 6},    {37, 54, 0, 8},    {55, 56, 0, 10}, {72, 86, 3, 10},
    {87, 88, 0, 12},  {57, 71, 2, 15},   {89, 103, 2, 17},
};

} // namespace

// The run containing z gives the column by its distance from the run's first element. For z = 26
// and s = 40, run 19 to 36 gives column 7 and row 3, so the origin is (285, 125). An odd halfRow
// adds half a cell: z = 57 lands in row 7 at y = 5 + 280 + 20 = 305. A z outside the runs gives
// (0, 0).
Point PeriodicTableLayout::CellOrigin(int z, int s) {
    for (const Run& run : kRuns) {
        if (z < run.first || z > run.last) continue;
        const int column = run.column + (z - run.first);
        const int row = run.halfRow / 2;
        const int y = 5 + row * s + (run.halfRow % 2 ? s / 2 : 0);
        return Point{5 + column * s, y};
    }
    return Point{0, 0};
}

// Coordinates are table pixels with scrolling already added. The lowest matching z wins, and 0
// means no element was hit.
int PeriodicTableLayout::HitTestCell(int x, int y, int s) {
    for (int z = 1; z <= kElements; ++z) {
        const Point o = CellOrigin(z, s);
        if (Rect{o.x, o.y, o.x + s, o.y + s}.Contains(x, y)) return z;
    }
    return 0;
}

int PeriodicTableLayout::ZoomOut(int s, int smallest) {
    // The product is truncated, so 50 becomes 37; the max below then lifts it to the smallest size
    // if it fell under it.
    if (s > smallest) s = static_cast<int>(0.75 * s);
    return std::max(s, smallest);
}

std::u16string PeriodicTableLayout::GetLineEnergyText(int z, int lineColumn) const {
    const double energy = lines_ ? lines_->GetLineEnergy(z, lineColumn) : 0.0;
    return plat::Format(u"%2.2f", energy);
}

std::vector<PeriodicTableLayout::CellText> PeriodicTableLayout::CellTexts(int z, int x, int y, int s) const {
    std::vector<CellText> texts;
    if (!lines_) return texts;
    // Anchors are text centres, not corners. With s = 48 the energies sit 12 or 36 pixels across
    // and 8 or 40 down, leaving the middle for the symbol at 18 and the number at 30.
    const Point topLeft{x + s / 4, y + s / 6};
    const Point topRight{x + 3 * s / 4, y + s / 6};
    const Point bottomLeft{x + s / 4, y + 5 * s / 6};
    const Point bottomRight{x + 3 * s / 4, y + 5 * s / 6};
    if (s > 40 && z > 4 && z < 93) {
        texts.push_back({GetLineEnergyText(z, 0), topLeft, true});
        texts.push_back({GetLineEnergyText(z, 1), topRight, true});
        if (z > 19) {
            texts.push_back({GetLineEnergyText(z, 2), bottomLeft, true});
            texts.push_back({GetLineEnergyText(z, 3), bottomRight, true});
        }
    }
    texts.push_back({ElementSymbol(z, true, true), Point{x + s / 2, y + static_cast<int>(2.25 * s / 6)}, false});
    if (s > 30) texts.push_back({plat::Format(u"%i", z), Point{x + s / 2, y + static_cast<int>(3.75 * s / 6)}, false});
    return texts;
}

void PeriodicTableLayout::FitFonts(int s, const std::function<int(int)>& measure) {
    int h = 40;
    while (h > 3) {
        // Stored before the test, so the height that passes is the one kept. If none fits, the
        // loop ends with h = 3 while energyHeight_ stays 4.
        energyHeight_ = h;
        if (s >= 2.2 * measure(h)) break;
        --h;
    }
    if (s > 40)
        symbolHeight_ = h + 2;
    else if (s > 30)
        symbolHeight_ = h + 4;
    else
        symbolHeight_ = h > 3 ? h + 6 : h + 8;
}

void PeriodicTableLayout::DrawCell(plat::gui::DeviceContext& dc, int x, int y, int z, int s, bool highlighted,
                                   const plat::gui::Font& energyFont, const plat::gui::Font& symbolFont) const {
    if (!lines_) return;
    // Setting a colour is how the current one is read; the next line puts it straight back.
    const plat::gui::COLORREF savedBk = dc.SetBkColor(0xFFFFFF);
    dc.SetBkColor(savedBk);
    // The fill comes before the outline so that it can't cover the border.
    if (highlighted) dc.FillSolidRect(Rect::FromSize(x, y, s, s), kHighlight);
    dc.MoveTo(x, y);
    dc.LineTo(x + s, y);
    dc.LineTo(x + s, y + s);
    dc.LineTo(x, y + s);
    dc.LineTo(x, y);
    const plat::gui::Font savedFont = dc.CurrentFont();
    const int savedMode = dc.SetBkMode(plat::gui::TRANSPARENT);
    for (const CellText& t : CellTexts(z, x, y, s)) {
        dc.SelectFont(t.energyFont ? energyFont : symbolFont);
        Rect r{t.anchor.x, t.anchor.y, t.anchor.x, t.anchor.y};
        // The first call only measures. The rectangle starts at the anchor and is then shifted
        // back by half its size, so a 24-pixel text anchored at 100 spans 88 to 112.
        dc.DrawText(t.text, &r, plat::gui::DT_CALCRECT | plat::gui::DT_RIGHT);
        r.Offset(-r.Width() / 2, -r.Height() / 2);
        dc.DrawText(t.text, &r, plat::gui::DT_RIGHT);
    }
    dc.SetBkMode(savedMode);
    dc.SelectFont(savedFont);
    dc.SetBkColor(savedBk);
}
