// A class's version: major, minor, build and the fixed date of the class.
#pragma once
#include "platform/Types.h"
#include <cstdint>

// Carries a class's version and date as six plain integers that start at zero. Of fills a fresh
// record through Set, so a constructor can pass one up in a single expression. The date runs day,
// month, year: Of(1, 0, 0, 28, 3, 2006) means 28 March 2006, and no range is checked.
struct VersionRecord {
    std::int32_t major = 0;
    std::int32_t minor = 0;
    std::int32_t build = 0;
    std::int32_t day = 0;
    std::int32_t month = 0;
    std::int32_t year = 0;

    VersionRecord& Set(std::int32_t maj, std::int32_t min, std::int32_t bld, std::int32_t d, std::int32_t m,
                       std::int32_t y) {
        major = maj;
        minor = min;
        build = bld;
        day = d;
        month = m;
        year = y;
        return *this;
    }
    static VersionRecord Of(std::int32_t maj, std::int32_t min, std::int32_t bld, std::int32_t d, std::int32_t m,
                            std::int32_t y) {
        VersionRecord v;
        return v.Set(maj, min, bld, d, m, y);
    }
    friend bool operator==(const VersionRecord&, const VersionRecord&) = default;
};
