// Typed wrappers around the VARIANT settings operations of a mode, the system and event,
// collection and result objects. A getter with an in-out argument starts from the variable's
// value as the default: a failed read leaves it and returns the failure; a successful read
// returns the conversion's result.
#pragma once
#include "interfaces/QelCollection.h"
#include "interfaces/QelEvent.h"
#include "interfaces/QelMode.h"
#include "interfaces/QelSystem.h"
#include <string>

plat::HRESULT GetBoolProperty(QelMode* mode, const char16_t* name, bool& value);
plat::HRESULT SetBoolProperty(QelMode* mode, const char16_t* name, bool value);
plat::HRESULT GetIntProperty(QelMode* mode, const char16_t* name, int& value);
plat::HRESULT SetIntProperty(QelMode* mode, const char16_t* name, int value);
plat::HRESULT GetUIntProperty(QelMode* mode, const char16_t* name, unsigned& value);
plat::HRESULT SetUIntProperty(QelMode* mode, const char16_t* name, unsigned value);
plat::HRESULT GetDoubleProperty(QelMode* mode, const char16_t* name, double& value);
plat::HRESULT SetFloatProperty(QelMode* mode, const char16_t* name, float value);
plat::HRESULT GetStringProperty(QelMode* mode, const char16_t* name, std::u16string& value);
plat::HRESULT SetStringProperty(QelMode* mode, const char16_t* name, const std::u16string& value);

plat::HRESULT GetGroupSettingInt(QelMode* mode, const char16_t* group, const char16_t* key, int& value);
plat::HRESULT SetGroupSettingInt(QelMode* mode, const char16_t* group, const char16_t* key, int value);
// Group "SmartBeam", key "setting"; 0 when unread. The setter saves the mode.
int GetSmartBeamSetting(QelMode* mode);
void SetSmartBeamSetting(QelMode* mode, int value);
// Group "AlMode", key "setting".
void SetAlModeSetting(QelMode* mode, bool value);
// Group "MiscSettings", key "DisplayAuKarat"; true when unread.
bool GetDisplayAuKaratSetting(QelMode* mode);
void SetDisplayAuKaratSetting(QelMode* mode, bool value);
// Group named by the mode's text 10, key "setting"; 0 when unread.
int GetRoHSOptionSetting(QelMode* mode);
void SetRoHSOptionSetting(QelMode* mode, int value);

int GetIndexedValueInt(QelMode* mode, int index, int defaultValue);
inline int GetIndexedValueIntOrZero(QelMode* mode, int index) { return GetIndexedValueInt(mode, index, 0); }
float GetIndexedValueFloat(QelMode* mode, int index);
inline float ReadIndexedValueFloat(QelMode* mode, int index) { return GetIndexedValueFloat(mode, index); }
void SetIndexedValueInt(QelMode* mode, int index, int value);
void SetIndexedValueFloat(QelMode* mode, int index, float value);

// Whether the setting exists; the output is converted only then.
bool GetProfileSettingInt(QelSystem* system, const char16_t* section, const char16_t* profile, const char16_t* key,
                          int& out);
inline bool GetUser1SettingInt(QelSystem* system, const char16_t* section, const char16_t* key, int& out) {
    return GetProfileSettingInt(system, section, u"User1", key, out);
}
bool GetProfileSettingUInt(QelSystem* system, const char16_t* section, const char16_t* profile, const char16_t* key,
                           unsigned* out);
bool GetProfileSettingWString(QelSystem* system, const char16_t* section, const char16_t* profile,
                              const char16_t* key, std::u16string* out);
// The same reads under the names the option pages know them by.
inline bool ReadProfileSettingUInt(QelSystem* system, const char16_t* section, const char16_t* profile,
                                   const char16_t* key, unsigned* out) {
    return GetProfileSettingUInt(system, section, profile, key, out);
}
inline bool TryGetProfileSettingWString(QelSystem* system, const char16_t* section, const char16_t* profile,
                                        const char16_t* key, std::u16string* out) {
    return GetProfileSettingWString(system, section, profile, key, out);
}
void SetProfileSettingText(QelSystem* system, const char16_t* section, const char16_t* profile, const char16_t* key,
                           const char16_t* text, bool last);
void SetProfileSettingInt(QelSystem* system, const char16_t* section, const char16_t* profile, const char16_t* key,
                          int value, bool last);

plat::HRESULT GetEventPropertyLong(QelEvent* event, const char16_t* name, long& out);
plat::HRESULT GetEventPropertyInt(QelEvent* event, const char16_t* name, int& out);
plat::HRESULT GetEventPropertyString(QelEvent* event, const char16_t* name, std::u16string& out);
// The value must be an object: returned with a reference added; E_INVALIDARG otherwise.
plat::HRESULT GetEventPropertyObject(QelEvent* event, const char16_t* name, plat::IUnknown** out);

// A text item only (a copy), E_INVALIDARG otherwise.
plat::HRESULT GetItemString(QelCollection* collection, int index, plat::BSTR* out);
// An object item with a reference added, E_INVALIDARG otherwise.
plat::HRESULT GetItemObject(QelCollection* collection, int index, plat::IUnknown** out);
