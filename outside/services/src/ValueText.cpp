// Mode values between text and VARIANT.
#include "ValueText.h"
#include "platform/Text.h"
#include <cmath>
#include <cstdint>
#include <limits>

// Turns variants into text and text back into variants, with the type tag choosing the format one
// way and the accepted range the other. FromVariant leaves the type out of the text, so
// ToVariant's caller has to supply it. Integers of different widths share one decimal form, and a
// boolean becomes 1 or 0 whatever nonzero value it held.
plat::HRESULT ValueText::FromVariant(const plat::VARIANT& v, std::u16string& text) {
    switch (v.vt) {
    case plat::VT_EMPTY:
        text.clear();
        return plat::S_OK;
    case plat::VT_BSTR:
        text = std::u16string(plat::BstrView(v.bstrVal));
        return plat::S_OK;
    case plat::VT_BOOL:
        text = v.boolVal ? u"1" : u"0";
        return plat::S_OK;
    case plat::VT_I1:
        text = plat::Format(u"%d", int(v.cVal));
        return plat::S_OK;
    case plat::VT_UI1:
        text = plat::Format(u"%u", unsigned(v.bVal));
        return plat::S_OK;
    case plat::VT_I2:
        text = plat::Format(u"%d", int(v.iVal));
        return plat::S_OK;
    case plat::VT_UI2:
        text = plat::Format(u"%u", unsigned(v.uiVal));
        return plat::S_OK;
    case plat::VT_I4:
    case plat::VT_INT:
        text = plat::Format(u"%d", int(v.lVal));
        return plat::S_OK;
    case plat::VT_UI4:
    case plat::VT_UINT:
        text = plat::Format(u"%u", unsigned(v.ulVal));
        return plat::S_OK;
    case plat::VT_I8:
        text = plat::Format(u"%lld", static_cast<long long>(v.llVal));
        return plat::S_OK;
    case plat::VT_UI8:
        text = plat::Format(u"%llu", static_cast<unsigned long long>(v.ullVal));
        return plat::S_OK;
    case plat::VT_R4:
        // Nine significant digits are enough to get the same float back; a double needs the
        // seventeen used below.
        text = plat::Format(u"%.9g", double(v.fltVal));
        return plat::S_OK;
    case plat::VT_R8:
        text = plat::Format(u"%.17g", v.dblVal);
        return plat::S_OK;
    default:
        return plat::E_INVALIDARG;
    }
}

namespace {
// The integer parse comes first because a double cannot hold every integer above 2^53. The
// fallback takes whole numbers written as decimals: "12.0" gives 12, while "12.5" fails the trunc
// comparison.
bool ReadInteger(const std::u16string& text, long long& out) {
    if (plat::ParseInt(text, out)) return true;
    double d = 0;
    // The 9.0e18 bound stays below 2^63, about 9.22e18, so the cast to long long cannot overflow.
    if (!plat::ParseDouble(text, d) || !std::isfinite(d) || d != std::trunc(d) || std::fabs(d) > 9.0e18)
        return false;
    out = static_cast<long long>(d);
    return true;
}
} // namespace

plat::HRESULT ValueText::ToVariant(const std::u16string& text, plat::VARTYPE vt, plat::VARIANT* out) {
    if (!out) return plat::E_POINTER;
    plat::VARIANT result;
    result.vt = vt;
    long long n = 0;
    double d = 0;
    // Leaves the parsed number in n for the case that called it. Out-of-range text is refused, not
    // wrapped: "300" as VT_UI1 fails instead of becoming 44.
    auto integerIn = [&](long long lo, long long hi) { return ReadInteger(text, n) && n >= lo && n <= hi; };
    switch (vt) {
    case plat::VT_EMPTY:
    case plat::VT_BSTR:
        result.vt = plat::VT_BSTR;
        result.bstrVal = plat::SysAllocStringLen(text.data(), static_cast<std::uint32_t>(text.size()));
        break;
    case plat::VT_BOOL: {
        const std::u16string t = plat::ToLower(plat::Trim(text));
        if (t == u"true")
            n = 1;
        else if (t == u"false")
            n = 0;
        else if (!ReadInteger(text, n))
            return plat::DISP_E_TYPEMISMATCH;
        // Any nonzero integer counts as true, so "2" is accepted and FromVariant later writes it
        // as "1".
        result.boolVal = n ? plat::VARIANT_TRUE : plat::VARIANT_FALSE;
        break;
    }
    case plat::VT_I1:
        if (!integerIn(INT8_MIN, INT8_MAX)) return plat::DISP_E_TYPEMISMATCH;
        result.cVal = std::int8_t(n);
        break;
    case plat::VT_UI1:
        if (!integerIn(0, UINT8_MAX)) return plat::DISP_E_TYPEMISMATCH;
        result.bVal = std::uint8_t(n);
        break;
    case plat::VT_I2:
        if (!integerIn(INT16_MIN, INT16_MAX)) return plat::DISP_E_TYPEMISMATCH;
        result.iVal = std::int16_t(n);
        break;
    case plat::VT_UI2:
        if (!integerIn(0, UINT16_MAX)) return plat::DISP_E_TYPEMISMATCH;
        result.uiVal = std::uint16_t(n);
        break;
    case plat::VT_I4:
    case plat::VT_INT:
        if (!integerIn(INT32_MIN, INT32_MAX)) return plat::DISP_E_TYPEMISMATCH;
        result.lVal = std::int32_t(n);
        break;
    case plat::VT_UI4:
    case plat::VT_UINT:
        if (!integerIn(0, UINT32_MAX)) return plat::DISP_E_TYPEMISMATCH;
        result.ulVal = std::uint32_t(n);
        break;
    case plat::VT_I8:
        if (!ReadInteger(text, n)) return plat::DISP_E_TYPEMISMATCH;
        result.llVal = n;
        break;
    case plat::VT_R4:
        // The limit is tested on the double, since narrowing a value beyond float's range, such as
        // 1e39, is undefined.
        if (!plat::ParseDouble(text, d) || std::fabs(d) > std::numeric_limits<float>::max())
            return plat::DISP_E_TYPEMISMATCH;
        result.fltVal = static_cast<float>(d);
        break;
    case plat::VT_R8:
        if (!plat::ParseDouble(text, d)) return plat::DISP_E_TYPEMISMATCH;
        result.dblVal = d;
        break;
    default:
        return plat::DISP_E_TYPEMISMATCH;
    }
    // Clearing waits until the conversion has succeeded, as the failing cases return earlier. It
    // releases what out held, so out must be an initialised variant; the caller then owns any
    // string in it.
    plat::VariantClear(out);
    *out = result;
    return plat::S_OK;
}
