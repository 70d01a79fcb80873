// Reading cells of a query's rows by column name.
#include "RecordSet.h"
#include "platform/Text.h"

// Looks up column names by index and cells by row and column name in rows held in memory. An
// out-of-range index still allocates an empty string beside the error code.
plat::HRESULT RecordSet::GetColumnName(int column, plat::BSTR* out) {
    if (!out) return plat::E_POINTER;
    const bool inRange = column >= 0 && column < GetColumnCount();
    *out = plat::SysAllocString(inRange ? columns_[static_cast<std::size_t>(column)].c_str() : u"");
    return inRange ? plat::S_OK : plat::E_INVALIDARG;
}

// Names match without regard to case, and the first matching column wins.
plat::HRESULT RecordSet::GetCell(int row, const char16_t* column, plat::VARIANT* out) {
    if (!out || !column) return plat::E_POINTER;
    if (row < 0 || row >= GetRowCount()) return plat::E_INVALIDARG;
    for (std::size_t c = 0; c < columns_.size(); ++c)
        if (plat::EqualsNoCase(columns_[c], column))
            return plat::VariantCopy(out, &rows_[static_cast<std::size_t>(row)][c]);
    return plat::E_INVALIDARG;
}
