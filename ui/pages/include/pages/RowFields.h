// One cell of a record set by row and column name, converted with the invariant locale. Negative
// when the row or column is missing or the value does not convert; out is then left as it was.
#pragma once
#include "interfaces/QelCsvTable.h"
#include "interfaces/QelRecordSet.h"
#include <string>

plat::HRESULT GetRowFieldInt(QelRecordSet* rows, int row, const char16_t* column, int& out);
plat::HRESULT GetRowFieldString(QelRecordSet* rows, int row, const char16_t* column, std::u16string& out);
plat::HRESULT GetRowFieldDouble(QelRecordSet* rows, int row, const char16_t* column, double& out);
// The same for a CSV table's cells (texts; an integer read through the invariant conversion).
plat::HRESULT GetCsvFieldInt(QelCsvTable* rows, int row, const char16_t* column, int& out);
plat::HRESULT GetCsvFieldString(QelCsvTable* rows, int row, const char16_t* column, std::u16string& out);
