// A CSV file read as a table: the header row names the columns, every further row is a row of
// cells addressed by column name.
#pragma once
#include "framework/QelObject.h"

inline constexpr const char16_t* kQelCsvTableId = u"{A86027FE-A195-4d00-8EC7-0704254239A9}";

class QelCsvTable : public QelObject {
public:
    // Reads the file (fields quoted as RFC 4180 has them; the separator, comma, semicolon or tab,
    // is the one the header row uses; UTF-8 with or without a byte-order mark, else Windows-1251).
    // The options are not used. A negative result for a file that is missing, not text, over
    // kMaxCsvFileBytes or without a header; the table is then empty.
    virtual plat::HRESULT Load(const char16_t* path, int option1, int option2, int option3) = 0;
    virtual int GetRowCount() = 0;
    // A cell as VT_BSTR. E_INVALIDARG for a row out of range, a column the header does not name
    // (names ignore letter case) or a row too short to have the cell; *out is then untouched.
    virtual plat::HRESULT GetCell(int row, const char16_t* column, plat::VARIANT* out) = 0;

protected:
    ~QelCsvTable() = default;
};

inline constexpr long long kMaxCsvFileBytes = 1024 * 1024;
