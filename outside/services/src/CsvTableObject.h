// The CSV table reader: a whole file parsed into a header and rows of texts.
#pragma once
#include "ServiceObject.h"
#include "interfaces/QelCsvTable.h"
#include <string>
#include <string_view>
#include <vector>

class CsvTableObject final : public ServiceObject<QelCsvTable> {
public:
    CsvTableObject() : ServiceObject(kQelCsvTableId) {}

    plat::HRESULT Load(const char16_t* path, int option1, int option2, int option3) override;
    int GetRowCount() override { return static_cast<int>(rows_.size()); }
    plat::HRESULT GetCell(int row, const char16_t* column, plat::VARIANT* out) override;

    // Decodes and splits a file's bytes; false for bytes that are not text or hold no header.
    bool Parse(std::string_view bytes);

private:
    std::vector<std::u16string> header_;
    std::vector<std::vector<std::u16string>> rows_;
};
