// A dense matrix of doubles, rows by columns, stored row by row.
#pragma once
#include "platform/Types.h"
#include <cstddef>
#include <vector>

class QUELVA_EXPORT QlMatrix2 {
public:
    QlMatrix2(int rows, int columns);

    int Rows() const { return rows_; }
    int Columns() const { return columns_; }
    // Row accessors; the row must lie in 0..Rows()-1.
    double* operator[](int row) { return values_.data() + static_cast<std::size_t>(row) * columns_; }
    const double* operator[](int row) const { return values_.data() + static_cast<std::size_t>(row) * columns_; }
    // The value at (row, column), 0 outside the matrix.
    double At(int row, int column) const;
    // Fills the matrix from Rows() x Columns() values given row by row.
    void Load(const double* rowMajor);

private:
    int rows_;
    int columns_;
    std::vector<double> values_;
};
