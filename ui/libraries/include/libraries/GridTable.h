// The table the record editors show in their grid: columns, titles, one value list per column,
// the element, unit and yes/no columns with their choices, width fractions and read-only
// columns; shown in a grid, taken back from it, and turned into the record builder's rows.
#pragma once
#include "common/GradeRecordBuilder.h"
#include <array>
#include <set>
#include <string>
#include <vector>

class CGridCtrl;
struct PageContext;

struct GridTable {
    static constexpr int kMaxColumns = 20;
    using ColumnValues = std::array<std::vector<std::u16string>, kMaxColumns>;

    int columns = 0;
    int fixedColumns = 0;
    std::array<std::u16string, kMaxColumns> titles;
    ColumnValues values;  // values[c][r]: column c of data row r
    int elementColumn = -1;
    int unitColumn = -1;
    int yesNoColumn1 = -1;
    int yesNoColumn2 = -1;
    std::vector<std::u16string> elementChoices;
    std::vector<std::u16string> unitChoices;
    std::array<double, kMaxColumns> widthFractions{};
    bool widthsByFraction = false;
    std::set<int> readOnlyColumns;

    int Columns() const { return columns < kMaxColumns ? columns : kMaxColumns; }
    int Rows() const { return static_cast<int>(values[0].size()); }
    bool IsYesNo(int column) const { return column == yesNoColumn1 || column == yesNoColumn2; }

    // One data row per value of column 0 below the title row.
    void Show(CGridCtrl& grid, bool editable);
    // The grid's cells back into the values (yes/no cells as "1" or "0").
    void Take(const CGridCtrl& grid);
    // The rows as the builder takes them: element, columns 1 and 2, unit from column 3. A value
    // the grid showed unchanged (shown: the values when the grid was filled) keeps the record's.
    std::vector<CGradeRecordBuilder::Row> BuilderRows(const ColumnValues& shown) const;
};

// The message for a refused table: the system's texts for a duplicate and for a minimum above
// its maximum, ours naming the row for a value that is no number and an element without a slot.
std::u16string RecordRefusalText(const PageContext& context, const CGradeRecordBuilder::Outcome& outcome,
                                 const std::vector<CGradeRecordBuilder::Row>& rows);
