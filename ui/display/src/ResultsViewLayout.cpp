// Decisions of the results view around its painting passes.
#include "display/ResultsViewLayout.h"
#include "platform/Text.h"
#include "platform/gui/StringTable.h"

using namespace plat::gui;

namespace {
constexpr COLORREF kBlue = Rgb(0, 0, 255);
constexpr COLORREF kGreen = Rgb(50, 150, 50);
constexpr COLORREF kBlack = 0;
} // namespace

// Repeated clicks on one header go through three states and then drop the sort: {0, false} with k
// = 2 gives {2, false}, then {2, true}, then {0, false}. Another header always starts unreversed.
ResultsViewLayout::SortState ResultsViewLayout::OnSortHeader(SortState state, int k) {
    if (state.mode != k) return {k, false};
    if (state.reversed) return {0, false};
    return {k, true};
}

// The second value is the column step. An unknown name falls back to size 16 but keeps oldStep,
// whereas Small sets the step to 0.
ResultsViewLayout::FontChoice ResultsViewLayout::FontForName(const std::u16string& name, int oldStep) {
    if (plat::EqualsNoCase(name, u"Large")) return {24, 8};
    if (plat::EqualsNoCase(name, u"Medium")) return {20, 4};
    if (plat::EqualsNoCase(name, u"Small")) return {16, 0};
    if (plat::EqualsNoCase(name, u"PrintTextFont")) return {90, 0};
    if (plat::EqualsNoCase(name, u"MultiPrintTextFont")) return {75, 0};
    return {16, oldStep};
}

std::u16string ResultsViewLayout::FontName(bool printing, bool multiPrinting, const std::u16string& setting) {
    // A multi-print also sets the printing flag; its smaller font must still win.
    if (multiPrinting) return u"MultiPrintTextFont";
    if (printing) return u"PrintTextFont";
    return setting.empty() ? std::u16string(u"Small") : setting;
}

// Printed columns scale with a and ignore the step. On screen a step of 8 gives 0, 41, 103, 154,
// 230, 280. The last two are fixed, so a step above 33 would push the fourth column past 230.
std::array<int, 6> ResultsViewLayout::Columns(bool printing, int step, int a) {
    if (printing) return {0, 15 * a, 25 * a, 35 * a, 55 * a, 75 * a};
    return {0, 33 + step, 87 + 2 * step, 130 + 3 * step, 230, 280};
}

// The current size is kept while it lies within a tolerance band, so small content changes do not
// resize the scroll area. With runningHeight 1000 and h 20, a cy from 1010 to 1040 stays. Outside
// the band, in either direction, both dimensions are set anew.
Size ResultsViewLayout::ScrollSize(Size current, int runningHeight, int contentWidth, int h, int w) {
    if (current.cy < runningHeight + h / 2 || current.cy > runningHeight + 2 * h || current.cx < contentWidth + w / 2 ||
        current.cx > contentWidth + 2 * w)
        return Size{contentWidth + w, runningHeight + h};
    return current;
}

std::vector<TableText> ResultsViewLayout::CalCheckLines(const CalCheck& c, int x, int y, int h, int a, int* height) {
    std::vector<TableText> out;
    const std::u16string idLabel = LoadStringById(210);
    out.push_back({idLabel, kBlack, x, y});
    // Values start two character widths after their label: a 10-character label with a = 8 puts
    // the value at x + 96.
    out.push_back({c.testId.empty() ? LoadStringById(274) : c.testId, kBlack,
                   x + (static_cast<int>(idLabel.size()) + 2) * a, y});
    y += h;
    const bool failed = c.status == 3 || c.status == 5 || c.status == 6;
    out.push_back({LoadStringById(c.embedded ? 207 : 227) + u" - " + LoadStringById(failed ? 208 : 209), kBlack, x, y});
    y += h;
    const std::u16string rate = LoadStringById(386);
    out.push_back({rate, kBlue, x, y});
    out.push_back({plat::Format(u"%.0f", c.countRate), kGreen, x + (static_cast<int>(rate.size()) + 2) * a, y});
    y += h;
    const std::u16string resolution = LoadStringById(387);
    out.push_back({resolution, kBlue, x, y});
    out.push_back({plat::Format(u"%d", c.resolution), kGreen, x + (static_cast<int>(resolution.size()) + 2) * a, y});
    // The height counts all four rows, although y has advanced only three times by now. Callers
    // that need no height pass null.
    if (height) *height = 4 * h;
    return out;
}

std::vector<TableText> ResultsViewLayout::NoResultLines(int x, int y) {
    return {{LoadStringById(219), kBlue, x, y}};
}
