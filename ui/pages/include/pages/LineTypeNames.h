// The X-ray line type texts the factory pages show for a region's line code: La 1, Lb 2, Lg 3,
// Ka 4, Kb 5, Xx 6, Mx 7.
#pragma once
#include <string>
#include <string_view>

// "Unknown" for any other code.
std::u16string LineTypeToName(int code);
// Exact texts, letter case significant; any other text gives 6 (Xx) with fallbackXx, else 4 (Ka).
int LineTypeFromName(std::u16string_view text, bool fallbackXx);
