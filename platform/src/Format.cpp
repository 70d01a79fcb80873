// The printf-style formatter with Windows rules, for wide and narrow formats; numbers are always
// written in the C locale, whatever locale the process has chosen.
#include "platform/Text.h"

#include <climits>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <locale.h>
#include <string>

namespace plat {

namespace {

// Width and precision beyond this come from a broken format, not from a caller's wish.
constexpr int kMaxField = 1 << 20;

// Records how many bits an integer conversion reads, or which text kind a c or s conversion takes.
// Pointer stands for z, j, t and a bare I, which read 64 bits; Wide comes from w and is accepted
// only for characters and text.
enum class Length { None, Char, Short, Long, LongLong, LongDouble, Int32, Int64, Pointer, Wide };

// One parsed conversion. ParseSpec fills it from the format alone; FormatImpl then replaces width
// and precision with arguments where a star was seen. By the time an Emit function gets it, width
// is not negative and a negative precision means none was given.
struct Spec {
    bool left = false, plus = false, space = false, alt = false, zero = false;
    int width = 0;
    bool widthStar = false;
    int precision = -1;  // -1: none
    bool precisionStar = false;
    Length length = Length::None;
    char conv = 0;
};

// Built on first use and kept for the life of the process. Initialization of a function-local
// static is thread-safe, so several threads may format for the first time at once.
locale_t CLocale() {
    static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

// Works for zero too, so callers need not test whether padding is required.
template <class Ch>
void Pad(std::basic_string<Ch>& out, std::size_t count, Ch fill) {
    out.append(count, fill);
}

template <class Ch>
void AppendAscii(std::basic_string<Ch>& out, std::string_view text) {
    // Meant for ASCII such as digits, signs and "(null)", where each byte is one unit in either
    // output kind. Going through unsigned char keeps a byte from being sign-extended when Ch is
    // wider.
    for (char c : text) out += static_cast<Ch>(static_cast<unsigned char>(c));
}

// Writes body padded to the width; zeros go after the sign or prefix.
template <class Ch>
void Emit(std::basic_string<Ch>& out, const Spec& s, std::basic_string_view<Ch> prefix,
          std::basic_string_view<Ch> body, bool zeroPad) {
    const std::size_t len = prefix.size() + body.size();
    // The comparison comes before the subtraction because both are unsigned: a body longer than
    // the width would otherwise wrap to a huge pad count. Width is a minimum, so long text is not
    // cut here.
    const std::size_t pad = static_cast<std::size_t>(s.width) > len ? s.width - len : 0;
    // Left alignment wins over zero padding, since zeros on the right would change a number's
    // value. With width 6, prefix "-" and body "42", the three branches give "-42   ", "-00042"
    // and "   -42".
    if (s.left) {
        out += prefix;
        out += body;
        Pad(out, pad, Ch(' '));
    } else if (zeroPad) {
        out += prefix;
        Pad(out, pad, Ch('0'));
        out += body;
    } else {
        Pad(out, pad, Ch(' '));
        out += prefix;
        out += body;
    }
}

// Takes sign and magnitude apart, so one routine serves signed and unsigned conversions and the
// most negative value needs no special case. Digits are built in narrow ASCII and widened at the
// end.
template <class Ch>
void EmitInteger(std::basic_string<Ch>& out, const Spec& s, bool negative, unsigned long long magnitude) {
    unsigned base = 10;
    bool upper = false;
    switch (s.conv) {
    case 'o': base = 8; break;
    case 'x': base = 16; break;
    case 'X':
    case 'p': base = 16; upper = true; break;
    default: break;
    }
    const char* digitsOf = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    // The longest case is a 64-bit value in octal, 22 digits, so the buffer cannot overflow.
    // Precision zeros go into the string below, not in here.
    char buffer[64];
    int n = 0;
    // Produces digits from the lowest up, so they are stored reversed and read backwards below.
    // Zero yields no digits at all; the precision step supplies its "0".
    for (unsigned long long v = magnitude; v != 0; v /= base) buffer[n++] = digitsOf[v % base];
    std::string digits;
    // Without a precision at least one digit is printed, so 0 gives "0". An explicit precision of
    // 0 leaves the value 0 with no digits, as in C. "%.5d" with 42 has n = 2 and gains three
    // zeros: "00042".
    const int precision = s.precision < 0 ? 1 : s.precision;
    for (int i = n; i < precision; ++i) digits += '0';
    for (int i = n - 1; i >= 0; --i) digits += buffer[i];
    // The alternative octal form adds a zero only if none leads yet: 8 gives "010", while "%#.4o"
    // stays "0010". It also turns the empty result of "%#.0o" with 0 into "0".
    if (s.alt && s.conv == 'o' && (digits.empty() || digits[0] != '0')) digits.insert(digits.begin(), '0');

    std::string prefix;
    if (s.conv == 'd' || s.conv == 'i') {
        if (negative) prefix = "-";
        else if (s.plus) prefix = "+";
        else if (s.space) prefix = " ";
    } else if (s.alt && magnitude != 0 && (s.conv == 'x' || s.conv == 'X')) {
        prefix = s.conv == 'x' ? "0x" : "0X";
    }
    std::basic_string<Ch> p, b;
    AppendAscii(p, prefix);
    AppendAscii(b, digits);
    // A given precision switches the zero flag off for integers, so "%08.3d" with 42 gives five
    // spaces and "042".
    Emit<Ch>(out, s, p, b, s.zero && !s.left && s.precision < 0);
}

// Leaves the digits to snprintf by rebuilding a format from the parsed flags. Only the argument
// matching isLong is used. Width is applied by snprintf itself, so the result does not go through
// Emit.
template <class Ch>
void EmitFloat(std::basic_string<Ch>& out, const Spec& s, bool isLong, double d, long double ld) {
    // The longest format is a percent sign, five flags, "*.*", L, the conversion and the
    // terminator: 12 characters. Width and precision travel as arguments, which keeps this bound
    // fixed.
    char format[16];
    int k = 0;
    format[k++] = '%';
    if (s.left) format[k++] = '-';
    if (s.plus) format[k++] = '+';
    if (s.space) format[k++] = ' ';
    if (s.alt) format[k++] = '#';
    if (s.zero) format[k++] = '0';
    format[k++] = '*';
    format[k++] = '.';
    format[k++] = '*';
    if (isLong) format[k++] = 'L';
    format[k++] = s.conv;
    format[k] = 0;
    // A negative precision passed for a star counts as omitted, which for a and A means enough
    // digits for an exact value. The other conversions get C's default of 6.
    const int precision = s.precision < 0 ? (s.conv == 'a' || s.conv == 'A' ? -1 : 6) : s.precision;

    // The thread runs in the C locale only for these calls, so '.' is the decimal point.
    locale_t previous = uselocale(CLocale());
    // A first guess that suits common numbers. Since the value is an ordinary parameter, not a
    // va_list read, it can be formatted a second time if the guess is too small.
    std::string text(64, '\0');
    for (;;) {
        int n = isLong ? std::snprintf(text.data(), text.size(), format, s.width, precision, ld)
                       : std::snprintf(text.data(), text.size(), format, s.width, precision, d);
        // On failure the conversion adds nothing to the output, not even its padding.
        if (n < 0) {
            text.clear();
            break;
        }
        // n leaves out the terminator, so it must be strictly below the size. A width of 100
        // returns at least 100, the test fails against 64, and the buffer grows to n + 1 for a
        // second pass that fits.
        if (static_cast<std::size_t>(n) < text.size()) {
            text.resize(n);
            break;
        }
        text.assign(static_cast<std::size_t>(n) + 1, '\0');
    }
    // uselocale affects the calling thread alone, but it stays in force until changed, so the
    // caller's locale has to be put back.
    uselocale(previous);
    AppendAscii(out, text);
}

// Text conversions between the argument's kind and the output's kind, reading no further than
// the precision allows (a text with a precision need not be terminated).
std::size_t BoundedLength(const char* text, int precision) {
    // The caller may pass an unterminated array when a precision is given; strnlen stops at that
    // limit, strlen would run on.
    return precision < 0 ? std::strlen(text) : strnlen(text, static_cast<std::size_t>(precision));
}

std::size_t BoundedLength(const char16_t* text, int precision) {
    // The count is tested before text[n] is read, so the unit just past the precision is not
    // touched.
    std::size_t n = 0;
    while ((precision < 0 || n < static_cast<std::size_t>(precision)) && text[n]) ++n;
    return n;
}

// Cut to at most max units without splitting a character.
void CutTo(std::u16string& text, int max) {
    if (max < 0 || text.size() <= static_cast<std::size_t>(max)) return;
    std::size_t n = static_cast<std::size_t>(max);
    // If the last unit kept is a high surrogate, its partner lies past the cut, so it is dropped
    // as well. Units 0061 D83D DE00 with max 2 come down to just 0061.
    if (n > 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
    text.resize(n);
}

void CutTo(std::string& text, int max) {
    if (max < 0 || text.size() <= static_cast<std::size_t>(max)) return;
    // text[n] is the first byte to be dropped and exists, because the size is greater than max
    // here. While it is a UTF-8 continuation byte the cut moves left: C3 A9 with max 1 becomes
    // empty.
    std::size_t n = static_cast<std::size_t>(max);
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    text.resize(n);
}

// Four overloads cover each pairing of source and output kind. The unnamed last parameter carries
// no value; its type selects the output, since overloads cannot differ by return type alone.
std::u16string ConvertText(const char16_t* text, std::size_t n, char16_t) { return std::u16string(text, n); }
std::u16string ConvertText(const char* text, std::size_t n, char16_t) {
    return FromUtf8(std::string_view(text, n));
}
std::string ConvertText(const char* text, std::size_t n, char) { return std::string(text, n); }
std::string ConvertText(const char16_t* text, std::size_t n, char) { return ToUtf8(std::u16string_view(text, n)); }

template <class Ch, class Src>
void EmitText(std::basic_string<Ch>& out, const Spec& s, const Src* text) {
    std::basic_string<Ch> body;
    if (!text) {
        AppendAscii(body, "(null)");
        // The placeholder obeys the precision like any text: "%.3s" with a null pointer prints
        // "(nu". It is ASCII, so a plain resize cannot split a character.
        if (s.precision >= 0 && body.size() > static_cast<std::size_t>(s.precision)) body.resize(s.precision);
    } else {
        // The precision limits first the units read from the source, then the units written. The
        // second limit matters because conversion can lengthen text: three UTF-16 units may become
        // nine UTF-8 bytes.
        body = ConvertText(text, BoundedLength(text, s.precision), Ch());
        CutTo(body, s.precision);
    }
    Emit<Ch>(out, s, {}, body, s.zero && !s.left);
}

template <class Ch>
void EmitChar(std::basic_string<Ch>& out, const Spec& s, bool wideArg, int value) {
    // A string rather than a single unit, since one character may need several bytes in narrow
    // output. A value of 0 stored directly still counts as one unit toward the width, and
    // precision is ignored.
    std::basic_string<Ch> body;
    if constexpr (sizeof(Ch) == 2) {
        if (wideArg) body += static_cast<char16_t>(value);
        else body = FromAnsi(std::string(1, static_cast<char>(value)));
    } else {
        if (wideArg) {
            const char16_t c = static_cast<char16_t>(value);
            body = ToUtf8(std::u16string_view(&c, 1));
        } else {
            body += static_cast<char>(value);
        }
    }
    Emit<Ch>(out, s, {}, body, s.zero && !s.left);
}

// Reads "%[flags][width][.precision][length]conv" at p (just after the '%'); false for a
// malformed or unknown conversion, which is then printed as written.
template <class Ch>
bool ParseSpec(const Ch*& p, Spec& s) {
    // Flags may come in any order and repeat. A leading 0 is taken here, so "%08d" sets zero and
    // leaves 8 as the width.
    for (;; ++p) {
        if (*p == '-') s.left = true;
        else if (*p == '+') s.plus = true;
        else if (*p == ' ') s.space = true;
        else if (*p == '#') s.alt = true;
        else if (*p == '0') s.zero = true;
        else break;
    }
    if (*p == '*') {
        s.widthStar = true;
        ++p;
    } else {
        while (*p >= '0' && *p <= '9') {
            s.width = s.width * 10 + (*p - '0');
            // Clamping after each digit keeps the next multiplication far below the int limit,
            // however many digits the format holds.
            if (s.width > kMaxField) s.width = kMaxField;
            ++p;
        }
    }
    if (*p == '.') {
        ++p;
        // A dot with no digits after it means precision 0, not "none".
        s.precision = 0;
        if (*p == '*') {
            s.precisionStar = true;
            ++p;
        } else {
            while (*p >= '0' && *p <= '9') {
                s.precision = s.precision * 10 + (*p - '0');
                if (s.precision > kMaxField) s.precision = kMaxField;
                ++p;
            }
        }
    }
    switch (*p) {
    case 'h':
        ++p;
        if (*p == 'h') {
            ++p;
            s.length = Length::Char;
        } else {
            s.length = Length::Short;
        }
        break;
    case 'l':
        ++p;
        if (*p == 'l') {
            ++p;
            s.length = Length::LongLong;
        } else {
            s.length = Length::Long;
        }
        break;
    case 'L': ++p; s.length = Length::LongDouble; break;
    case 'w': ++p; s.length = Length::Wide; break;
    case 'z':
    case 'j':
    case 't': ++p; s.length = Length::Pointer; break;
    case 'I':
        ++p;
        // "I64" and "I32" are tried before the bare I. The second character is looked at only if
        // the first matched, so a format ending here is not read past its terminator.
        if (p[0] == '6' && p[1] == '4') {
            p += 2;
            s.length = Length::Int64;
        } else if (p[0] == '3' && p[1] == '2') {
            p += 2;
            s.length = Length::Int32;
        } else {
            s.length = Length::Pointer;
        }
        break;
    default: break;
    }
    s.conv = static_cast<char>(*p);
    // At the end of the text p stays on the terminator, so the caller's loop stops. A non-ASCII
    // unit is also left in place and copied as ordinary text. Testing *p rather than conv matters
    // for wide formats, where the narrowing cast could turn such a unit into a valid letter.
    if (*p == 0 || static_cast<unsigned>(*p) >= 0x80) return false;
    // From here on the conversion letter is consumed even if it is rejected below, so the caller's
    // copy of the failed text includes it.
    ++p;
    // Checks that length and conversion fit together before an argument is read, since a wrong
    // va_arg type would upset the arguments that follow. "%Ld" and "%hhs", for example, are
    // rejected.
    const Length L = s.length;
    switch (s.conv) {
    case 'd': case 'i': case 'u': case 'x': case 'X': case 'o':
        return L != Length::LongDouble && L != Length::Wide;
    case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': case 'a': case 'A':
        return L == Length::None || L == Length::Long || L == Length::LongDouble;
    case 'c': case 'C': case 's': case 'S':
        return L == Length::None || L == Length::Short || L == Length::Long || L == Length::Wide;
    case 'p':
        return L == Length::None;
    default:
        return false;  // also %n: nothing is ever written through an argument
    }
}

// The va_list comes by pointer so that each va_arg advances the one list the public function owns
// and ends. Arguments are read in the order width, precision, value.
template <class Ch>
std::basic_string<Ch> FormatImpl(const Ch* format, std::va_list* ap) {
    std::basic_string<Ch> out;
    // A null format gives an empty string.
    if (!format) return out;
    constexpr bool wideOut = sizeof(Ch) == 2;
    const Ch* p = format;
    while (*p) {
        if (*p != '%') {
            out += *p++;
            continue;
        }
        const Ch* start = p++;
        if (*p == '%') {
            out += Ch('%');
            ++p;
            continue;
        }
        Spec s;
        if (!ParseSpec(p, s)) {
            // Printed as written; not one argument is read for it.
            out.append(start, p);
            continue;
        }
        if (s.widthStar) {
            int w = va_arg(*ap, int);
            if (w < 0) {
                s.left = true;
                // A negative star width means left alignment with its absolute value: -8 acts like
                // "%-8". INT_MIN is handled apart because negating it overflows int.
                w = w == INT_MIN ? kMaxField : -w;
            }
            s.width = w > kMaxField ? kMaxField : w;
        }
        if (s.precisionStar) {
            int prec = va_arg(*ap, int);
            // A negative star precision counts as not given, so "%.*d" with -1 prints like "%d".
            s.precision = prec < 0 ? -1 : (prec > kMaxField ? kMaxField : prec);
        }
        switch (s.conv) {
        case 'd':
        case 'i': {
            long long v;
            switch (s.length) {
            case Length::LongLong:
            case Length::Int64:
            case Length::Pointer: v = va_arg(*ap, long long); break;
            // Short and char arguments arrive promoted to int, so they are read as int and then
            // narrowed: "%hd" with 65535 prints -1.
            case Length::Short: v = static_cast<short>(va_arg(*ap, int)); break;
            case Length::Char: v = static_cast<signed char>(va_arg(*ap, int)); break;
            default: v = va_arg(*ap, int); break;  // 'l' is 32 bits, as on Windows
            }
            // Negation is done in unsigned arithmetic, where it is defined for the lowest long
            // long too; its magnitude, 2 to the 63rd, does not fit the signed type.
            const unsigned long long magnitude =
                v < 0 ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
            EmitInteger(out, s, v < 0, magnitude);
            break;
        }
        case 'u':
        case 'x':
        case 'X':
        case 'o': {
            unsigned long long v;
            switch (s.length) {
            case Length::LongLong:
            case Length::Int64:
            case Length::Pointer: v = va_arg(*ap, unsigned long long); break;
            // Narrowing to the unsigned type keeps just the low bits: "%hu" with -1 prints 65535
            // and "%hhx" prints ff.
            case Length::Short: v = static_cast<unsigned short>(va_arg(*ap, unsigned)); break;
            case Length::Char: v = static_cast<unsigned char>(va_arg(*ap, unsigned)); break;
            default: v = va_arg(*ap, unsigned); break;
            }
            EmitInteger(out, s, false, v);
            break;
        }
        case 'p': {
            const void* v = va_arg(*ap, const void*);
            // A copy of the spec forces a fixed digit count of two per pointer byte, in upper case
            // and without a prefix. With 8-byte pointers, 255 prints as 00000000000000FF; a larger
            // width still pads with spaces.
            Spec ps = s;
            ps.alt = false;
            ps.precision = 2 * static_cast<int>(sizeof(void*));
            EmitInteger(out, ps, false, reinterpret_cast<std::uintptr_t>(v));
            break;
        }
        case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': case 'a': case 'A':
            // The type read must match what was passed, as long double and double may be handed
            // over differently. A float arrives as double, and an l length changes nothing here.
            if (s.length == Length::LongDouble) EmitFloat(out, s, true, 0.0, va_arg(*ap, long double));
            else EmitFloat(out, s, false, va_arg(*ap, double), 0.0L);
            break;
        case 'c':
        case 'C': {
            // Plain %c is the output's own kind, %C the other one; h and l/w force narrow and wide.
            bool wideArg = (s.conv == 'c') == wideOut;
            if (s.length == Length::Short) wideArg = false;
            if (s.length == Length::Long || s.length == Length::Wide) wideArg = true;
            EmitChar(out, s, wideArg, va_arg(*ap, int));
            break;
        }
        case 's':
        case 'S': {
            // Decides the pointer type read below. In a wide format %s takes UTF-16 and %S narrow
            // text; in a narrow format it is the reverse, and %hs or %ls mean the same in both.
            bool wideArg = (s.conv == 's') == wideOut;
            if (s.length == Length::Short) wideArg = false;
            if (s.length == Length::Long || s.length == Length::Wide) wideArg = true;
            if (wideArg) EmitText(out, s, va_arg(*ap, const char16_t*));
            else EmitText(out, s, va_arg(*ap, const char*));
            break;
        }
        default: break;
        }
    }
    return out;
}

} // namespace

// Works on a copy, so the caller's list is not advanced and must still be ended by the caller. The
// copy is also needed for its address: where va_list is an array type, the parameter has decayed
// to a pointer and &args would have the wrong type.
std::u16string FormatV(const char16_t* format, std::va_list args) {
    std::va_list ap;
    va_copy(ap, args);
    std::u16string out = FormatImpl(format, &ap);
    va_end(ap);
    return out;
}

// Owns its list, so no copy is needed before handing over its address. The arguments are
// unchecked: their types must match what the format asks for.
std::u16string Format(const char16_t* format, ...) {
    std::va_list ap;
    va_start(ap, format);
    std::u16string out = FormatImpl(format, &ap);
    va_end(ap);
    return out;
}

// The narrow twin of FormatV: widths and precisions count bytes here, not UTF-16 units.
std::string FormatAV(const char* format, std::va_list args) {
    std::va_list ap;
    va_copy(ap, args);
    std::string out = FormatImpl(format, &ap);
    va_end(ap);
    return out;
}

std::string FormatA(const char* format, ...) {
    std::va_list ap;
    va_start(ap, format);
    std::string out = FormatImpl(format, &ap);
    va_end(ap);
    return out;
}

} // namespace plat
