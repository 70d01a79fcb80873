// VARIANT conversions with fixed rules: texts are parsed in the invariant locale ("1.5" is one
// and a half whatever the user's locale); values that already have a number type convert
// directly. Each returns 0, or the failure's HRESULT; the output is written only on success.
#pragma once
#include "platform/Com.h"
#include <string>

plat::HRESULT VariantToInt(const plat::VARIANT& v, int& out);
plat::HRESULT VariantToFloat(const plat::VARIANT& v, float& out);
plat::HRESULT VariantToDouble(const plat::VARIANT& v, double& out);
plat::HRESULT VariantToWString(const plat::VARIANT& v, std::u16string& out);
inline plat::HRESULT VariantToCString(const plat::VARIANT& v, std::u16string& out) { return VariantToWString(v, out); }

plat::HRESULT VariantAsInt(const plat::VARIANT& v, int& out);
plat::HRESULT VariantAsLong(const plat::VARIANT& v, long& out);
plat::HRESULT VariantAsUInt(const plat::VARIANT& v, unsigned& out);
plat::HRESULT VariantAsDouble(const plat::VARIANT& v, double& out);

// A text through the invariant parse, anything else directly.
plat::HRESULT FromVariant(const plat::VARIANT& v, int& out);
// The same under the name the library pages read their section values with.
inline plat::HRESULT VariantToIntOrUInt(int& out, const plat::VARIANT& v) { return FromVariant(v, out); }
plat::HRESULT FromVariant(const plat::VARIANT& v, double& out);
plat::HRESULT FromVariant(const plat::VARIANT& v, float& out);
// Non-zero is true; zero or a failed conversion false. Always 0.
plat::HRESULT FromVariant(const plat::VARIANT& v, bool& out);
plat::HRESULT FromVariant(const plat::VARIANT& v, std::u16string& out);

// A VT_INT value, as the mode's integer setters take it.
plat::Variant IntVariant(int value);
