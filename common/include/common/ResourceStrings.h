// Texts by string-table id for the shared code, which has no resources of its own: the module
// that owns a string table installs a lookup; ids it does not hold fall back to built-in texts.
#pragma once
#include <functional>
#include <optional>
#include <string>

namespace common {

inline constexpr int kLanguageNameStringId = 4200;

// nullopt: the id is not in the table (the built-in text, if any, is used).
using StringLookup = std::function<std::optional<std::u16string>(int id)>;
void SetStringLookup(StringLookup lookup);

// The installed table's text, else the built-in one; nullopt when neither holds the id.
std::optional<std::u16string> FindResourceString(int id);

} // namespace common
