// Writes one text value into the PC's registry, creating the key when it is missing.
#pragma once
#include "platform/Registry.h"
#include <string_view>

namespace guard {

// REG_SZ with its terminating zero; false on any failure.
bool WriteRegistryString(plat::HKEY root, const char16_t* subKey, const char16_t* valueName, std::u16string_view text);

} // namespace guard
