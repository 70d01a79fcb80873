// The periodic table's geometry and cell contents, apart from painting: cell origins for a cell
// size, zoom steps, hit tests, the fitted fonts and what one cell shows where.
#pragma once
#include "display/SpectraDisplayInfo.h"
#include "platform/gui/DeviceContext.h"
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

class PeriodicTableLayout {
public:
    static constexpr int kElements = 103;
    static constexpr int kMaxCellSize = 50;
    static constexpr int kStartCellSize = 25;
    static constexpr plat::gui::COLORREF kHighlight = 0xFF901E;

    struct CellText {
        std::u16string text;
        plat::gui::Point anchor;  // the centre of the text
        bool energyFont;          // else the symbol font
    };

    explicit PeriodicTableLayout(const CSpectraDisplayInfo* lines = nullptr) : lines_(lines) {}

    // The top-left corner of element z's cell (table coordinates) for cell size s; (0, 0) for z
    // outside 1..103.
    static plat::gui::Point CellOrigin(int z, int s);
    // The first element whose cell contains the point, 0 when none.
    static int HitTestCell(int x, int y, int s);
    // One zoom-in step (at most 50; at least one pixel, so tiny cells still grow) and one zoom-out
    // step (at least the smallest size).
    static int ZoomIn(int s) {
        return s < kMaxCellSize ? std::min(kMaxCellSize, std::max(s + 1, static_cast<int>(1.5 * s))) : s;
    }
    static int ZoomOut(int s, int smallest);
    // The smallest cell size for a client width: width / 19, at least 1.
    static int SmallestCellSize(int clientWidth) { return std::max(1, clientWidth / 19); }

    // The energy of a line column as "%2.2f".
    std::u16string GetLineEnergyText(int z, int lineColumn) const;
    // The texts of element z's cell with its top-left at (x, y), for cell size s.
    std::vector<CellText> CellTexts(int z, int x, int y, int s) const;

    // Fits the energy font to the cell: the largest height from 40 down whose "11.11" fits 2.2
    // times into s (measure gives the text width for a height); the symbol font follows.
    void FitFonts(int s, const std::function<int(int height)>& measure);
    int EnergyFontHeight() const { return energyHeight_; }
    int SymbolFontHeight() const { return symbolHeight_; }

    // Draws one cell through a device context; nothing without emission-line information.
    void DrawCell(plat::gui::DeviceContext& dc, int x, int y, int z, int s, bool highlighted,
                  const plat::gui::Font& energyFont, const plat::gui::Font& symbolFont) const;

    const CSpectraDisplayInfo* Lines() const { return lines_; }

private:
    const CSpectraDisplayInfo* lines_;
    int energyHeight_ = 4;
    int symbolHeight_ = 12;
};
