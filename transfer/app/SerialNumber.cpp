// Decoding, checking and comparing serial numbers.
#include "app/SerialNumber.h"
#include "platform/Text.h"
#include <algorithm>

namespace app {

// Turns the raw bytes of a serial file into trimmed text, then checks and compares such texts.
// Decoding does not judge the content: a text of the wrong length passes here and fails in
// IsValidSerialNumber. Check and comparison trim for themselves, so callers may hand over text as
// typed or read.
std::optional<std::u16string> DecodeSerialText(const std::vector<std::uint8_t>& bytes) {
    std::u16string text;
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        if (bytes.size() % 2 != 0) return std::nullopt;
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            // Low byte first: 41 00 gives 0x0041, the letter A.
            const char16_t c = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
            if (c == 0) break;
            text += c;
        }
    } else {
        const auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
        text = plat::FromAnsi(std::string(bytes.begin(), end));
    }
    return plat::Trim(text);
}

bool IsValidSerialNumber(std::u16string_view text) {
    const std::u16string trimmed = plat::Trim(text);
    return trimmed.size() == 6 && std::all_of(trimmed.begin(), trimmed.end(), [](char16_t c) {
               return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
           });
}

std::u16string NormalizeSerialNumber(std::u16string_view text) {
    std::u16string out = plat::Trim(text);
    for (char16_t& c : out) {
        // "ab1234" becomes "AB1234"; letters outside a to z keep their case.
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    }
    return out;
}

bool SameSerialNumber(std::u16string_view a, std::u16string_view b) {
    return NormalizeSerialNumber(a) == NormalizeSerialNumber(b);
}

} // namespace app
