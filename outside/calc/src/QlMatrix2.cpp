// Dense matrix of doubles.
#include "calc/QlMatrix2.h"
#include <algorithm>

QlMatrix2::QlMatrix2(int rows, int columns)
    : rows_(std::max(0, rows)), columns_(std::max(0, columns)),
      values_(static_cast<std::size_t>(rows_) * static_cast<std::size_t>(columns_), 0.0) {}

double QlMatrix2::At(int row, int column) const {
    if (row < 0 || row >= rows_ || column < 0 || column >= columns_) return 0.0;
    return values_[static_cast<std::size_t>(row) * columns_ + column];
}

void QlMatrix2::Load(const double* rowMajor) {
    if (rowMajor) std::copy(rowMajor, rowMajor + values_.size(), values_.begin());
}
