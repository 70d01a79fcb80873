// GUIDs, the COM root interface, BSTR and the VARIANT subset.
#pragma once
#include "platform/Types.h"
#include <string>
#include <string_view>

namespace plat {

struct GUID {
    std::uint32_t Data1 = 0;
    std::uint16_t Data2 = 0;
    std::uint16_t Data3 = 0;
    std::uint8_t Data4[8] = {};
    friend bool operator==(const GUID&, const GUID&) = default;
};
using IID = GUID;
using CLSID = GUID;

// "{8-4-4-4-12}" (braces optional on input, any letter case). False on anything else.
PLAT_API bool GuidFromString(std::u16string_view text, GUID& out);
// Braced text; upper-case hex unless told otherwise.
PLAT_API std::u16string GuidToString(const GUID& guid, bool upperCase = true);
PLAT_API GUID NewGuid();

// The COM root interface.
class IUnknown {
public:
    virtual HRESULT QueryInterface(const IID& iid, void** out) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

// BSTR: a wide text with its length stored before it; null is the empty text.
using BSTR = char16_t*;
PLAT_API BSTR SysAllocString(const char16_t* text);
PLAT_API BSTR SysAllocStringLen(const char16_t* text, std::uint32_t length);
PLAT_API void SysFreeString(BSTR text);
PLAT_API std::uint32_t SysStringLen(BSTR text);
PLAT_API std::u16string_view BstrView(BSTR text);

using VARTYPE = std::uint16_t;
constexpr VARTYPE VT_EMPTY = 0;
constexpr VARTYPE VT_NULL = 1;
constexpr VARTYPE VT_I2 = 2;
constexpr VARTYPE VT_I4 = 3;
constexpr VARTYPE VT_R4 = 4;
constexpr VARTYPE VT_R8 = 5;
constexpr VARTYPE VT_DATE = 7;
constexpr VARTYPE VT_BSTR = 8;
constexpr VARTYPE VT_ERROR = 10;
constexpr VARTYPE VT_BOOL = 11;
constexpr VARTYPE VT_UNKNOWN = 13;
constexpr VARTYPE VT_I1 = 16;
constexpr VARTYPE VT_UI1 = 17;
constexpr VARTYPE VT_UI2 = 18;
constexpr VARTYPE VT_UI4 = 19;
constexpr VARTYPE VT_I8 = 20;
constexpr VARTYPE VT_UI8 = 21;
constexpr VARTYPE VT_INT = 22;
constexpr VARTYPE VT_UINT = 23;

using VARIANT_BOOL = std::int16_t;
constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

struct VARIANT {
    VARTYPE vt = VT_EMPTY;
    union {
        std::int8_t cVal;
        std::uint8_t bVal;
        std::int16_t iVal;
        std::uint16_t uiVal;
        std::int32_t lVal;
        std::uint32_t ulVal;
        std::int32_t intVal;
        std::uint32_t uintVal;
        std::int64_t llVal;
        std::uint64_t ullVal;
        float fltVal;
        double dblVal;
        double date;
        VARIANT_BOOL boolVal;
        HRESULT scode;
        BSTR bstrVal;
        IUnknown* punkVal;
    };
    VARIANT() : llVal(0) {}
};

PLAT_API void VariantInit(VARIANT* v);
// Frees a BSTR, releases an IUnknown; leaves VT_EMPTY.
PLAT_API HRESULT VariantClear(VARIANT* v);
PLAT_API HRESULT VariantCopy(VARIANT* dst, const VARIANT* src);
// Flags of VariantChangeType. Without VARIANT_ALPHABOOL a VT_BOOL becomes the text "-1" or "0", as
// on Windows; with it "True" or "False". Texts "True" and "False" (any case) always convert to VT_BOOL.
constexpr std::uint16_t VARIANT_NOVALUEPROP = 0x01;
constexpr std::uint16_t VARIANT_ALPHABOOL = 0x02;

// Converts in the invariant locale ('.' decimals); DISP_E_TYPEMISMATCH or DISP_E_OVERFLOW on failure,
// leaving dst untouched. dst may equal src. Reals become integers rounded half to even.
PLAT_API HRESULT VariantChangeType(VARIANT* dst, const VARIANT* src, std::uint16_t flags, VARTYPE vt);

// Owning VARIANT (copies deep, clears on destruction).
class PLAT_API Variant : public VARIANT {
public:
    Variant() = default;
    Variant(const Variant& other);
    Variant(const VARIANT& other);
    Variant(Variant&& other) noexcept;
    Variant& operator=(const Variant& other);
    Variant& operator=(Variant&& other) noexcept;
    ~Variant();

    static Variant FromInt(std::int32_t value);      // VT_I4
    static Variant FromUInt(std::uint32_t value);    // VT_UI4
    static Variant FromDouble(double value);         // VT_R8
    static Variant FromBool(bool value);             // VT_BOOL
    static Variant FromString(std::u16string_view);  // VT_BSTR

    void Clear();
    // Conversions through VariantChangeType; false when the value does not convert.
    bool ToInt(std::int32_t& out) const;
    bool ToDouble(double& out) const;
    bool ToBool(bool& out) const;
    bool ToString(std::u16string& out) const;  // a VT_BOOL gives "True" or "False"
};

} // namespace plat
