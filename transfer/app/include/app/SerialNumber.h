// The instrument's serial number as "serial.txt" holds it, and the one way serial numbers are
// checked and compared everywhere in the transfer tool.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

// Files larger than this are not serial numbers.
inline constexpr std::size_t kMaxSerialFileBytes = 4096;

// UTF-16 little-endian after the bytes FF FE, else Windows-1251; the text ends at its first zero
// character and is trimmed. nullopt for UTF-16 text with an odd number of bytes.
std::optional<std::u16string> DecodeSerialText(const std::vector<std::uint8_t>& bytes);

// Exactly 6 letters or digits (A-Z, a-z, 0-9) after trimming, so a serial number can always name
// a folder of its own.
bool IsValidSerialNumber(std::u16string_view text);
// Trimmed and in capitals: the form in which serial numbers are compared.
std::u16string NormalizeSerialNumber(std::u16string_view text);
bool SameSerialNumber(std::u16string_view a, std::u16string_view b);

} // namespace app
