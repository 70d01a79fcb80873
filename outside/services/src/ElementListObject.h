// The element rows of an analysis result, with each row's detection limit.
#pragma once
#include "ServiceObject.h"
#include "interfaces/QelElementList.h"
#include <vector>

// Owns the rows of one result and a limit for each, matched by index. Both vectors keep their size
// after construction, so the pointer from GetRows holds for as long as the object lives; it is
// null for an empty list.
class ElementListObject final : public ServiceObject<QelElementList> {
public:
    ElementListObject(std::vector<ElementResultRow> rows, std::vector<double> limits)
        : ServiceObject(kQelElementListId), rows_(std::move(rows)), limits_(std::move(limits)) {
        // Three rows with two limits get 0.0 as the third; surplus limits are dropped.
        limits_.resize(rows_.size(), 0.0);
    }
    ElementResultRow* GetRows() override { return rows_.empty() ? nullptr : rows_.data(); }
    int GetRowCount() override { return static_cast<int>(rows_.size()); }
    double GetDetectionLimit(int row) override {
        return row >= 0 && row < static_cast<int>(limits_.size()) ? limits_[row] : 0.0;
    }

private:
    std::vector<ElementResultRow> rows_;
    std::vector<double> limits_;
};
