// Out-of-line destructor anchoring the device-context interface.
#include "platform/gui/DeviceContext.h"
#include <algorithm>
#include <utility>

namespace plat::gui {

// Keeps the drawing state that concrete device contexts share and splits text into lines and
// tabbed pieces for them. Selecting a pen, font or clip stores the new value before calling its
// hook, so an override can read it from the member. The text helpers measure through the derived
// class's GetTextExtent, so their results follow that class's metrics.
DeviceContext::~DeviceContext() = default;

Point DeviceContextBase::MoveTo(int x, int y) {
    const Point old = position_;
    position_ = Point{x, y};
    return old;
}

Pen DeviceContextBase::SelectPen(const Pen& pen) {
    const Pen old = pen_;
    pen_ = pen;
    OnPenSelected();
    return old;
}

Font DeviceContextBase::SelectFont(const Font& font) {
    const Font old = font_;
    font_ = font;
    OnFontSelected();
    return old;
}

COLORREF DeviceContextBase::SetTextColor(COLORREF color) { return std::exchange(textColor_, color); }

COLORREF DeviceContextBase::SetBkColor(COLORREF color) { return std::exchange(bkColor_, color); }

int DeviceContextBase::SetBkMode(int mode) { return std::exchange(bkMode_, mode); }

// Null turns clipping off but leaves the old rectangle in clip_, so clipped_ has to be checked
// before clip_ is used.
void DeviceContextBase::SelectClipRect(const Rect* rect) {
    clipped_ = rect != nullptr;
    if (rect) clip_ = *rect;
    OnClipSelected();
}

} // namespace plat::gui

namespace plat::gui {

namespace {
// Without DT_SINGLELINE a CR, an LF or a CR-LF / LF-CR pair ends a line; a stray CR is never
// drawn as a glyph of its own.
std::u16string OneBreakPerLine(std::u16string_view text) {
    std::u16string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c != u'\r' && c != u'\n') {
            out += c;
            continue;
        }
        out += u'\n';
        // Only a differing partner is swallowed: CR-LF gives one break, while LF-LF gives two and
        // keeps the blank line.
        if (i + 1 < text.size() && text[i + 1] != c && (text[i + 1] == u'\r' || text[i + 1] == u'\n')) ++i;
    }
    return out;
}
} // namespace

// DT_SINGLELINE overrides DT_WORDBREAK. The result holds at least one line, an empty one for empty
// text, and width matters only for wrapping and the ellipsis.
std::vector<std::u16string> DeviceContextBase::TextLines(std::u16string_view original, int width, unsigned format) {
    std::vector<std::u16string> lines;
    const auto fits = [&](std::u16string_view s) { return GetTextExtent(s).cx <= width; };
    const std::u16string broken = (format & DT_SINGLELINE) ? std::u16string(original) : OneBreakPerLine(original);
    const std::u16string_view text = broken;
    if (!(format & DT_SINGLELINE) && !(format & DT_WORDBREAK) && text.find(u'\n') != std::u16string_view::npos) {
        for (std::size_t start = 0;;) {
            const std::size_t end = std::min(text.find(u'\n', start), text.size());
            lines.emplace_back(text.substr(start, end - start));
            // Tested after the line is stored, so text ending in a break yields a last empty line.
            if (end == text.size()) break;
            start = end + 1;
        }
        return lines;
    }
    if ((format & DT_WORDBREAK) && !(format & DT_SINGLELINE)) {
        std::size_t start = 0;
        while (start <= text.size()) {
            const std::size_t end = std::min(text.find(u'\n', start), text.size());
            std::u16string_view paragraph = text.substr(start, end - start);
            std::u16string line;
            std::size_t i = 0;
            while (i < paragraph.size()) {
                const std::size_t space = std::min(paragraph.find(u' ', i), paragraph.size());
                const std::u16string_view word = paragraph.substr(i, space - i);
                std::u16string candidate = line.empty() ? std::u16string(word) : line + u" " + std::u16string(word);
                // An empty line accepts any word, so a word wider than width stays whole on its
                // own line.
                if (!line.empty() && !fits(candidate)) {
                    lines.push_back(line);
                    line = std::u16string(word);
                } else {
                    line = std::move(candidate);
                }
                i = space + 1;
            }
            lines.push_back(line);
            if (end == text.size()) break;
            start = end + 1;
        }
        return lines;
    }
    std::u16string line(text);
    // Drops characters from the end until the rest fits with the dots; if nothing fits, the dots
    // alone remain, even when too wide.
    if ((format & DT_END_ELLIPSIS) && !fits(line)) {
        while (!line.empty() && !fits(line + u"...")) line.pop_back();
        line += u"...";
    }
    lines.push_back(std::move(line));
    return lines;
}

} // namespace plat::gui

namespace plat::gui {

std::vector<DeviceContextBase::TabbedPiece> DeviceContextBase::TabbedPieces(int x, std::u16string_view text,
                                                                            int tabStop, int tabOrigin) {
    // The inner max keeps the stop above zero, as it divides below.
    if (tabStop <= 0) tabStop = 8 * std::max(1, GetTextMetrics().aveCharWidth);
    std::vector<TabbedPiece> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t tab = std::min(text.find(u'\t', start), text.size());
        const std::u16string piece(text.substr(start, tab - start));
        if (!piece.empty()) pieces.push_back(TabbedPiece{x, piece});
        if (tab == text.size()) break;
        const int end = x + GetTextExtent(piece).cx;
        // The next stop strictly right of where the piece ended.
        const int stops = (end - tabOrigin) / tabStop + 1;
        // With origin 10 and stop 40, a piece ending at 50 gives 2 stops, so the next starts at
        // 90, not 50. An end far left of the origin gives a negative count, which the max turns
        // into the origin itself.
        x = tabOrigin + std::max(0, stops) * tabStop;
        start = tab + 1;
    }
    return pieces;
}

} // namespace plat::gui
