// Grade comparison in the results view: the match-line choice (which line's nominal composition
// is shown), the match-line texts, and each element's range text and colour in a grade.
#pragma once
#include "calc/GradeResult.h"
#include "platform/gui/DeviceContext.h"
#include <string>

class GradeUIHelper {
public:
    int SelectedLine() const { return selectedLine_; }
    bool CompositionShown() const { return compositionShown_; }
    // Clicking the selected line shows or hides its composition; another line becomes selected
    // with its composition shown.
    void SelectOrToggle(int line);

    // "%1 - Точное совпадение" for 0, "%1 - MN: <0.1" below 0.05, else the value with one decimal.
    static std::u16string MatchLineText(const std::u16string& gradeName, double matchValue);
    // Draws the line word-wrapped in the rectangle, blue when it is the selected line; returns the
    // height used (0 for an empty grade name).
    int DrawMatchLine(plat::gui::DeviceContext& dc, const plat::gui::Font& font, const plat::gui::Rect& rect,
                      int line, const std::u16string& gradeName, double matchValue) const;
    // The composition text of the selected line when it is shown (word-wrapped); 0 otherwise.
    int DrawIfSelected(plat::gui::DeviceContext& dc, const plat::gui::Font& font, const plat::gui::Rect& rect,
                       int line, const std::u16string& compositionText) const;

    struct RangeInfo {
        int status = kRangeNotInGrade;
        std::u16string rangeText;
        std::u16string statusText;
        plat::gui::COLORREF colour = 0;
    };
    // The element's range in the grade; a missing grade or element reads "Не указано" in black.
    static RangeInfo GradeRangeText(int atomicNumber, const GradeResult* grade);

private:
    int selectedLine_ = 0;
    bool compositionShown_ = true;
};
