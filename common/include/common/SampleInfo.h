// The sample block of a data file: a flag, a 16-bit value and five reals, kept for the tools
// that fill them.
#pragma once
#include <array>
#include <cstdint>

class CSampleInfo {
public:
    CSampleInfo() = default;
    virtual ~CSampleInfo() = default;
    CSampleInfo(const CSampleInfo&) = default;
    CSampleInfo& operator=(const CSampleInfo&) = default;

    void Reset() {
        flag = false;
        value = 0;
        reals.fill(0.0f);
    }

    bool flag = true;
    std::uint16_t value = 0;
    std::array<float, 5> reals{};
};
