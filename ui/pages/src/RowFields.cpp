// Record-set cells through the fixed VARIANT conversions.
#include "pages/RowFields.h"
#include "pages/VariantConversions.h"

namespace {

// One body for both table types, since all it needs is GetCell. The caller's out changes only when
// S_OK is returned, so a default put there beforehand survives a missing column or an empty cell.
template <typename Table, typename T> plat::HRESULT ReadCell(Table* rows, int row, const char16_t* column, T& out) {
    if (!rows || !column) return plat::E_POINTER;
    plat::Variant cell;
    if (const plat::HRESULT hr = rows->GetCell(row, column, &cell); hr < 0) return hr;
    // SQL NULL is no value of any type.
    if (cell.vt == plat::VT_NULL || cell.vt == plat::VT_EMPTY) return plat::DISP_E_TYPEMISMATCH;
    // The conversion works on a copy, so one that fails part way cannot disturb out.
    T value = out;
    if (const plat::HRESULT hr = FromVariant(cell, value); hr < 0) return hr;
    out = value;
    return plat::S_OK;
}

} // namespace

plat::HRESULT GetRowFieldInt(QelRecordSet* rows, int row, const char16_t* column, int& out) {
    return ReadCell(rows, row, column, out);
}

plat::HRESULT GetRowFieldString(QelRecordSet* rows, int row, const char16_t* column, std::u16string& out) {
    return ReadCell(rows, row, column, out);
}

plat::HRESULT GetRowFieldDouble(QelRecordSet* rows, int row, const char16_t* column, double& out) {
    return ReadCell(rows, row, column, out);
}

// Gives the same error codes as the record-set version, so callers can treat both kinds of table
// alike.
plat::HRESULT GetCsvFieldInt(QelCsvTable* rows, int row, const char16_t* column, int& out) {
    return ReadCell(rows, row, column, out);
}

plat::HRESULT GetCsvFieldString(QelCsvTable* rows, int row, const char16_t* column, std::u16string& out) {
    return ReadCell(rows, row, column, out);
}
