// Filling a table row record from an element row, and the row's pass/fail status.
#include "ResultRowItem.h"
#include <algorithm>
#include <iterator>

namespace {
// Rows come from outside: a text field need not end inside its array.
template <std::size_t N> std::u16string Bounded(const char16_t (&text)[N]) {
    // The search ends one short of the array, so a field of N characters gives at most N - 1, even
    // when no terminator is found.
    return std::u16string(text, std::find(std::begin(text), std::end(text) - 1, u'\0'));
}

// These numbers match the screening's verdicts, which GetStatus passes on unchanged.
constexpr int kPassed = 0;
constexpr int kFailed = 2;
constexpr int kUndetermined = 3;
constexpr int kNoStatus = -1;
} // namespace

std::u16string ResultRowItem::SymbolOf(const ElementResultRow& row) {
    return Bounded(row.symbol);
}

std::u16string ResultRowItem::NameOf(const ElementResultRow& row) {
    std::u16string name = Bounded(row.name);
    return name.empty() ? SymbolOf(row) : name;
}

plat::HRESULT ResultRowItem::FillRecord(int, ResultRowRecord* record) {
    if (!record) return plat::E_POINTER;
    record->name = NameOf(row_);
    record->concentration = row_.concentration;
    record->error = row_.error;
    record->detectionLimit = detectionLimit_;
    // A row value of 1 marks the element as below its limit, and such a row is reported as not
    // visible.
    record->belowLimit = row_.value == 1;
    record->visible = !record->belowLimit;
    record->hidden = false;
    record->valueText.clear();
    record->errorText.clear();
    return plat::S_OK;
}

int ResultRowItem::GetStatus() {
    // This tests whether a verdict is present, not its value, so a stored 0 is returned as passed.
    if (screenedStatus_) return *screenedStatus_;
    if (!passFailLimit_) return kNoStatus;
    const double limit = *passFailLimit_;
    // Both comparisons are strict. With limit 1000 and error 50, 1051 fails, 949 passes, and 950
    // to 1050 inclusive stays undetermined.
    if (row_.concentration - row_.error > limit) return kFailed;
    if (row_.concentration + row_.error < limit) return kPassed;
    return kUndetermined;
}
