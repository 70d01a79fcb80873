// The comparison of one result with one grade: each element's range in the grade and how the
// measured value stands against it, and the element list the comparison used.
#pragma once
#include "interfaces/QelElementList.h"
#include "platform/Types.h"
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Range status values.
inline constexpr std::uint8_t kRangeWithin = 0;
inline constexpr std::uint8_t kRangeLow = 2;
inline constexpr std::uint8_t kRangeHigh = 3;
inline constexpr std::uint8_t kRangeNotInGrade = 8;
inline constexpr std::uint8_t kRangeTramp = 9;
inline constexpr std::uint8_t kRangeNominal = 10;

#pragma pack(push, 1)
struct GradeElementRange {
    std::int16_t atomicNumber;
    std::uint8_t status;
    std::uint8_t reserved[5];
    double minimum;  // percent
    double maximum;  // percent
};
#pragma pack(pop)
static_assert(sizeof(GradeElementRange) == 24);
static_assert(offsetof(GradeElementRange, minimum) == 8);
static_assert(offsetof(GradeElementRange, maximum) == 16);

class QUELVA_EXPORT GradeResult {
public:
    GradeResult() = default;
    GradeResult(const GradeResult&) = delete;
    GradeResult& operator=(const GradeResult&) = delete;
    ~GradeResult();

    void Clear();

    std::u16string gradeName;
    std::vector<GradeElementRange> ranges;
    // The element list the table takes its rows from (a reference is held; may be null).
    QelElementList* elements = nullptr;

    // The range entry of an element, null when the grade comparison has none.
    const GradeElementRange* Find(int atomicNumber) const;
};
