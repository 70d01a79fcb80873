// The analysis modes that the factory pages offer, in the order they list them.
#pragma once
#include <array>

inline constexpr std::array<int, 21> CalculationSettingsModes = {1,  5,  20, 15, 14, 21, 22, 24, 4,  23, 26,
                                                                 28, 11, 27, 25, 29, 19, 30, 31, 32, 33};
