// Decisions of the results view around its painting passes: the sort header clicks, the font by
// the "FontSize" setting, the table's column offsets, when the scroll sizes change, and the lines
// of a calibration-check result or of an empty view.
#pragma once
#include "display/ElementTable.h"
#include <array>
#include <string>
#include <vector>

class ResultsViewLayout {
public:
    struct SortState {
        int mode = 0;  // 0 none, 1 element, 2 concentration, 3 error
        bool reversed = false;
        friend bool operator==(const SortState&, const SortState&) = default;
    };
    // A click on header k: that sort, then reversed, then no sort.
    static SortState OnSortHeader(SortState state, int k);

    struct FontChoice {
        int height = 16;
        int step = 0;
    };
    // By font-size name (letter case ignored); an unknown name keeps height 16 and the old step.
    static FontChoice FontForName(const std::u16string& name, int oldStep);
    // The name in force: the print fonts while printing (the multi-print one first), else the setting ("Small" when missing).
    static std::u16string FontName(bool printing, bool multiPrinting, const std::u16string& setting);

    // c0..c5 on screen by the font step, or by the average character width when printing.
    static std::array<int, 6> Columns(bool printing, int step, int charWidth);

    // The new total scroll size, or the current one when it still fits.
    static plat::gui::Size ScrollSize(plat::gui::Size current, int runningHeight, int contentWidth, int lineHeight,
                                      int maxCharWidth);

    struct CalCheck {
        std::u16string testId;
        int status = 0;
        double countRate = 0.0;
        int resolution = 0;
        bool embedded = false;
    };
    static std::vector<TableText> CalCheckLines(const CalCheck& c, int x, int y, int lineHeight, int charWidth,
                                                int* height);
    // "Рез-тов нет" in blue.
    static std::vector<TableText> NoResultLines(int x, int y);
};
