// UTF-16 text, conversions (UTF-8, Windows-1251 as the ANSI code page) and a printf-style
// formatter with Windows semantics. Numbers are always written and read with '.'.
#pragma once
#include "platform/Types.h"
#include <cstdarg>
#include <string>
#include <string_view>

namespace plat {

PLAT_API std::string ToUtf8(std::u16string_view text);
PLAT_API std::u16string FromUtf8(std::string_view text);

// Windows-1251. Characters with no 1251 code become '?' and set *defaultUsed.
PLAT_API std::string ToAnsi(std::u16string_view text, bool* defaultUsed = nullptr);
PLAT_API std::u16string FromAnsi(std::string_view text);

// Length of a terminated wide text (0 for null).
PLAT_API std::size_t StrLen(const char16_t* text);

// Case mapping for Latin, Latin-1 and Cyrillic letters; other characters unchanged.
PLAT_API char16_t ToUpperChar(char16_t c);
PLAT_API char16_t ToLowerChar(char16_t c);
PLAT_API std::u16string ToUpper(std::u16string_view text);
PLAT_API std::u16string ToLower(std::u16string_view text);
// <0, 0, >0 like _wcsicmp.
PLAT_API int CompareNoCase(std::u16string_view a, std::u16string_view b);
PLAT_API bool EqualsNoCase(std::u16string_view a, std::u16string_view b);

PLAT_API std::u16string Trim(std::u16string_view text);

// Wide printf with Windows rules: %s is a wide text (const char16_t*), %S a narrow one
// (const char*, UTF-8), %c a wide character (int), %C a narrow one; %d %i %u %x %X %o %e %E %f %g %G %p %%,
// flags "-+ #0", width and precision (also '*'), length prefixes h, l, ll, I64, I32, I, z. A null text prints
// "(null)". As on Windows, 'l' is 32 bits (%ld takes a LONG), %p gives 16 upper-case hex digits and '0'
// pads texts too. A precision bounds how much of a text is read. A conversion it does not know (%n among
// them) is printed as written and takes no argument.
PLAT_API std::u16string Format(const char16_t* format, ...);
PLAT_API std::u16string FormatV(const char16_t* format, std::va_list args);
// Narrow printf in the same invariant locale: %s narrow, %S wide.
PLAT_API std::string FormatA(const char* format, ...);
PLAT_API std::string FormatAV(const char* format, std::va_list args);

// Invariant-locale number parsing of the whole text (leading and trailing blanks allowed).
PLAT_API bool ParseDouble(std::u16string_view text, double& value);
PLAT_API bool ParseInt(std::u16string_view text, long long& value, int base = 10);

// Short form for literals converted from UTF-8 at run time.
inline std::u16string W(std::string_view utf8) { return FromUtf8(utf8); }

} // namespace plat
