// The element table of the results view: unit header, rows, not-detected section and sorts.
#include "display/ElementTable.h"
#include "common/Elements.h"
#include "display/GradeUIHelper.h"
#include "platform/Text.h"
#include "platform/gui/StringTable.h"
#include <algorithm>
#include <cmath>
#include <cstring>

using namespace plat::gui;

namespace {
// Turns analysis rows into a table of positioned, coloured texts and clickable header areas, and
// paints those texts. Rows are sorted as ElementResultRow values and then turned into
// ResultRowRecord values, from which Layout builds the header, the detected rows and the
// not-detected section in that order. Layout places its text through one Builder, which keeps the
// running line and column, so each section starts where the one before it ended. Number formats
// come from the mode's settings, are checked before use and may be replaced by the precision
// rules. Draw only paints a finished layout.
constexpr COLORREF kBlue = Rgb(0, 0, 255);
constexpr COLORREF kRed = Rgb(255, 0, 0);
constexpr COLORREF kGreen = Rgb(50, 150, 50);
constexpr COLORREF kBlack = 0;

// Defaults used when the mode has no usable format text.
const char16_t* DefaultFormat(int index) {
    // CheckedFormat hands these back without checking them, so each must hold exactly one
    // conversion: an integer one for index 6, a real one for the others.
    switch (index) {
    case 5: return u"< %.1f";
    case 6: return u"> %d%%";
    case 11: return u"< %.2f";
    default: return u"%.2f";  // 1 value, 4 error
    }
}

bool IsOneOf(int value, std::initializer_list<int> values) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

// Magnitude bounds shared by the precision rules: below b[0] four decimals ... else none.
const char16_t* ByBounds(double v, double b0, double b1, double b2, double b3) {
    // The bounds are exclusive: with 1, 100, 1000 and 10000 a value of 100 is past the second
    // bound and prints as "100.00". NaN fails every comparison and gets no decimals.
    if (v < b0) return u"%.4f";
    if (v < b1) return u"%.3f";
    if (v < b2) return u"%.2f";
    if (v < b3) return u"%.1f";
    return u"%0.0f";
}

// The argument is passed as a double, so the format must hold one real conversion; an integer
// format such as index 6 must not come through here.
std::u16string Fmt(const std::u16string& format, double value) { return plat::Format(format.c_str(), value); }

// A detection limit above zero shown as "< 0.0" says nothing: the format's "%.Nf" gets the digits
// that make it non-zero, as the element's own value would have them (six at most).
std::u16string LimitText(const std::u16string& format, double limit) {
    std::u16string text = Fmt(format, limit);
    const auto nonZero = [](const std::u16string& t) { return t.find_first_of(u"123456789") != std::u16string::npos; };
    const std::size_t at = format.find(u"%.");
    // A format without "%." followed by an "f", such as "%0.0f", has no precision that can be
    // replaced and keeps its first text.
    std::size_t end = at == std::u16string::npos ? at : format.find(u'f', at);
    // Written as a negated comparison so that a NaN limit returns here too, as zero and negative
    // limits do.
    if (!(limit > 0.0) || nonZero(text) || end == std::u16string::npos) return text;
    // With "< %.1f" and a limit of 0.03 the first text is "< 0.0"; one digit gives the same, two
    // give "< 0.03" and the loop ends. The text around the conversion is kept.
    for (int digits = 1; digits <= 6 && !nonZero(text); ++digits)
        text = Fmt(format.substr(0, at) + plat::Format(u"%%.%df", digits) + format.substr(end + 1), limit);
    return text;
}

// The search for the terminator stops after 3 characters of the symbol and 256 of the name, so a
// field filled to its end is read no further. An empty symbol leads to the name, which is how the
// Cl+Br row is found.
std::u16string SymbolOrName(const ElementResultRow& row) {
    std::u16string symbol(row.symbol, std::find(row.symbol, row.symbol + 3, u'\0'));
    if (!symbol.empty()) return symbol;
    return std::u16string(row.name, std::find(row.name, row.name + 256, u'\0'));
}

// One table line being built: up to six cells with colours.
struct Line {
    // Cell 0 is the element, 1 the value, 2 the error; 3 to 5 hold grade ranges, or cell 3 a
    // status.
    std::array<std::u16string, 6> cells;
    // Zero is also kBlack, so a line whose colours are never set paints black.
    std::array<COLORREF, 6> colours{};
};

// Keeps references to the settings and the layout, so both must outlive it. Positions are advanced
// only by NewLine and WrapCheck; Draw leaves them alone.
class Builder {
public:
    Builder(const ElementTableSettings& s, ElementTableLayout& out) : s_(s), out_(out), x_(s.x), y_(s.y) {}

    void NewLine() { y_ += s_.lineHeight; }
    void WrapCheck() {
        // Called after NewLine, so it asks whether the coming line would reach the bottom: with a
        // line height of 20 and a bottom of 400, a line at 380 already moves to the next column.
        // It reads out_.columnSpan, which Layout must have set by then.
        if (s_.columnWrap && y_ + s_.lineHeight >= s_.clientBottom) {
            y_ = top_;
            ++column_;
            x_ = column_ * out_.columnSpan;
        }
    }
    // Remembers the header's line as the height at which wrapped columns start; the header itself
    // is not repeated there.
    void MarkTop() { top_ = y_; }
    int Y() const { return y_; }
    // The column offsets are passed in because Layout works on its own changed copy of them. The
    // count may not exceed six, and empty cells add no text.
    void Draw(const Line& line, int count, const std::array<int, 6>& c) {
        for (int i = 0; i < count; ++i) {
            if (line.cells[i].empty()) continue;
            out_.texts.push_back({line.cells[i], line.colours[i], x_ + c[i], y_});
        }
    }

private:
    const ElementTableSettings& s_;
    ElementTableLayout& out_;
    int x_;
    int y_;
    int top_ = 0;
    int column_ = 0;
};

bool GradeColumnsShown(const ElementTableSettings& s) {
    return s.showGradeComparison && IsOneOf(s.modeId, {5, 15});
}
} // namespace

// The text ends up in a printf-like call with a single argument, so it must hold exactly one
// conversion of the kind that argument has. "> %d%%" passes for an integer, since "%%" is not a
// conversion; "%s" or "%.2f %.2f" gives the fallback.
std::u16string CElementTable::CheckedFormat(const std::u16string& candidate, FormatArgument argument,
                                            const char16_t* fallback) {
    if (candidate.empty()) return fallback;
    int conversions = 0;
    for (std::size_t i = 0; i < candidate.size(); ++i) {
        if (candidate[i] != u'%') continue;
        ++i;
        if (i < candidate.size() && candidate[i] == u'%') continue;
        while (i < candidate.size() && std::u16string_view(u"-+ #0").find(candidate[i]) != std::u16string_view::npos) ++i;
        while (i < candidate.size() && candidate[i] >= u'0' && candidate[i] <= u'9') ++i;
        if (i < candidate.size() && candidate[i] == u'.') {
            ++i;
            while (i < candidate.size() && candidate[i] >= u'0' && candidate[i] <= u'9') ++i;
        }
        // One length letter is passed over. In "%lld" the second one is then taken for the type,
        // which refuses the text.
        if (i < candidate.size() && (candidate[i] == u'l' || candidate[i] == u'h')) ++i;
        if (i >= candidate.size()) return fallback;
        // A width given as "*" also ends up here as the type and is refused, since it would ask
        // for a second argument.
        const char16_t type = candidate[i];
        const bool real = std::u16string_view(u"fFeEgG").find(type) != std::u16string_view::npos;
        const bool integer = std::u16string_view(u"diu").find(type) != std::u16string_view::npos;
        if (argument == FormatArgument::Real ? !real : !integer) return fallback;
        ++conversions;
    }
    // A text with no conversion at all is refused as well, because the number would never show.
    return conversions == 1 ? candidate : std::u16string(fallback);
}

// Index 6 is the one format filled with the percent cap and so needs an integer conversion; the
// rest take a double. An index missing from the settings counts as an empty text and gets the
// default.
std::u16string CElementTable::ModeFormat(const ElementTableSettings& s, int index) {
    const auto it = s.modeStrings.find(index);
    return CheckedFormat(it == s.modeStrings.end() ? std::u16string() : it->second,
                         index == 6 ? FormatArgument::Integer : FormatArgument::Real, DefaultFormat(index));
}

std::u16string CElementTable::UnitHeader(const ElementTableSettings& s) {
    const int m = s.modeId;
    if (IsOneOf(m, {4, 5, 7, 8, 9, 10, 14, 15, 16, 19, 21, 31, 33})) return s.modeUnitText;
    if (m == 11) return LoadStringById(492);
    if (IsOneOf(m, {22, 24, 29})) return LoadStringById(379) + u"\\%";
    if (m == 26) return s.resultUnitText.empty() ? LoadStringById(379) : s.resultUnitText;
    if (m == 27) return LoadStringById(790);
    return u"%";
}

// The first case that fits wins: ready-made text, a value below its limit, a large value shown as
// percent, then the plain number. The error cell stays empty unless the case fills it and errors
// are switched on.
void CElementTable::FormatValueCells(const ElementTableSettings& s, const ResultRowRecord& r, std::u16string& value,
                                     std::u16string& error) {
    value.clear();
    error.clear();
    if (!r.valueText.empty()) {
        value = r.valueText;
        if (s.showError) error = r.errorText;
        return;
    }
    if (r.belowLimit && s.modeId != 26) {
        // The limit shown here is never under 0.1, so a limit of 0.03 reads "< 0.1" with the
        // default format.
        const double limit = std::max(r.detectionLimit, 0.1);
        value = LimitText(ModeFormat(s, 5), limit);
        if (s.errorScaledPrecision && r.error < 2) value = LimitText(ModeFormat(s, 11), limit);
        return;
    }
    // 10000 units make one percent: a threshold of 5 takes in concentrations from 50000 up, and
    // 123456 then reads "12.35%". A threshold of zero switches this off.
    const bool large = s.percentThreshold > 0 && s.unitIndex == 1 &&
                       s.percentThreshold * 10000.0 <= r.concentration;
    if (large) {
        // With a cap of 99, anything from 990000 up reads "> 99%" by default and gets no error.
        if (s.allowPercentCap && s.percentCap * 10000.0 <= r.concentration) {
            value = plat::Format(ModeFormat(s, 6).c_str(), s.percentCap);
            return;
        }
        value = plat::Format(u"%0.2f%%", r.concentration / 10000.0);
        if (s.showError) {
            const double e = r.error / 10000.0;
            // An error below 0.005 percent would round to "0.00" and look exact, so ".01" stands
            // in for it.
            error = e >= 0.005 ? plat::Format(u"%0.2f", e) : std::u16string(u".01");
        }
        return;
    }
    std::u16string vf = ModeFormat(s, 1);
    std::u16string ef = ModeFormat(s, 4);
    // From here on each rule that applies replaces the formats chosen before it, so the order of
    // these blocks decides which one wins.
    if (s.magnitudeScaledPrecision) {
        // The magnitude counts without its sign: -250 gets two decimals like 250, where the signed
        // value would fall under the first bound and get four.
        vf = ByBounds(std::fabs(r.concentration), 1, 100, 1000, 10000);
        ef = ByBounds(r.error, 1, 100, 1000, 10000);
    }
    if (s.errorScaledPrecision) {
        // The error sets the decimals of both cells: an error of 0.05 lies below 0.2 and gives two
        // decimals to each.
        vf = ByBounds(r.error, 0.002, 0.02, 0.2, 2);
        ef = vf;
    }
    // Very small errors override all options above. An error of 0.005 gives three decimals, so 1.2
    // reads "1.200"; an error of exactly zero gives one.
    if (r.error == 0.0) vf = ef = u"%.1f";
    else if (r.error < 0.001) vf = ef = u"%.4f";
    else if (r.error < 0.01) vf = ef = u"%.3f";
    value = Fmt(vf, r.concentration);
    if (s.showError) error = Fmt(ef, r.error);
}

std::u16string CElementTable::FormatNotDetected(const ElementTableSettings& s, const ResultRowRecord& r,
                                                double limit) {
    // The mode's own format stays only where no rule below replaces it, for example for a limit of
    // 5 without the scaling options.
    std::u16string fmt = ModeFormat(s, 5);
    if (s.errorScaledPrecision && s.unitIndex == 1) {
        if (r.error < 0.2) fmt = u"ND    < %.2f";
        else if (r.error < 2) fmt = u"ND    < %.1f";
    } else if (s.unitIndex == 1) {
        if (limit < 0.2) fmt = u"ND    < %.2f";
        else if (limit < 2) fmt = u"ND    < %.1f";
    }
    // Runs last and so overrides the choices above: a limit of 0.5 gives four decimals, one of 250
    // gives two.
    if (s.magnitudeScaledPrecision) {
        if (limit < 1) fmt = u"ND    < %.4f";
        else if (limit < 100) fmt = u"ND    < %.3f";
        else if (limit < 1000) fmt = u"ND    < %.2f";
        else if (limit < 10000) fmt = u"ND    < %.1f";
        else fmt = u"ND    < %0.0f";
    }
    // No lower bound of 0.1 applies here, so small limits do occur: 0.004 under "%.2f" would read
    // 0.00 and is widened to 0.004.
    return LimitText(fmt, limit);
}

// Both loops start at zero, and the result is still ascending: the first pass brings the largest
// number to the front, and each later pass inserts row i into the sorted rows before it. Rows with
// equal numbers may change places, so another sort can order them differently.
void CElementTable::SortByAtomicNumber(std::vector<ElementResultRow>& rows) {
    const std::size_t n = rows.size();
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j)
            if (rows[i].atomicNumber < rows[j].atomicNumber) std::swap(rows[i], rows[j]);
}

namespace {
// The same exchange sort with the comparison turned round, so larger keys come first. Reversing
// afterwards also turns round the rows with equal keys.
template <typename Key>
void SortDescending(std::vector<ElementResultRow>& rows, bool reversed, Key key) {
    const std::size_t n = rows.size();
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j)
            if (key(rows[j]) < key(rows[i])) std::swap(rows[i], rows[j]);
    if (reversed) std::reverse(rows.begin(), rows.end());
}
} // namespace

void CElementTable::SortByConcentration(std::vector<ElementResultRow>& rows, bool reversed) {
    SortDescending(rows, reversed, [](const ElementResultRow& r) { return r.concentration; });
}

void CElementTable::SortByError(std::vector<ElementResultRow>& rows, bool reversed) {
    SortDescending(rows, reversed, [](const ElementResultRow& r) { return r.error; });
}

// The map yields its positions in ascending order. With Fe at 1 and Cu at 2, the rows Cu, Ni, Fe
// become Fe, Cu, Ni: rows that no entry names follow at the end in their old order.
void CElementTable::SortByConfiguredOrder(std::vector<ElementResultRow>& rows,
                                          const std::map<int, std::u16string>& order) {
    std::vector<ElementResultRow> sorted;
    std::vector<bool> placed(rows.size(), false);
    for (const auto& [position, symbol] : order) {
        (void)position;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // The placed mark keeps a symbol listed twice from copying its rows twice; several
            // rows with one symbol all go to its first position.
            if (!placed[i] && plat::EqualsNoCase(symbol, SymbolOrName(rows[i]))) {
                sorted.push_back(rows[i]);
                placed[i] = true;
            }
        }
    }
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (!placed[i]) sorted.push_back(rows[i]);
    rows = std::move(sorted);
}

// Sort modes 1 to 3 are taken as they are, and any other value falls back to the system order. The
// reversed flag has no effect on atomic number or configured order. Null rows or a count of zero
// or less give an empty list.
std::vector<ElementResultRow> CElementTable::SortedCopy(const ElementResultRow* rows, int count, int sortMode,
                                                        bool reversed, int systemOrderMode,
                                                        const std::map<int, std::u16string>& order) {
    std::vector<ElementResultRow> copy;
    if (rows && count > 0) copy.assign(rows, rows + count);
    switch (sortMode) {
    case 1: SortByAtomicNumber(copy); break;
    case 2: SortByConcentration(copy, reversed); break;
    case 3: SortByError(copy, reversed); break;
    default:
        if (systemOrderMode == 1) SortByConcentration(copy, reversed);
        else if (systemOrderMode == 2) SortByConfiguredOrder(copy, order);
        else SortByAtomicNumber(copy);
        break;
    }
    return copy;
}

// Overwrites the first row named "Cl+Br", in any letter case, and reports whether there was one. A
// d of 1 makes RecordsFromRows treat the row as below its limit.
bool CElementTable::MergeChlorineBromine(std::vector<ElementResultRow>& rows, int a, int c, int d) {
    for (ElementResultRow& row : rows) {
        if (!plat::EqualsNoCase(std::u16string_view(row.name, std::find(row.name, row.name + 256, u'\0') - row.name),
                                u"Cl+Br"))
            continue;
        std::memset(row.name, 0, sizeof row.name);
        std::memcpy(row.name, u"Cl+Br", 5 * sizeof(char16_t));
        // With the symbol emptied, SymbolOrName returns the name "Cl+Br" for this row.
        std::memset(row.symbol, 0, sizeof row.symbol);
        // A number above every real element's puts the row last when sorting by atomic number.
        row.atomicNumber = 200;
        row.concentration = a;
        row.error = c;
        row.value = d;
        row.flag = 1;
        return true;
    }
    return false;
}

// Limits are matched to rows by index, so they must be in the order the rows have after sorting; a
// missing one counts as 0. Fields not set here, such as visible and status, keep the record's
// defaults.
std::vector<ResultRowRecord> CElementTable::RecordsFromRows(const std::vector<ElementResultRow>& rows,
                                                            const std::vector<double>& detectionLimits) {
    std::vector<ResultRowRecord> records;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        ResultRowRecord r;
        r.name = std::u16string(rows[i].name, std::find(rows[i].name, rows[i].name + 256, u'\0'));
        if (r.name.empty()) r.name = SymbolOrName(rows[i]);
        r.concentration = rows[i].concentration;
        r.error = rows[i].error;
        r.belowLimit = rows[i].value == 1;
        r.detectionLimit = i < detectionLimits.size() ? detectionLimits[i] : 0.0;
        records.push_back(std::move(r));
    }
    return records;
}

ElementTableLayout CElementTable::Layout(const ElementTableSettings& s, const std::vector<ResultRowRecord>& rows) {
    ElementTableLayout out;
    Builder b(s, out);
    // A copy, because the grade columns move the last two offsets.
    std::array<int, 6> c = s.columns;
    const int h = s.lineHeight;
    const bool grades = GradeColumnsShown(s);
    // The grade columns count this pass's match lines, never more than the cells hold.
    const int k = std::clamp(s.matchLineCount, 0, 3);

    b.NewLine();
    b.MarkTop();
    Line header;
    header.colours.fill(kBlue);
    header.cells[0] = LoadStringById(427);
    header.cells[1] = UnitHeader(s);
    if (s.showError) header.cells[2] = LoadStringById(218);
    const int y = b.Y();
    if (!s.printing) {
        out.regions.push_back({Rect{s.x, y, c[1] - 1, y + h}, TableHitRegion::Kind::SortByElement, 0});
        out.regions.push_back({Rect{c[1], y, c[2] - 1, y + h}, TableHitRegion::Kind::SortByConcentration, 0});
        if (s.showError) out.regions.push_back({Rect{c[2], y, c[3], y + h}, TableHitRegion::Kind::SortByError, 0});
    }
    // The number of cells drawn per line: element, value and error, plus whatever the mode adds.
    int j = 3;
    if (grades) {
        const int w = s.gradeColumnWidth;
        c[4] = c[3] + w;
        c[5] = c[4] + w;
        if (!s.showAllGrades) {
            j = 4;
            header.cells[3] = s.gradeColumnNames[0];
            if (!s.printing)
                out.regions.push_back({Rect{c[3], y, c[3] + w, y + h}, TableHitRegion::Kind::GradeColumn, 0});
        } else {
            j = k + 3;
            for (int i = 0; i < 3; ++i) {
                if (!s.printing)
                    out.regions.push_back(
                        {Rect{c[3 + i], y, c[3 + i] + w, y + h}, TableHitRegion::Kind::GradeColumn, i});
                // All three names are filled in, but only the first j cells are drawn, so names
                // beyond the match lines do not show.
                header.cells[3 + i] = s.gradeColumnNames[i];
            }
        }
    } else if (IsOneOf(s.modeId, {22, 24, 29})) {
        j = 4;
    } else if (s.modeId == 19) {
        j = 4;
        header.cells[3] = LoadStringById(221);
    }
    out.columnCount = j;
    b.Draw(header, j, c);
    out.contentWidth = c[j - 1] + (j >= 4 ? 100 : 50);
    // Must be set before the first WrapCheck, which multiplies it by the column number. With a
    // fourth column starting at 200 the content is 300 wide and columns repeat every 350, leaving
    // 50 between them.
    out.columnSpan = c[j - 1] + (j >= 4 ? 150 : 100);
    b.NewLine();
    b.WrapCheck();

    const bool statusColumn = IsOneOf(s.modeId, {22, 24, 29, 19});
    for (const ResultRowRecord& r : rows) {
        // Rows that are not visible are left for the not-detected section below; hidden ones
        // appear in neither.
        if (s.surfaceOnly || !r.visible || r.hidden) continue;
        Line line;
        line.cells[0] = r.name;
        const bool surface = !s.surfaceElementName.empty() && r.name == s.surfaceElementName &&
                             s.surfaceBulkState != 2;
        line.colours.fill(kBlack);
        for (int i = 0; i < 3; ++i) line.colours[i] = surface ? kBlue : kBlack;
        FormatValueCells(s, r, line.cells[1], line.cells[2]);
        if (grades) {
            const int z = ElementNumberFromSymbol(r.name, false, true);
            // Looked up even when there are no match lines, because its status also decides the
            // error cell further down.
            GradeUIHelper::RangeInfo first = GradeUIHelper::GradeRangeText(z, s.grades[0]);
            if (!s.showAllGrades) {
                for (int i = 0; i < 4; ++i) line.colours[i] = first.colour;
                line.cells[3] = first.rangeText;
            } else {
                for (int m = 0; m < k; ++m) {
                    const GradeUIHelper::RangeInfo info = m == 0 ? first : GradeUIHelper::GradeRangeText(z, s.grades[m]);
                    line.cells[3 + m] = info.rangeText;
                    if (m == 0)
                        for (int i = 0; i < 4; ++i) line.colours[i] = info.colour;
                    else
                        line.colours[3 + m] = info.colour;
                }
                // With several matches the element, value and error belong to no single grade and
                // go back to black; each range cell keeps its own colour.
                if (k > 1)
                    for (int i = 0; i < 3; ++i) line.colours[i] = kBlack;
            }
            if (first.status == kRangeNominal) line.cells[2] = LoadStringById(587);
        }
        if (statusColumn) {
            switch (r.status) {
            case 0: line.cells[3] = LoadStringById(422); line.colours[3] = kGreen; break;
            case 2: line.cells[3] = LoadStringById(423); line.colours[3] = kRed; break;
            case 3: line.cells[3] = LoadStringById(424); line.colours[3] = kBlack; break;
            default: line.cells[3].clear(); break;
            }
        }
        // Has to follow the grade block, which can put the nominal text into the error cell even
        // with errors switched off.
        if (!s.showError) line.cells[2].clear();
        b.Draw(line, j, c);
        b.NewLine();
        b.WrapCheck();
    }

    // Modes 7, 11 and 27 have this section whatever the option says, and mode 23 never has it.
    if (IsOneOf(s.modeId, {7, 11, 27}) || (s.showLod && s.modeId != 23)) {
        b.NewLine();
        Line title;
        title.colours.fill(kBlue);
        title.cells[0] = LoadStringById(290);
        b.Draw(title, 1, c);
        b.NewLine();
        b.WrapCheck();
        for (const ResultRowRecord& r : rows) {
            if (r.visible || r.hidden) continue;
            Line line;
            line.cells[0] = r.name;
            int count = 2;
            if (!r.valueText.empty()) {
                line.cells[1] = r.valueText;
                line.cells[2] = r.errorText;
                count = 3;
            } else {
                line.cells[1] = FormatNotDetected(s, r, r.detectionLimit);
            }
            b.Draw(line, count, c);
            b.NewLine();
            b.WrapCheck();
        }
    }
    out.bottom = b.Y();
    return out;
}

void CElementTable::Draw(DeviceContext& dc, const std::vector<TableText>& texts) {
    // This first call serves to fetch the colour in use, which is put back at the end.
    const COLORREF previous = dc.SetTextColor(0);
    for (const TableText& t : texts) {
        dc.SetTextColor(t.colour);
        dc.TextOut(t.x, t.y, t.text);
    }
    dc.SetTextColor(previous);
}
