// The fixed VARIANT conversion rules of the pages.
#include "pages/VariantConversions.h"

namespace {

// Converts VARIANTs to plain C++ values and back for ints. ChangeTo converts into a temporary and
// assigns out only on success, so a failure leaves the caller's value as it was. The As functions
// first copy a value whose type already matches and convert just the rest. The FromVariant
// overloads let the type of out choose the conversion.
template <typename T, typename Read>
plat::HRESULT ChangeTo(const plat::VARIANT& v, plat::VARTYPE vt, T& out, Read read) {
    plat::Variant converted;
    const plat::HRESULT hr = plat::VariantChangeType(&converted, &v, 0, vt);
    if (FAILED(hr)) return hr;
    out = read(converted);
    return plat::S_OK;
}

} // namespace

plat::HRESULT VariantToInt(const plat::VARIANT& v, int& out) {
    return ChangeTo(v, plat::VT_INT, out, [](const plat::VARIANT& c) { return c.intVal; });
}

plat::HRESULT VariantToFloat(const plat::VARIANT& v, float& out) {
    return ChangeTo(v, plat::VT_R4, out, [](const plat::VARIANT& c) { return c.fltVal; });
}

plat::HRESULT VariantToDouble(const plat::VARIANT& v, double& out) {
    return ChangeTo(v, plat::VT_R8, out, [](const plat::VARIANT& c) { return c.dblVal; });
}

plat::HRESULT VariantToWString(const plat::VARIANT& v, std::u16string& out) {
    // Copies the characters, because the BSTR belongs to the temporary inside ChangeTo and must
    // not be used after it.
    return ChangeTo(v, plat::VT_BSTR, out, [](const plat::VARIANT& c) { return std::u16string(plat::BstrView(c.bstrVal)); });
}

plat::HRESULT VariantAsInt(const plat::VARIANT& v, int& out) {
    // The type must match exactly: a VT_I4 also holds a whole number but still takes the
    // conversion path.
    if (v.vt == plat::VT_INT) {
        out = v.intVal;
        return plat::S_OK;
    }
    return VariantToInt(v, out);
}

plat::HRESULT VariantAsLong(const plat::VARIANT& v, long& out) {
    if (v.vt == plat::VT_I4) {
        out = v.lVal;
        return plat::S_OK;
    }
    // The cast gives a long whatever width the platform layer uses for lVal.
    return ChangeTo(v, plat::VT_I4, out, [](const plat::VARIANT& c) { return static_cast<long>(c.lVal); });
}

plat::HRESULT VariantAsUInt(const plat::VARIANT& v, unsigned& out) {
    if (v.vt == plat::VT_UI4) {
        out = v.ulVal;
        return plat::S_OK;
    }
    return ChangeTo(v, plat::VT_UI4, out, [](const plat::VARIANT& c) { return static_cast<unsigned>(c.ulVal); });
}

plat::HRESULT VariantAsDouble(const plat::VARIANT& v, double& out) {
    if (v.vt == plat::VT_R8) {
        out = v.dblVal;
        return plat::S_OK;
    }
    return VariantToDouble(v, out);
}

plat::HRESULT FromVariant(const plat::VARIANT& v, int& out) {
    return v.vt == plat::VT_BSTR ? VariantToInt(v, out) : VariantAsInt(v, out);
}

plat::HRESULT FromVariant(const plat::VARIANT& v, double& out) {
    return v.vt == plat::VT_BSTR ? VariantToDouble(v, out) : VariantAsDouble(v, out);
}

plat::HRESULT FromVariant(const plat::VARIANT& v, float& out) { return VariantToFloat(v, out); }

// Reads the value as a whole number and takes nonzero as true, so -1 gives true and 0 false. A
// value that cannot be converted gives false, and the result is S_OK even then.
plat::HRESULT FromVariant(const plat::VARIANT& v, bool& out) {
    int value = 0;
    out = SUCCEEDED(VariantAsInt(v, value)) && value != 0;
    return plat::S_OK;
}

plat::HRESULT FromVariant(const plat::VARIANT& v, std::u16string& out) { return VariantToCString(v, out); }

// Tags the value VT_INT, the type that VariantAsInt copies without a conversion.
plat::Variant IntVariant(int value) {
    plat::Variant v;
    v.vt = plat::VT_INT;
    v.intVal = value;
    return v;
}
