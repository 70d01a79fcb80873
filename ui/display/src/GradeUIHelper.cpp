// Grade comparison texts and the match-line choice of the results view.
#include "display/GradeUIHelper.h"
#include "platform/Text.h"
#include "platform/gui/StringTable.h"

using namespace plat::gui;

namespace {
// Words the grade matches and element ranges of the results view and remembers which match line is
// selected. SelectOrToggle changes that state; DrawMatchLine colours the selected line by it and
// DrawIfSelected shows the composition under it. Both return the height they used, zero when
// nothing was drawn, so a caller can stack the lines.
constexpr COLORREF kBlue = Rgb(0, 0, 255);
constexpr COLORREF kRed = Rgb(255, 0, 0);
constexpr COLORREF kBlack = 0;

// Replaces the first mark only; a text without the mark comes back unchanged.
std::u16string Replace(std::u16string text, std::u16string_view mark, const std::u16string& value) {
    const auto at = text.find(mark);
    if (at != std::u16string::npos) text.replace(at, mark.size(), value);
    return text;
}

int DrawWrapped(DeviceContext& dc, const Rect& rect, const std::u16string& text) {
    Rect measured = rect;
    // Measures on a copy first, so that the box can be cut to the wrapped height and the height
    // returned.
    dc.DrawText(text, &measured, DT_CALCRECT | DT_WORDBREAK);
    Rect box = rect;
    box.bottom = rect.top + measured.Height();
    dc.DrawText(text, &box, DT_WORDBREAK);
    return measured.Height();
}
} // namespace

void GradeUIHelper::SelectOrToggle(int line) {
    // A second choice of the same line hides or shows its composition; a new line always starts
    // with it shown.
    if (line == selectedLine_) {
        compositionShown_ = !compositionShown_;
    } else {
        selectedLine_ = line;
        compositionShown_ = true;
    }
}

std::u16string GradeUIHelper::MatchLineText(const std::u16string& gradeName, double matchValue) {
    if (matchValue == 0.0) return Replace(LoadStringById(213), u"%1", gradeName);
    // Below 0.05 one decimal would read "0.0", like an exact match, so a text of its own is used.
    if (matchValue < 0.05) return Replace(LoadStringById(784), u"%1", gradeName);
    return Replace(Replace(LoadStringById(214), u"%1", gradeName), u"%2", plat::Format(u"%.1f", matchValue));
}

int GradeUIHelper::DrawMatchLine(DeviceContext& dc, const Font& font, const Rect& rect, int line,
                                 const std::u16string& gradeName, double matchValue) const {
    if (gradeName.empty()) return 0;
    const COLORREF oldColour = dc.SetTextColor(line == selectedLine_ ? kBlue : kBlack);
    const Font oldFont = dc.SelectFont(font);
    const int used = DrawWrapped(dc, rect, MatchLineText(gradeName, matchValue));
    dc.SelectFont(oldFont);
    dc.SetTextColor(oldColour);
    return used;
}

int GradeUIHelper::DrawIfSelected(DeviceContext& dc, const Font& font, const Rect& rect, int line,
                                  const std::u16string& compositionText) const {
    if (!compositionShown_ || line != selectedLine_ || compositionText.empty()) return 0;
    const Font oldFont = dc.SelectFont(font);
    const int used = DrawWrapped(dc, rect, compositionText);
    dc.SelectFont(oldFont);
    return used;
}

GradeUIHelper::RangeInfo GradeUIHelper::GradeRangeText(int atomicNumber, const GradeResult* grade) {
    RangeInfo info;
    double minimum = 0.0, maximum = 0.0;
    // Without a grade, or with an element the grade does not list, the maximum stays 0 and the
    // range text becomes string 493.
    if (grade) {
        if (const GradeElementRange* range = grade->Find(atomicNumber)) {
            minimum = range->minimum;
            maximum = range->maximum;
            info.status = range->status;
        }
    }
    if (maximum > 0.0) {
        // A maximum of 100 with a minimum of 58.5 reads "[58.50-100]".
        info.rangeText = maximum > 99.99 ? plat::Format(u"[%2.2f-100]", minimum)
                                         : plat::Format(u"[%2.2f-%2.2f]", minimum, maximum);
    } else {
        info.rangeText = LoadStringById(493);
    }
    switch (info.status) {
    case kRangeLow:
    case kRangeHigh:
    case 4:
        info.colour = kRed;
        break;
    case kRangeTramp:
        info.colour = kBlue;
        // The maximum is added once more: "[0.00-0.25][0.25]".
        info.rangeText += plat::Format(u"[%.2f]", maximum);
        break;
    case kRangeNominal:
        info.colour = kBlue;
        break;
    default:
        info.colour = kBlack;
        break;
    }
    switch (info.status) {
    case kRangeLow: info.statusText = LoadStringById(494); break;
    case kRangeHigh:
    case 4: info.statusText = LoadStringById(495); break;
    case kRangeTramp: info.statusText = LoadStringById(496); break;
    default: info.statusText = LoadStringById(497); break;
    }
    return info;
}
