// The text form in which mode values are stored, and its conversion to and from VARIANTs with
// the invariant rules ('.' decimals whatever the locale).
#pragma once
#include "platform/Com.h"
#include <string>

class ValueText {
public:
    // E_INVALIDARG for types that have no text form (objects, arrays).
    static plat::HRESULT FromVariant(const plat::VARIANT& value, std::u16string& text);
    // Converts into *out as type vt (VT_EMPTY: VT_BSTR). DISP_E_TYPEMISMATCH, *out untouched, when
    // the text does not read as that type.
    static plat::HRESULT ToVariant(const std::u16string& text, plat::VARTYPE vt, plat::VARIANT* out);
};
