// The rows of one query, copied out of the database so they can be read on any thread.
#pragma once
#include "ServiceObject.h"
#include "interfaces/QelRecordSet.h"
#include <string>
#include <vector>

class RecordSet final : public ServiceObject<QelRecordSet> {
public:
    RecordSet(std::vector<std::u16string> columns, std::vector<std::vector<plat::Variant>> rows)
        : ServiceObject(kQelRecordSetId), columns_(std::move(columns)), rows_(std::move(rows)) {}

    int GetRowCount() override { return static_cast<int>(rows_.size()); }
    int GetColumnCount() override { return static_cast<int>(columns_.size()); }
    plat::HRESULT GetColumnName(int column, plat::BSTR* out) override;
    plat::HRESULT GetCell(int row, const char16_t* column, plat::VARIANT* out) override;

private:
    std::vector<std::u16string> columns_;
    std::vector<std::vector<plat::Variant>> rows_;
};
