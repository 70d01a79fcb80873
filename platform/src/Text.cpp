// UTF-16 text: conversions to and from UTF-8 and Windows-1251, case mapping, trimming and
// number parsing that ignores the process locale.
#include "platform/Text.h"

#include <array>
#include <charconv>
#include <limits>

namespace plat {

namespace {

// Works on text without shared state, so the functions can be called in any order. The UTF-8
// conversions go through whole code points, joining or splitting surrogate pairs on the way, and
// put kReplacement where the input is malformed; the 1251 conversions go unit by unit through one
// table and one formula. Case-blind comparison lowers both sides one unit at a time. The two
// number parsers share a path: trim, copy to an ASCII string, take off the sign, then demand that
// std::from_chars consumes all that is left.
constexpr char16_t kReplacement = 0xFFFD;

bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Picks the shortest form by range and puts six bits in each continuation byte. U+0416 gives 0xC0
// | 0x10 and 0x80 | 0x16, the bytes D0 96. It does not check for surrogates or values above
// U+10FFFF, so the caller must filter them first.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

void AppendUtf16(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out += static_cast<char16_t>(cp);
    } else {
        // Taking off 0x10000 leaves 20 bits, ten for each half. U+1F600 becomes 0xF600, which
        // splits into 0x3D and 0x200 and so gives D83D DE00.
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (cp >> 10));
        out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    }
}

// Windows-1251 bytes 0x80..0xBF; 0x98 has no character and maps to U+0098 both ways.
constexpr std::array<char16_t, 64> kAnsiHigh = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
};

char16_t AnsiToWide(unsigned char b) {
    if (b < 0x80) return b;
    // The bytes C0..FF are the 64 letters U+0410..U+044F in the same order, so an offset replaces
    // a table: C0 gives U+0410 and FF gives U+044F.
    if (b >= 0xC0) return static_cast<char16_t>(0x0410 + (b - 0xC0));
    return kAnsiHigh[b - 0x80];
}

// The 1251 byte for a character, or -1.
int WideToAnsi(char16_t c) {
    if (c < 0x80) return c;
    if (c >= 0x0410 && c <= 0x044F) return 0xC0 + (c - 0x0410);
    // The index in the table is the byte less 0x80: U+0401 is found at index 40 and gives 0xA8.
    // Surrogates are not in the table, so they end at -1.
    for (std::size_t i = 0; i < kAnsiHigh.size(); ++i) {
        if (kAnsiHigh[i] == c) return static_cast<int>(0x80 + i);
    }
    return -1;
}

bool IsBlank(char16_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The result points into the caller's text and must not outlive it. For text that is all blanks, b
// reaches e and the view is empty.
std::u16string_view TrimView(std::u16string_view text) {
    std::size_t b = 0, e = text.size();
    while (b < e && IsBlank(text[b])) ++b;
    while (e > b && IsBlank(text[e - 1])) --e;
    return text.substr(b, e - b);
}

// ASCII copy of a number text; false when it holds anything else.
bool AsciiNumber(std::u16string_view text, std::string& out) {
    out.clear();
    for (char16_t c : text) {
        // Narrowing a larger unit to char could turn it into a digit, so it is refused before the
        // cast. Inner blanks do pass here; the parsers reject them when from_chars stops short of
        // the end.
        if (c >= 0x80 || c == 0) return false;
        out += static_cast<char>(c);
    }
    // Refusing empty text lets the parsers read the first character without a check of their own.
    return !out.empty();
}

} // namespace

std::string ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        // The length is tested before the next unit is read, so a high surrogate at the very end
        // counts as a lone one.
        if (IsHigh(c) && i + 1 < text.size() && IsLow(text[i + 1])) {
            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            char32_t cp = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            AppendUtf8(out, cp);
            // The low half was used as well; without this step it would come round again as a lone
            // surrogate.
            ++i;
        } else if (IsHigh(c) || IsLow(c)) {
            AppendUtf8(out, kReplacement);
        } else {
            AppendUtf8(out, c);
        }
    }
    return out;
}

std::u16string FromUtf8(std::string_view text) {
    std::u16string out;
    // UTF-16 never needs more units than UTF-8 has bytes, so this one reservation is enough.
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        unsigned char b = s[i];
        if (b < 0x80) {
            out += static_cast<char16_t>(b);
            ++i;
            continue;
        }
        int need = 0;
        char32_t cp = 0;
        // Only the second byte can have a narrower range than 80..BF; the lead bytes E0, ED, F0
        // and F4 adjust it below.
        unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2;
            cp = b & 0x0F;
            if (b == 0xE0) lo = 0xA0;  // no overlong forms
            if (b == 0xED) hi = 0x9F;  // no encoded surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3;
            cp = b & 0x07;
            if (b == 0xF0) lo = 0x90;
            if (b == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
        } else {
            // Stray continuation bytes, C0, C1 and F5..FF cannot start a sequence, and each of
            // them gives a replacement of its own.
            out += kReplacement;
            ++i;
            continue;
        }
        // A broken sequence becomes one replacement for its valid leading part.
        std::size_t j = i + 1;
        bool ok = true;
        for (int k = 0; k < need; ++k, ++j) {
            unsigned char lower = k == 0 ? lo : 0x80, upper = k == 0 ? hi : 0xBF;
            // The bound on j comes first, so a sequence cut off by the end of the text is not read
            // past it.
            if (j >= n || s[j] < lower || s[j] > upper) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (s[j] & 0x3F);
        }
        if (!ok) {
            out += kReplacement;
            // Decoding resumes at the byte that broke the sequence, as it may start a character:
            // E2 82 41 gives U+FFFD and then 'A'. Since j is at least i + 1, the loop still moves
            // on.
            i = j;
            continue;
        }
        AppendUtf16(out, cp);
        i = j;
    }
    return out;
}

// Characters with no 1251 byte become '?', and defaultUsed, which may be null, reports whether
// that happened. A real '?' in the text does not set it.
std::string ToAnsi(std::u16string_view text, bool* defaultUsed) {
    std::string out;
    out.reserve(text.size());
    bool used = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        int b = WideToAnsi(text[i]);
        if (b < 0) {
            used = true;
            b = '?';
            if (IsHigh(text[i]) && i + 1 < text.size() && IsLow(text[i + 1])) ++i;  // one '?' per character
        }
        out += static_cast<char>(b);
    }
    if (defaultUsed) *defaultUsed = used;
    return out;
}

std::u16string FromAnsi(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (char c : text) out += AnsiToWide(static_cast<unsigned char>(c));
    return out;
}

// Counts units, not characters, up to the terminating zero, which any non-null text must have.
// Null counts as empty.
std::size_t StrLen(const char16_t* text) {
    if (!text) return 0;
    std::size_t n = 0;
    while (text[n]) ++n;
    return n;
}

char16_t ToUpperChar(char16_t c) {
    if (c >= 'a' && c <= 'z') return static_cast<char16_t>(c - 32);
    if (c < 0x80) return c;
    // Latin-1 letters lie 32 apart. F7 is the division sign, not a letter, and its partner by
    // offset, D7, is the multiplication sign.
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return static_cast<char16_t>(c - 32);
    // The capital of U+00FF lies outside Latin-1, so the offset cannot reach it.
    if (c == 0xFF) return 0x0178;
    if (c >= 0x0430 && c <= 0x044F) return static_cast<char16_t>(c - 32);
    // These letters lie 80 apart from their capitals: U+0451 gives U+0401.
    if (c >= 0x0450 && c <= 0x045F) return static_cast<char16_t>(c - 80);
    // In these blocks capital and small letters alternate, with the capital on the even code, so
    // only odd codes move: U+0491 gives U+0490.
    if (((c >= 0x0460 && c <= 0x0481) || (c >= 0x048A && c <= 0x04BF) || (c >= 0x04D0 && c <= 0x04FF)) &&
        (c & 1))
        return static_cast<char16_t>(c - 1);
    // Here the parity is reversed: the capital is odd, so U+04C2 gives U+04C1. U+04C0 stands
    // before the run and has its small letter after it, at U+04CF.
    if (c >= 0x04C1 && c <= 0x04CE && !(c & 1)) return static_cast<char16_t>(c - 1);
    if (c == 0x04CF) return 0x04C0;
    return c;
}

// Mirrors ToUpperChar range by range; a change to one needs the matching change in the other.
// Characters outside the ranges come back as they are.
char16_t ToLowerChar(char16_t c) {
    if (c >= 'A' && c <= 'Z') return static_cast<char16_t>(c + 32);
    if (c < 0x80) return c;
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return static_cast<char16_t>(c + 32);
    if (c == 0x0178) return 0xFF;
    if (c >= 0x0410 && c <= 0x042F) return static_cast<char16_t>(c + 32);
    if (c >= 0x0400 && c <= 0x040F) return static_cast<char16_t>(c + 80);
    if (((c >= 0x0460 && c <= 0x0481) || (c >= 0x048A && c <= 0x04BF) || (c >= 0x04D0 && c <= 0x04FF)) &&
        !(c & 1))
        return static_cast<char16_t>(c + 1);
    if (c >= 0x04C1 && c <= 0x04CE && (c & 1)) return static_cast<char16_t>(c + 1);
    if (c == 0x04C0) return 0x04CF;
    return c;
}

std::u16string ToUpper(std::u16string_view text) {
    std::u16string out(text);
    for (auto& c : out) c = ToUpperChar(c);
    return out;
}

std::u16string ToLower(std::u16string_view text) {
    std::u16string out(text);
    for (auto& c : out) c = ToLowerChar(c);
    return out;
}

// Orders by the lowered code units, not by any language's alphabet. The first difference decides;
// if there is none, the shorter text comes first, so "AB" against "abc" gives -1. Only the sign of
// the result has a meaning.
int CompareNoCase(std::u16string_view a, std::u16string_view b) {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        int ca = ToLowerChar(a[i]), cb = ToLowerChar(b[i]);
        if (ca != cb) return ca - cb;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
    // The length test is a shortcut that avoids lowering texts which cannot be equal.
    return a.size() == b.size() && CompareNoCase(a, b) == 0;
}

std::u16string Trim(std::u16string_view text) { return std::u16string(TrimView(text)); }

bool ParseDouble(std::u16string_view text, double& value) {
    std::string s;
    if (!AsciiNumber(TrimView(text), s)) return false;
    const char* first = s.data();
    const char* last = s.data() + s.size();
    bool negative = false;
    if (*first == '+' || *first == '-') {
        negative = *first == '-';
        ++first;
        // from_chars takes a minus itself, so without this test "+-5" would parse. A sign with
        // nothing after it also ends here.
        if (first == last || *first == '+' || *first == '-') return false;
    }
    double v = 0;
    auto [ptr, ec] = std::from_chars(first, last, v, std::chars_format::general);
    // Trailing characters and values out of range both fail, and value keeps what it had. "3,75"
    // stops at the comma and is refused.
    if (ec != std::errc() || ptr != last) return false;
    value = negative ? -v : v;
    return true;
}

bool ParseInt(std::u16string_view text, long long& value, int base) {
    std::string s;
    if (!AsciiNumber(TrimView(text), s)) return false;
    const char* first = s.data();
    const char* last = s.data() + s.size();
    bool negative = false;
    if (*first == '+' || *first == '-') {
        negative = *first == '-';
        ++first;
    }
    // Needs at least one character after the prefix. With base 0, a bare "0x" therefore falls to
    // the octal branch, where parsing stops at 'x' and fails.
    auto hasHexPrefix = [&] { return last - first > 2 && first[0] == '0' && (first[1] == 'x' || first[1] == 'X'); };
    // Base 0 reads the base from the text as C literals do: "0x10" is 16, "010" is 8 and "10" is
    // 10. The sign is already gone, so "-0x10" gives -16.
    if (base == 0) {
        if (hasHexPrefix()) {
            base = 16;
            first += 2;
        } else if (last - first > 1 && first[0] == '0') {
            base = 8;
        } else {
            base = 10;
        }
    } else if (base == 16 && hasHexPrefix()) {
        first += 2;
    }
    // The base must be checked before from_chars, which requires 2..36. The emptiness test must
    // come before *first is read.
    if (base < 2 || base > 36 || first == last || *first == '+' || *first == '-') return false;
    unsigned long long magnitude = 0;
    auto [ptr, ec] = std::from_chars(first, last, magnitude, base);
    if (ec != std::errc() || ptr != last) return false;
    // The digits are parsed as unsigned because the negative range reaches one further than the
    // positive one.
    constexpr auto maxPositive = static_cast<unsigned long long>(std::numeric_limits<long long>::max());
    if (negative) {
        if (magnitude > maxPositive + 1) return false;
        // A magnitude of 9223372036854775808 does not fit in long long before negation, so the
        // minimum is named directly.
        value = magnitude == maxPositive + 1 ? std::numeric_limits<long long>::min()
                                              : -static_cast<long long>(magnitude);
    } else {
        if (magnitude > maxPositive) return false;
        value = static_cast<long long>(magnitude);
    }
    return true;
}

} // namespace plat
