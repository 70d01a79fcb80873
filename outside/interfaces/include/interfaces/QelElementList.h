// The element results of an analysis result: contiguous 560-byte rows as the results views read them.
#pragma once
#include "framework/QelObject.h"
#include <cstddef>
#include <cstdint>

inline constexpr const char16_t* kQelElementListId = u"{6B1E2F4A-93C7-4D8E-A5B0-1F2C3D4E5A69}";

#pragma pack(push, 1)
struct ElementResultRow {
    char16_t symbol[3];        // at most 2 characters and a terminating zero
    std::uint8_t reserved0[10];
    std::int16_t atomicNumber; // 200 for the merged "Cl+Br" row
    std::uint16_t flag;        // 1 on the merged "Cl+Br" row
    std::uint8_t reserved1[4];
    double concentration;      // in the result's unit (percent for alloys)
    double error;              // 2-sigma counting error, same unit
    std::int32_t value;        // 1 when the element is below its detection limit
    char16_t name[256];        // at most 255 characters and a terminating zero
    std::uint8_t reserved2[4];
};
#pragma pack(pop)
static_assert(sizeof(ElementResultRow) == 560);
static_assert(offsetof(ElementResultRow, atomicNumber) == 16);
static_assert(offsetof(ElementResultRow, flag) == 18);
static_assert(offsetof(ElementResultRow, concentration) == 24);
static_assert(offsetof(ElementResultRow, error) == 32);
static_assert(offsetof(ElementResultRow, value) == 40);
static_assert(offsetof(ElementResultRow, name) == 44);

class QelElementList : public QelObject {
public:
    // The first row (null when empty); rows are contiguous and live as long as the list.
    virtual ElementResultRow* GetRows() = 0;
    virtual int GetRowCount() = 0;
    // The detection limit of row i in the row's unit (0 when unknown or out of range).
    virtual double GetDetectionLimit(int row) = 0;

protected:
    ~QelElementList() = default;
};
