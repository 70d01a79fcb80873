// GUID text, BSTR allocation and the VARIANT subset with its conversions in the invariant locale.
#include "platform/Com.h"
#include "platform/Text.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>

namespace plat {

// ---- GUIDs ----

namespace {

// The -1 lets ReadHex tell a character that is no hex digit from the digit 0.
int HexValue(char16_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads exactly the given number of digits, most significant first, so "1F" goes 0x1 and then
// 0x1F. There is no bounds check: the caller must have made sure that pos + digits lies within the
// text. After a failure out holds the digits read so far.
bool ReadHex(std::u16string_view text, std::size_t pos, std::size_t digits, std::uint64_t& out) {
    out = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        int v = HexValue(text[pos + i]);
        if (v < 0) return false;
        out = (out << 4) | static_cast<unsigned>(v);
    }
    return true;
}

} // namespace

// Accepts 36 characters, or 38 with braces, in either case. The parts are gathered in a local
// GUID, so out keeps its old value when the text is refused.
bool GuidFromString(std::u16string_view text, GUID& out) {
    if (text.size() == 38) {
        if (text.front() != '{' || text.back() != '}') return false;
        text = text.substr(1, 36);
    }
    // The length test comes first and covers every index used below, both the four dashes and the
    // ReadHex calls.
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') return false;
    GUID g;
    std::uint64_t v = 0;
    if (!ReadHex(text, 0, 8, v)) return false;
    g.Data1 = static_cast<std::uint32_t>(v);
    if (!ReadHex(text, 9, 4, v)) return false;
    g.Data2 = static_cast<std::uint16_t>(v);
    if (!ReadHex(text, 14, 4, v)) return false;
    g.Data3 = static_cast<std::uint16_t>(v);
    // Start of each Data4 byte in the text. The step from 21 to 24 jumps over the dash at 23; the
    // other bytes lie two characters apart.
    static constexpr std::size_t kBytePos[8] = {19, 21, 24, 26, 28, 30, 32, 34};
    for (int i = 0; i < 8; ++i) {
        if (!ReadHex(text, kBytePos[i], 2, v)) return false;
        g.Data4[i] = static_cast<std::uint8_t>(v);
    }
    out = g;
    return true;
}

// Gives the 38-character form with braces, which GuidFromString reads back.
std::u16string GuidToString(const GUID& g, bool upperCase) {
    const char* f = upperCase ? "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}"
                              : "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}";
    // The 16-bit and 8-bit fields are widened to unsigned because that is the type %X and %x take
    // from a variable argument list.
    return FromUtf8(FormatA(f, g.Data1, unsigned{g.Data2}, unsigned{g.Data3}, unsigned{g.Data4[0]},
                            unsigned{g.Data4[1]}, unsigned{g.Data4[2]}, unsigned{g.Data4[3]}, unsigned{g.Data4[4]},
                            unsigned{g.Data4[5]}, unsigned{g.Data4[6]}, unsigned{g.Data4[7]}));
}

// Fills 16 bytes with four draws from the random device, then overwrites the bits that mark the
// GUID as a random one. The device is per thread, so callers need no lock.
GUID NewGuid() {
    thread_local std::random_device device;
    std::uint8_t bytes[16];
    for (int i = 0; i < 16; i += 4) {
        const std::uint32_t r = device();
        std::memcpy(bytes + i, &r, 4);
    }
    GUID g;
    g.Data1 = static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
              static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
    g.Data2 = static_cast<std::uint16_t>(bytes[4] << 8 | bytes[5]);
    // Only the top four bits change: 0xABCD becomes 0x4BCD.
    g.Data3 = static_cast<std::uint16_t>(((bytes[6] << 8 | bytes[7]) & 0x0FFF) | 0x4000);  // version 4
    std::memcpy(g.Data4, bytes + 8, 8);
    // Only the top two bits change: 0xFF becomes 0xBF and 0x00 becomes 0x80.
    g.Data4[0] = static_cast<std::uint8_t>((g.Data4[0] & 0x3F) | 0x80);  // RFC 4122 variant
    return g;
}

// ---- BSTR: [32-bit byte length][characters][terminator], the pointer is to the characters ----

BSTR SysAllocStringLen(const char16_t* text, std::uint32_t length) {
    // Keeps the byte length within its 32-bit prefix: the largest length let through is 2147483643
    // characters, or 4294967286 bytes.
    if (length > (std::numeric_limits<std::uint32_t>::max() - 8) / 2) return nullptr;
    const std::size_t bytes = static_cast<std::size_t>(length) * 2;
    auto* block = static_cast<unsigned char*>(std::malloc(4 + bytes + 2));
    if (!block) return nullptr;
    const std::uint32_t stored = static_cast<std::uint32_t>(bytes);
    std::memcpy(block, &stored, 4);
    auto* chars = reinterpret_cast<char16_t*>(block + 4);
    // A null text asks for a buffer of that length filled with zeros, which the caller can write
    // into.
    if (text) std::memcpy(chars, text, bytes);
    else std::memset(chars, 0, bytes);
    // The terminator is not counted in the stored length. It lets the result pass as an ordinary
    // terminated wide text as well.
    chars[length] = 0;
    return chars;
}

BSTR SysAllocString(const char16_t* text) {
    if (!text) return nullptr;
    const std::size_t n = StrLen(text);
    // Without this test the cast below would cut the length to 32 bits and allocate a shorter
    // text.
    if (n > std::numeric_limits<std::uint32_t>::max()) return nullptr;
    return SysAllocStringLen(text, static_cast<std::uint32_t>(n));
}

// Steps back over the 4-byte length to the address malloc returned, so the pointer must come from
// SysAllocStringLen or SysAllocString and must not have been moved.
void SysFreeString(BSTR text) {
    if (text) std::free(reinterpret_cast<unsigned char*>(text) - 4);
}

// Reads the stored length instead of looking for a terminator, so characters after an embedded
// zero count too. A null BSTR has length 0.
std::uint32_t SysStringLen(BSTR text) {
    if (!text) return 0;
    std::uint32_t bytes = 0;
    std::memcpy(&bytes, reinterpret_cast<const unsigned char*>(text) - 4, 4);
    return bytes / 2;
}

// The view borrows the characters: it is valid until the BSTR is freed. A null BSTR gives an empty
// view.
std::u16string_view BstrView(BSTR text) {
    return text ? std::u16string_view(text, SysStringLen(text)) : std::u16string_view();
}

// ---- VARIANT ----

void VariantInit(VARIANT* v) {
    if (!v) return;
    v->vt = VT_EMPTY;
    v->llVal = 0;
}

HRESULT VariantClear(VARIANT* v) {
    if (!v) return E_INVALIDARG;
    // Only these two types own something: a BSTR is freed and an interface loses one reference.
    // The reset below makes a second clear harmless.
    if (v->vt == VT_BSTR) SysFreeString(v->bstrVal);
    else if (v->vt == VT_UNKNOWN && v->punkVal) v->punkVal->Release();
    VariantInit(v);
    return S_OK;
}

// Makes the new value complete before it clears dst. If the text cannot be allocated, dst
// therefore keeps its old value.
HRESULT VariantCopy(VARIANT* dst, const VARIANT* src) {
    if (!dst || !src) return E_INVALIDARG;
    if (dst == src) return S_OK;
    VARIANT copy = *src;
    if (src->vt == VT_BSTR && src->bstrVal) {
        copy.bstrVal = SysAllocStringLen(src->bstrVal, SysStringLen(src->bstrVal));
        if (!copy.bstrVal) return E_OUTOFMEMORY;
    } else if (src->vt == VT_UNKNOWN && src->punkVal) {
        // The reference is added before dst is cleared. If dst holds the last reference to the
        // same object, the other order would destroy it first.
        src->punkVal->AddRef();
    }
    VariantClear(dst);
    *dst = copy;
    return S_OK;
}

namespace {

// The source value on its way to the target type.
struct Value {
    // Tells which field is valid: s for Signed, u for Unsigned, r for Real, b for Bool and text
    // for Text. Empty uses none of them.
    enum Kind { Empty, Signed, Unsigned, Real, Bool, Text } kind = Empty;
    long long s = 0;
    unsigned long long u = 0;
    double r = 0;
    bool b = false;
    std::u16string_view text;
};

// Reduces the source types to the few kinds that the To... functions handle; other types,
// VT_UNKNOWN among them, are refused. For a BSTR the result only views the characters, so v must
// stay alive and unchanged while out is in use.
bool ReadSource(const VARIANT& v, Value& out) {
    switch (v.vt) {
    case VT_EMPTY: out.kind = Value::Empty; return true;
    case VT_I1: out.kind = Value::Signed; out.s = v.cVal; return true;
    case VT_UI1: out.kind = Value::Signed; out.s = v.bVal; return true;
    case VT_I2: out.kind = Value::Signed; out.s = v.iVal; return true;
    case VT_UI2: out.kind = Value::Signed; out.s = v.uiVal; return true;
    case VT_I4: out.kind = Value::Signed; out.s = v.lVal; return true;
    // Unsigned types up to 32 bits fit a signed 64-bit number without loss; only VT_UI8 needs the
    // Unsigned kind.
    case VT_UI4: out.kind = Value::Signed; out.s = v.ulVal; return true;
    case VT_INT: out.kind = Value::Signed; out.s = v.intVal; return true;
    case VT_UINT: out.kind = Value::Signed; out.s = v.uintVal; return true;
    case VT_I8: out.kind = Value::Signed; out.s = v.llVal; return true;
    case VT_UI8: out.kind = Value::Unsigned; out.u = v.ullVal; return true;
    case VT_R4: out.kind = Value::Real; out.r = v.fltVal; return true;
    case VT_R8:
    case VT_DATE: out.kind = Value::Real; out.r = v.dblVal; return true;
    case VT_BOOL: out.kind = Value::Bool; out.b = v.boolVal != VARIANT_FALSE; return true;
    case VT_BSTR: out.kind = Value::Text; out.text = BstrView(v.bstrVal); return true;
    default: return false;
    }
}

// A text that reads as a number but not as a double of this machine is too large, not wrong.
bool LooksNumeric(std::u16string_view text) {
    // Walks over sign, digits, fraction and exponent and requires that nothing is left. "1e999"
    // passes, while "1e", "." and "12abc" do not.
    std::u16string t = Trim(text);
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    bool digits = false;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, digits = true;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, digits = true;
    }
    if (!digits) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        bool expDigits = false;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, expDigits = true;
        if (!expDigits) return false;
    }
    return i == t.size();
}

// Turns a text into a number value (integer when it is one, else real).
HRESULT TextToNumber(std::u16string_view text, Value& v) {
    long long i = 0;
    // The integer is tried first because a double holds only 53 bits exactly: 9007199254740993
    // would come out as 9007199254740992.
    if (ParseInt(text, i, 10)) {
        v.kind = Value::Signed;
        v.s = i;
        return S_OK;
    }
    double d = 0;
    if (ParseDouble(text, d)) {
        v.kind = Value::Real;
        v.r = d;
        return S_OK;
    }
    return LooksNumeric(text) ? DISP_E_OVERFLOW : DISP_E_TYPEMISMATCH;
}

// Integer targets: the value as a signed 64-bit number within [lo, hi] or as an unsigned one up to hiU.
HRESULT ToInteger(const Value& v, long long lo, unsigned long long hi, bool unsignedTarget,
                  unsigned long long& bits) {
    // The result comes back as 64 raw bits, negative values in two's complement, and StoreInteger
    // cuts them to the width of the target. Nothing is cut off by force: a value outside lo..hi is
    // an overflow.
    switch (v.kind) {
    case Value::Empty: bits = 0; return S_OK;
    case Value::Bool:
        // VARIANT_TRUE is -1; an unsigned target gets all its bits set.
        bits = v.b ? (unsignedTarget ? hi : static_cast<unsigned long long>(-1LL)) : 0;
        return S_OK;
    case Value::Signed:
        if (v.s < lo) return DISP_E_OVERFLOW;
        // The sign is tested first since the cast would turn a negative number into a huge one;
        // negative values were already checked against lo.
        if (v.s >= 0 && static_cast<unsigned long long>(v.s) > hi) return DISP_E_OVERFLOW;
        bits = static_cast<unsigned long long>(v.s);
        return S_OK;
    case Value::Unsigned:
        if (v.u > hi) return DISP_E_OVERFLOW;
        bits = v.u;
        return S_OK;
    case Value::Real: {
        if (!std::isfinite(v.r)) return DISP_E_OVERFLOW;
        // For VT_UI1, 2.5 gives 2 and 3.5 gives 4, while 255.4 gives 255 and 255.5 rounds to 256
        // and overflows. Rounding has to come before the range test for that.
        const double r = std::nearbyint(v.r);  // half to even under the default rounding mode
        // Written as >= hi + 1 because the largest signed 64-bit number has no exact double: it
        // converts to 2^63, adding 1 does not change that, and 2^63 itself is still refused.
        if (r < static_cast<double>(lo) || r >= static_cast<double>(hi) + 1.0) return DISP_E_OVERFLOW;
        if (r < 0) {
            // Goes through the signed type, as converting a negative double straight to an
            // unsigned type is undefined.
            bits = static_cast<unsigned long long>(static_cast<long long>(r));
        } else if (r >= 9223372036854775808.0) {
            // Only VT_UI8 has a range that gets here. From 2^63 on, the value no longer fits long
            // long, so it is converted directly.
            bits = static_cast<unsigned long long>(r);
        } else {
            bits = static_cast<unsigned long long>(static_cast<long long>(r));
        }
        return S_OK;
    }
    case Value::Text: {
        Value n;
        HRESULT hr = TextToNumber(v.text, n);
        if (Failed(hr)) return hr;
        // TextToNumber yields only Signed or Real, so this call goes one level deep. ToReal does
        // the same.
        return ToInteger(n, lo, hi, unsignedTarget, bits);
    }
    }
    return DISP_E_TYPEMISMATCH;
}

// Does not check a range; VariantChangeType tests the one for VT_R4 itself. True counts as -1, the
// numeric value of VARIANT_TRUE.
HRESULT ToReal(const Value& v, double& out) {
    switch (v.kind) {
    case Value::Empty: out = 0; return S_OK;
    case Value::Bool: out = v.b ? -1.0 : 0.0; return S_OK;
    case Value::Signed: out = static_cast<double>(v.s); return S_OK;
    case Value::Unsigned: out = static_cast<double>(v.u); return S_OK;
    case Value::Real: out = v.r; return S_OK;
    case Value::Text: {
        Value n;
        HRESULT hr = TextToNumber(v.text, n);
        if (Failed(hr)) return hr;
        return ToReal(n, out);
    }
    }
    return DISP_E_TYPEMISMATCH;
}

HRESULT ToBoolean(const Value& v, bool& out) {
    switch (v.kind) {
    case Value::Empty: out = false; return S_OK;
    case Value::Bool: out = v.b; return S_OK;
    case Value::Signed: out = v.s != 0; return S_OK;
    case Value::Unsigned: out = v.u != 0; return S_OK;
    case Value::Real: out = v.r != 0; return S_OK;
    case Value::Text: {
        // The words are compared without blanks around them and without regard to case. Any other
        // text must be a number: "0.0" is false, "2" is true and "yes" is a type mismatch.
        const std::u16string t = Trim(v.text);
        if (EqualsNoCase(t, u"True")) {
            out = true;
            return S_OK;
        }
        if (EqualsNoCase(t, u"False")) {
            out = false;
            return S_OK;
        }
        double d = 0;
        HRESULT hr = ToReal(v, d);
        if (Failed(hr)) return hr;
        out = d != 0;
        return S_OK;
    }
    }
    return DISP_E_TYPEMISMATCH;
}

std::u16string RealText(double d, int digits) {
    // Catches negative zero as well, which the format would print as "-0".
    if (d == 0) return u"0";
    return FromUtf8(FormatA("%.*G", digits, d));
}

// srcType is needed because Value keeps VT_R4, VT_R8 and VT_DATE all as Real: it picks the number
// of digits and refuses dates.
HRESULT ToText(const Value& v, VARTYPE srcType, std::uint16_t flags, std::u16string& out) {
    switch (v.kind) {
    case Value::Empty: out.clear(); return S_OK;
    case Value::Bool:
        if (flags & VARIANT_ALPHABOOL) out = v.b ? u"True" : u"False";
        else out = v.b ? u"-1" : u"0";
        return S_OK;
    case Value::Signed: out = FromUtf8(FormatA("%lld", v.s)); return S_OK;
    case Value::Unsigned: out = FromUtf8(FormatA("%llu", v.u)); return S_OK;
    case Value::Real:
        if (srcType == VT_DATE) return DISP_E_TYPEMISMATCH;
        // A float 0.1 widened to double is about 0.100000001490116; seven digits bring it back to
        // "0.1", where fifteen would show the noise.
        out = RealText(v.r, srcType == VT_R4 ? 7 : 15);
        return S_OK;
    case Value::Text: out = std::u16string(v.text); return S_OK;
    }
    return DISP_E_TYPEMISMATCH;
}

// Range of one integer type for ToInteger. A true value uses hi as its bits when isUnsigned is
// set, so hi must then have all bits of the type set.
struct IntegerTarget {
    VARTYPE vt;
    long long lo;
    unsigned long long hi;
    bool isUnsigned;
};

// A type missing here is refused by VariantChangeType. A new row also needs its case in
// StoreInteger, whose default writes the full 64 bits.
constexpr IntegerTarget kIntegerTargets[] = {
    {VT_I1, -128, 127, false},
    {VT_UI1, 0, 255, true},
    {VT_I2, -32768, 32767, false},
    {VT_UI2, 0, 65535, true},
    {VT_I4, -2147483647LL - 1, 2147483647, false},
    {VT_INT, -2147483647LL - 1, 2147483647, false},
    {VT_UI4, 0, 4294967295ULL, true},
    {VT_UINT, 0, 4294967295ULL, true},
    {VT_I8, std::numeric_limits<long long>::min(), static_cast<unsigned long long>(std::numeric_limits<long long>::max()),
     false},
    {VT_UI8, 0, std::numeric_limits<unsigned long long>::max(), true},
};

void StoreInteger(VARIANT& v, VARTYPE vt, unsigned long long bits) {
    // Clears the whole 64-bit field first, so that a narrow value leaves no old bits behind it.
    v.llVal = 0;
    switch (vt) {
    case VT_I1: v.cVal = static_cast<std::int8_t>(bits); break;
    case VT_UI1: v.bVal = static_cast<std::uint8_t>(bits); break;
    case VT_I2: v.iVal = static_cast<std::int16_t>(bits); break;
    case VT_UI2: v.uiVal = static_cast<std::uint16_t>(bits); break;
    case VT_I4: v.lVal = static_cast<std::int32_t>(bits); break;
    case VT_INT: v.intVal = static_cast<std::int32_t>(bits); break;
    case VT_UI4: v.ulVal = static_cast<std::uint32_t>(bits); break;
    case VT_UINT: v.uintVal = static_cast<std::uint32_t>(bits); break;
    case VT_I8: v.llVal = static_cast<std::int64_t>(bits); break;
    default: v.ullVal = bits; break;
    }
    v.vt = vt;
}

} // namespace

// Reads src into a Value, builds the converted value in a local VARIANT and replaces dst only at
// the end. A failed conversion leaves dst as it was, and dst may be the same object as src.
HRESULT VariantChangeType(VARIANT* dst, const VARIANT* src, std::uint16_t flags, VARTYPE vt) {
    if (!dst || !src) return E_INVALIDARG;
    // Must come before ReadSource: a copy to the same type also works for types that ReadSource
    // refuses, such as VT_UNKNOWN.
    if (src->vt == vt) {
        if (dst == src) return S_OK;
        return VariantCopy(dst, src);
    }
    Value value;
    if (!ReadSource(*src, value)) return DISP_E_TYPEMISMATCH;

    VARIANT result;
    HRESULT hr = S_OK;
    switch (vt) {
    case VT_EMPTY: break;
    case VT_R4: {
        double d = 0;
        hr = ToReal(value, d);
        // Only finite values can overflow: 1e39 is refused, while an infinity or a NaN passes into
        // the float unchanged.
        if (Succeeded(hr) && std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max())
            hr = DISP_E_OVERFLOW;
        if (Succeeded(hr)) {
            result.vt = VT_R4;
            result.fltVal = static_cast<float>(d);
        }
        break;
    }
    case VT_R8:
    case VT_DATE:
        if (value.kind == Value::Text && vt == VT_DATE) {
            hr = DISP_E_TYPEMISMATCH;  // date texts are not read here
            break;
        }
        hr = ToReal(value, result.dblVal);
        if (Succeeded(hr)) result.vt = vt;
        break;
    case VT_BOOL: {
        bool b = false;
        hr = ToBoolean(value, b);
        if (Succeeded(hr)) {
            result.vt = VT_BOOL;
            result.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
        }
        break;
    }
    case VT_BSTR: {
        std::u16string text;
        hr = ToText(value, src->vt, flags, text);
        if (Succeeded(hr)) {
            result.bstrVal = SysAllocStringLen(text.data(), static_cast<std::uint32_t>(text.size()));
            // Returns with dst untouched; result owns nothing at this point.
            if (!result.bstrVal) return E_OUTOFMEMORY;
            result.vt = VT_BSTR;
        }
        break;
    }
    default: {
        hr = DISP_E_TYPEMISMATCH;
        for (const auto& t : kIntegerTargets) {
            if (t.vt != vt) continue;
            unsigned long long bits = 0;
            hr = ToInteger(value, t.lo, t.hi, t.isUnsigned, bits);
            if (Succeeded(hr)) StoreInteger(result, vt, bits);
            break;
        }
        break;
    }
    }
    if (Failed(hr)) return hr;
    // Has to wait until the conversion is over: for a BSTR source the Value still points into src,
    // which this call frees when dst is src.
    VariantClear(dst);  // src may be dst: its text was only read above
    *dst = result;
    return S_OK;
}

// ---- Variant ----

Variant::Variant(const Variant& other) : VARIANT() { VariantCopy(this, &other); }
Variant::Variant(const VARIANT& other) : VARIANT() { VariantCopy(this, &other); }

// Takes the BSTR or interface over without a new allocation or reference. Emptying the other side
// leaves one owner, so the two destructors do not release it twice.
Variant::Variant(Variant&& other) noexcept : VARIANT(static_cast<const VARIANT&>(other)) {
    VariantInit(&other);
}

Variant& Variant::operator=(const Variant& other) {
    if (this != &other) VariantCopy(this, &other);
    return *this;
}

Variant& Variant::operator=(Variant&& other) noexcept {
    // Without this test a self-move would release the value and then empty it.
    if (this != &other) {
        VariantClear(this);
        static_cast<VARIANT&>(*this) = static_cast<const VARIANT&>(other);
        VariantInit(&other);
    }
    return *this;
}

Variant::~Variant() { VariantClear(this); }

Variant Variant::FromInt(std::int32_t value) {
    Variant v;
    v.vt = VT_I4;
    v.lVal = value;
    return v;
}

Variant Variant::FromUInt(std::uint32_t value) {
    Variant v;
    v.vt = VT_UI4;
    v.ulVal = value;
    return v;
}

Variant Variant::FromDouble(double value) {
    Variant v;
    v.vt = VT_R8;
    v.dblVal = value;
    return v;
}

Variant Variant::FromBool(bool value) {
    Variant v;
    v.vt = VT_BOOL;
    v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}

// Copies the text, so the view may end after the call; characters after an embedded zero are kept.
// An empty view with no data gives an empty BSTR.
Variant Variant::FromString(std::u16string_view text) {
    Variant v;
    v.bstrVal = SysAllocStringLen(text.data(), static_cast<std::uint32_t>(text.size()));
    v.vt = VT_BSTR;
    return v;
}

void Variant::Clear() { VariantClear(this); }

// Follows the rounding and range rules of ToInteger: a double 2.5 gives 2, and a value beyond 32
// bits returns false with out unchanged. The temporary holds a plain number and needs no clearing.
bool Variant::ToInt(std::int32_t& out) const {
    VARIANT r;
    if (Failed(VariantChangeType(&r, this, 0, VT_I4))) return false;
    out = r.lVal;
    return true;
}

bool Variant::ToDouble(double& out) const {
    VARIANT r;
    if (Failed(VariantChangeType(&r, this, 0, VT_R8))) return false;
    out = r.dblVal;
    return true;
}

bool Variant::ToBool(bool& out) const {
    VARIANT r;
    if (Failed(VariantChangeType(&r, this, 0, VT_BOOL))) return false;
    out = r.boolVal != VARIANT_FALSE;
    return true;
}

// Booleans come out as "True" and "False" here because of the flag; without it they would be "-1"
// and "0".
bool Variant::ToString(std::u16string& out) const {
    VARIANT r;
    if (Failed(VariantChangeType(&r, this, VARIANT_ALPHABOOL, VT_BSTR))) return false;
    out = std::u16string(BstrView(r.bstrVal));
    // The temporary owns its BSTR, and a plain VARIANT is not cleared by itself as a Variant is.
    VariantClear(&r);
    return true;
}

} // namespace plat
