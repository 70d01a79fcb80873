// Typed setting wrappers over the VARIANT operations.
#include "pages/SettingWrappers.h"
#include "pages/VariantConversions.h"
#include "platform/Text.h"

using plat::HRESULT;
using plat::Variant;

namespace {

// Reads a named value with the variable's value as the default; converts on success.
template <typename T>
HRESULT ReadInto(HRESULT (QelMode::*get)(const char16_t*, plat::VARIANT*), QelMode* mode, const char16_t* name,
                 Variant v, T& value) {
    // v is the function's own copy, so the mode can overwrite it without touching the caller's
    // variable. value is handed on only to the conversion, and a failed read leaves it as it was.
    if (!mode) return plat::E_POINTER;
    const HRESULT hr = (mode->*get)(name, &v);
    if (FAILED(hr)) return hr;
    return FromVariant(v, value);
}

HRESULT Set(QelMode* mode, const char16_t* name, const Variant& v) {
    return mode ? mode->SetValue(name, v) : plat::E_POINTER;
}

// The same steps as ReadInto for a value named by group and key, whose getter does not fit that
// member pointer type.
HRESULT ReadSection(QelMode* mode, const char16_t* group, const char16_t* key, Variant v, int& value) {
    if (!mode) return plat::E_POINTER;
    const HRESULT hr = mode->GetSectionValue(group, key, &v);
    if (FAILED(hr)) return hr;
    return FromVariant(v, value);
}

} // namespace

// value is read before it is written: it becomes the default, so the caller must set it before the
// call. The same holds for the other property getters below and for GetGroupSettingInt.
HRESULT GetBoolProperty(QelMode* mode, const char16_t* name, bool& value) {
    return ReadInto(&QelMode::GetValue, mode, name, Variant::FromBool(value), value);
}
HRESULT SetBoolProperty(QelMode* mode, const char16_t* name, bool value) { return Set(mode, name, Variant::FromBool(value)); }

HRESULT GetIntProperty(QelMode* mode, const char16_t* name, int& value) {
    // The variant carries the type as well as the default, and VT_INT matches what SetIntProperty
    // writes.
    Variant v;
    v.vt = plat::VT_INT;
    v.intVal = value;
    return ReadInto(&QelMode::GetValue, mode, name, v, value);
}
HRESULT SetIntProperty(QelMode* mode, const char16_t* name, int value) {
    Variant v;
    v.vt = plat::VT_INT;
    v.intVal = value;
    return Set(mode, name, v);
}

// Written out instead of using ReadInto because the conversion here is VariantAsUInt, not
// FromVariant.
HRESULT GetUIntProperty(QelMode* mode, const char16_t* name, unsigned& value) {
    if (!mode) return plat::E_POINTER;
    Variant v = Variant::FromUInt(value);
    const HRESULT hr = mode->GetValue(name, &v);
    if (FAILED(hr)) return hr;
    return VariantAsUInt(v, value);
}
HRESULT SetUIntProperty(QelMode* mode, const char16_t* name, unsigned value) { return Set(mode, name, Variant::FromUInt(value)); }

HRESULT GetDoubleProperty(QelMode* mode, const char16_t* name, double& value) {
    return ReadInto(&QelMode::GetValue, mode, name, Variant::FromDouble(value), value);
}
// Writes VT_R4, while GetDoubleProperty reads into a double: 0.1 kept as a float comes back as
// about 0.1000000015, so compare with a tolerance.
HRESULT SetFloatProperty(QelMode* mode, const char16_t* name, float value) {
    Variant v;
    v.vt = plat::VT_R4;
    v.fltVal = value;
    return Set(mode, name, v);
}

HRESULT GetStringProperty(QelMode* mode, const char16_t* name, std::u16string& value) {
    return ReadInto(&QelMode::GetValue, mode, name, Variant::FromString(value), value);
}
HRESULT SetStringProperty(QelMode* mode, const char16_t* name, const std::u16string& value) {
    return Set(mode, name, Variant::FromString(value));
}

HRESULT GetGroupSettingInt(QelMode* mode, const char16_t* group, const char16_t* key, int& value) {
    Variant v;
    v.vt = plat::VT_INT;
    v.intVal = value;
    return ReadSection(mode, group, key, v, value);
}
// Changes the mode object only; the caller decides when to call Save.
HRESULT SetGroupSettingInt(QelMode* mode, const char16_t* group, const char16_t* key, int value) {
    if (!mode) return plat::E_POINTER;
    Variant v;
    v.vt = plat::VT_INT;
    v.intVal = value;
    return mode->SetSectionValue(group, key, v);
}

// The result code is dropped, so 0 stands for a null mode as well as for a stored 0.
int GetSmartBeamSetting(QelMode* mode) {
    int value = 0;
    GetGroupSettingInt(mode, u"SmartBeam", u"setting", value);
    return value;
}
// Saves the mode at once, along with whatever else was changed on it before. The other setters
// here leave saving to the caller.
void SetSmartBeamSetting(QelMode* mode, int value) {
    if (!mode) return;
    SetGroupSettingInt(mode, u"SmartBeam", u"setting", value);
    mode->Save();
}

void SetAlModeSetting(QelMode* mode, bool value) {
    if (mode) mode->SetSectionValue(u"AlMode", u"setting", Variant::FromBool(value));
}

// Starts from 1, so a null mode reads as on. Any number but 0 counts as on, which covers a flag
// held as 1 or as -1.
bool GetDisplayAuKaratSetting(QelMode* mode) {
    int value = 1;
    GetGroupSettingInt(mode, u"MiscSettings", u"DisplayAuKarat", value);
    return value != 0;
}
void SetDisplayAuKaratSetting(QelMode* mode, bool value) {
    if (mode) mode->SetSectionValue(u"MiscSettings", u"DisplayAuKarat", Variant::FromBool(value));
}

// The group name is itself read from the mode, so null has to be ruled out before the call. The
// setter builds the name the same way, and the two must stay in step to reach the same value.
int GetRoHSOptionSetting(QelMode* mode) {
    if (!mode) return 0;
    int value = 0;
    GetGroupSettingInt(mode, mode->GetModeString(10).c_str(), u"setting", value);
    return value;
}
void SetRoHSOptionSetting(QelMode* mode, int value) {
    if (mode) SetGroupSettingInt(mode, mode->GetModeString(10).c_str(), u"setting", value);
}

// A null mode, a failed read and a failed conversion all give defaultValue, so a caller that must
// notice a failure should pass a number the setting cannot hold.
int GetIndexedValueInt(QelMode* mode, int index, int defaultValue) {
    if (!mode) return defaultValue;
    Variant v;
    v.vt = plat::VT_INT;
    v.intVal = defaultValue;
    if (FAILED(mode->GetIndexedValue(index, &v))) return defaultValue;
    // Converted into a separate variable, so whatever a failed conversion leaves behind is not
    // returned.
    int value = defaultValue;
    return SUCCEEDED(FromVariant(v, value)) ? value : defaultValue;
}

// Unlike the integer version this passes no default to the mode: the variant starts out empty, and
// each failure gives 0.
float GetIndexedValueFloat(QelMode* mode, int index) {
    if (!mode) return 0.0f;
    Variant v;
    if (FAILED(mode->GetIndexedValue(index, &v))) return 0.0f;
    float value = 0.0f;
    // A value already held as a float is returned as it is, without a conversion.
    if (v.vt == plat::VT_R4) return v.fltVal;
    return SUCCEEDED(VariantToFloat(v, value)) ? value : 0.0f;
}

// A null mode is ignored and the mode's result code is dropped, so a caller that needs to know
// must read the value back.
void SetIndexedValueInt(QelMode* mode, int index, int value) {
    if (!mode) return;
    Variant v;
    v.vt = plat::VT_INT;
    v.intVal = value;
    mode->SetIndexedValue(index, v);
}

void SetIndexedValueFloat(QelMode* mode, int index, float value) {
    if (!mode) return;
    Variant v;
    v.vt = plat::VT_R4;
    v.fltVal = value;
    mode->SetIndexedValue(index, v);
}

// True says that the setting was found; whether it converted is not part of the answer. Give out a
// sensible value before the call.
bool GetProfileSettingInt(QelSystem* system, const char16_t* section, const char16_t* profile, const char16_t* key,
                          int& out) {
    if (!system) return false;
    Variant v;
    if (!system->GetSetting(section, profile, key, &v)) return false;
    FromVariant(v, out);
    return true;
}

// Here true means both found and converted, as it does for the text version below.
bool GetProfileSettingUInt(QelSystem* system, const char16_t* section, const char16_t* profile, const char16_t* key,
                           unsigned* out) {
    if (!system || !out) return false;
    Variant v;
    if (!system->GetSetting(section, profile, key, &v)) return false;
    return SUCCEEDED(VariantAsUInt(v, *out));
}

bool GetProfileSettingWString(QelSystem* system, const char16_t* section, const char16_t* profile,
                              const char16_t* key, std::u16string* out) {
    if (!system || !out) return false;
    Variant v;
    if (!system->GetSetting(section, profile, key, &v)) return false;
    return SUCCEEDED(VariantToWString(v, *out));
}

// Null text is stored as an empty string, and a null system makes this do nothing. The last flag
// goes straight through to SetSetting.
void SetProfileSettingText(QelSystem* system, const char16_t* section, const char16_t* profile, const char16_t* key,
                           const char16_t* text, bool last) {
    if (system) system->SetSetting(section, profile, key, text ? text : u"", last);
}

// Profile settings are stored as text, so 42 is written as "42". The formatted string is a
// temporary that lives until the call returns.
void SetProfileSettingInt(QelSystem* system, const char16_t* section, const char16_t* profile, const char16_t* key,
                          int value, bool last) {
    SetProfileSettingText(system, section, profile, key, plat::Format(u"%d", value).c_str(), last);
}

// An error from the event comes back unchanged, so the caller can tell a failed property read from
// a failed conversion only by the code.
HRESULT GetEventPropertyLong(QelEvent* event, const char16_t* name, long& out) {
    if (!event) return plat::E_POINTER;
    Variant v;
    const HRESULT hr = event->GetProperty(name, &v);
    return FAILED(hr) ? hr : VariantAsLong(v, out);
}

HRESULT GetEventPropertyInt(QelEvent* event, const char16_t* name, int& out) {
    if (!event) return plat::E_POINTER;
    Variant v;
    const HRESULT hr = event->GetProperty(name, &v);
    return FAILED(hr) ? hr : FromVariant(v, out);
}

HRESULT GetEventPropertyString(QelEvent* event, const char16_t* name, std::u16string& out) {
    if (!event) return plat::E_POINTER;
    Variant v;
    const HRESULT hr = event->GetProperty(name, &v);
    return FAILED(hr) ? hr : FromVariant(v, out);
}

// On S_OK the caller owns one reference and must Release it. On an error *out is not written, so
// set it to null beforehand if it is going to be tested.
HRESULT GetEventPropertyObject(QelEvent* event, const char16_t* name, plat::IUnknown** out) {
    if (!event || !out) return plat::E_POINTER;
    Variant v;
    const HRESULT hr = event->GetProperty(name, &v);
    if (FAILED(hr)) return hr;
    // No conversion is tried: a property of another type, or a null object, is an error.
    if (v.vt != plat::VT_UNKNOWN || !v.punkVal) return plat::E_INVALIDARG;
    // The caller's reference is taken while v still holds the object.
    v.punkVal->AddRef();
    *out = v.punkVal;
    return plat::S_OK;
}

// The caller owns the returned string and must free it with SysFreeString. The copy goes by stored
// length and not up to the first zero, so embedded zero characters are kept.
HRESULT GetItemString(QelCollection* collection, int index, plat::BSTR* out) {
    if (!collection || !out) return plat::E_POINTER;
    Variant v;
    const HRESULT hr = collection->GetItem(index, &v);
    if (FAILED(hr)) return hr;
    // An item that is not text is refused rather than converted, so a number in the collection
    // gives E_INVALIDARG.
    if (v.vt != plat::VT_BSTR) return plat::E_INVALIDARG;
    *out = plat::SysAllocStringLen(v.bstrVal, plat::SysStringLen(v.bstrVal));
    return plat::S_OK;
}

// The same ownership rule as GetEventPropertyObject: on S_OK the caller has a reference to
// release, and on an error *out is left alone.
HRESULT GetItemObject(QelCollection* collection, int index, plat::IUnknown** out) {
    if (!collection || !out) return plat::E_POINTER;
    Variant v;
    const HRESULT hr = collection->GetItem(index, &v);
    if (FAILED(hr)) return hr;
    if (v.vt != plat::VT_UNKNOWN || !v.punkVal) return plat::E_INVALIDARG;
    v.punkVal->AddRef();
    *out = v.punkVal;
    return plat::S_OK;
}
