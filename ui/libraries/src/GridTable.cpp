// Showing the editors' table in the grid and taking it back.
#include "libraries/GridTable.h"
#include "pages/PageText.h"
#include "pages/GridCtrl.h"
#include "pages/PageContext.h"
#include "platform/Text.h"

namespace {

// Text numbers used by RecordRefusalText. The last two are format texts that take a row number
// counted from 1 and then the offending text.
constexpr int kDuplicate = 150;
constexpr int kOrder = 160;
constexpr int kNotANumber = 9113;
constexpr int kNoSlot = 9114;


}  // namespace

// Fills the grid column by column from titles, choices and values. It also changes values, so a
// table has to pass through here before Take or BuilderRows index it by row.
void GridTable::Show(CGridCtrl& grid, bool editable) {
    const int n = Columns();
    const int rows = Rows();
    grid.SetEditable(editable);
    grid.SetGridSize(n, rows);
    for (int c = 0; c < n; ++c) grid.SetColumnTitle(c, Q(titles[static_cast<std::size_t>(c)]));
    QStringList elements, units;
    for (const auto& e : elementChoices) elements << Q(e);
    for (const auto& u : unitChoices) units << Q(u);
    for (int c = 0; c < n; ++c) {
        auto& column = values[static_cast<std::size_t>(c)];
        // Short columns are padded with empty texts. Take writes by row and column without
        // checking sizes and relies on this.
        column.resize(static_cast<std::size_t>(rows));
        for (int r = 0; r < rows; ++r) {
            const QString text = Q(column[static_cast<std::size_t>(r)]);
            // The first matching kind wins: element list, unit list, Yes/No, plain text. In a
            // Yes/No column just "1" shows as Yes; "0", an empty text or anything else shows as
            // No, and Take then brings it back as "0".
            if (c == elementColumn) grid.SetComboCell(r, c, elements, false, text);
            else if (c == unitColumn) grid.SetComboCell(r, c, units, true, text);
            else if (IsYesNo(c))
                grid.SetComboCell(r, c, {QStringLiteral("Yes"), QStringLiteral("No")}, false,
                                  text == QLatin1String("1") ? QStringLiteral("Yes") : QStringLiteral("No"));
            else grid.SetCellText(r, c, text);
            // Applied after the cell has been filled, whatever its kind.
            if (readOnlyColumns.count(c)) grid.SetCellReadOnly(r, c);
        }
    }
    grid.resizeColumnsToContents();
    // Comes after the fit to contents, so the fractions have the last word. widthFractions must
    // hold at least as many entries as there are columns.
    if (widthsByFraction) grid.SetColumnWidthsByFraction(std::vector<double>(widthFractions.begin(), widthFractions.begin() + n));
    grid.viewport()->update();
}

// The reverse of Show: Yes in any letter case becomes "1", other texts in a Yes/No column become
// "0", and the remaining columns are taken as they stand, without trimming. Rows that the grid
// lacks keep their old values.
void GridTable::Take(const CGridCtrl& grid) {
    const int n = Columns();
    for (int r = 0; r < Rows() && r < grid.rowCount(); ++r)
        for (int c = 0; c < n; ++c) {
            const QString text = grid.CellText(r, c);
            values[static_cast<std::size_t>(c)][static_cast<std::size_t>(r)] =
                IsYesNo(c) ? (text.compare(QLatin1String("Yes"), Qt::CaseInsensitive) == 0 ? u"1" : u"0")
                           : text.toStdU16String();
        }
}

// Reads columns 0 to 3 as element, first value, second value and unit, whatever elementColumn and
// unitColumn say. A value counts as kept when its text equals the one shown for the same element:
// if "Fe" was shown with "0.5" and now stands two rows lower with "0.5", it is kept, while "0.50"
// is not, since texts are compared and not numbers.
std::vector<CGradeRecordBuilder::Row> GridTable::BuilderRows(const ColumnValues& shown) const {
    // Found by element, so a row that moved keeps its value too.
    auto kept = [&shown](int column, const std::u16string& element, const std::u16string& text) {
        // The shown copy is indexed directly, so it must have columns 0 to 2; the current values
        // may have fewer, as the reader below gives an empty text for a missing column.
        const auto& elements = shown[0];
        const auto& texts = shown[static_cast<std::size_t>(column)];
        for (std::size_t r = 0; r < elements.size() && r < texts.size(); ++r)
            if (plat::EqualsNoCase(elements[r], element)) return texts[r] == text;
        // An element that was not in the table when it was shown has nothing to keep. When an
        // element was shown twice, its first row decides.
        return false;
    };
    const int n = Columns();
    std::vector<CGradeRecordBuilder::Row> rows;
    for (int p = 0; p < Rows(); ++p) {
        auto value = [&](int c) {
            return c < n ? values[static_cast<std::size_t>(c)][static_cast<std::size_t>(p)] : std::u16string();
        };
        CGradeRecordBuilder::Row row;
        row.element = value(0);
        row.first = value(1);
        row.second = value(2);
        row.unit = value(3);
        row.firstKept = kept(1, row.element, row.first);
        row.secondKept = kept(2, row.element, row.second);
        rows.push_back(std::move(row));
    }
    return rows;
}

// Turns the builder's refusal into a message. The rows must be the same ones given to the builder,
// because outcome.row is an index into them; an index outside them gives an empty text. Index 0 is
// reported as row 1.
std::u16string RecordRefusalText(const PageContext& context, const CGradeRecordBuilder::Outcome& outcome,
                                 const std::vector<CGradeRecordBuilder::Row>& rows) {
    using Error = CGradeRecordBuilder::Error;
    if (outcome.row < 0 || outcome.row >= static_cast<int>(rows.size())) return {};
    const auto& row = rows[static_cast<std::size_t>(outcome.row)];
    switch (outcome.error) {
    case Error::Duplicate: return context.String(kDuplicate);
    case Error::MinimumAboveMaximum: return context.String(kOrder);
    case Error::UnknownElement:
        return plat::Format(context.String(kNoSlot).c_str(), outcome.row + 1, row.element.c_str());
    case Error::NotANumber: {
        float ignored = 0.0f;
        // The outcome names the row but not which of its two values failed, so the first is read
        // again. With "0.5" and "x" the first reads well and "x" is reported; with "x" first, the
        // first is reported.
        const std::u16string& bad = CGradeRecordBuilder::ReadValue(row.first, ignored) ? row.second : row.first;
        return plat::Format(context.String(kNotANumber).c_str(), outcome.row + 1, bad.c_str());
    }
    case Error::None: break;
    }
    return {};
}
