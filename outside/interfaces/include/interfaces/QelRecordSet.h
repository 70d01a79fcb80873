// The rows a database query returns, read by row and column name.
#pragma once
#include "framework/QelObject.h"

inline constexpr const char16_t* kQelRecordSetId = u"{5E0C7A4B-3F1D-4C2E-9A61-2D7B8E4F1C30}";

class QelRecordSet : public QelObject {
public:
    virtual int GetRowCount() = 0;
    virtual int GetColumnCount() = 0;
    // The name of column n (0-based), empty when out of range.
    virtual plat::HRESULT GetColumnName(int column, plat::BSTR* out) = 0;
    // One cell: integers as VT_I4 (VT_I8 when wider), reals as VT_R8, texts as VT_BSTR, SQL NULL as
    // VT_NULL. E_INVALIDARG for a row out of range or an unknown column (names ignore letter case);
    // *out is then untouched. The caller clears *out.
    virtual plat::HRESULT GetCell(int row, const char16_t* column, plat::VARIANT* out) = 0;

protected:
    ~QelRecordSet() = default;
};
