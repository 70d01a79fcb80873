// The head that every named record and data record begins with: a type text of 50 wide characters
// and, for data records, the record's total size in bytes.
#pragma once
#include "framework/QuelvaID.h"
#include <cstddef>
#include <cstdint>

struct DataRecordHeader {
    char16_t type[kQelTextField];
    std::uint32_t totalSize;
};

inline constexpr std::size_t kDataRecordTypeBytes = sizeof(char16_t) * kQelTextField;
inline constexpr std::size_t kDataRecordHeaderBytes = kDataRecordTypeBytes + sizeof(std::uint32_t);
static_assert(offsetof(DataRecordHeader, totalSize) == kDataRecordTypeBytes);
