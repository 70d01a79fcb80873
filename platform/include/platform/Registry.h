// The registry: HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE as file-backed hives in the folder named
// by QUELVA_REGISTRY (default $XDG_CONFIG_HOME/quelva2, else ~/.config/quelva2). Key paths use
// backslashes and ignore letter case; every change is written to disk atomically (temporary file,
// then rename), so a crash never leaves a broken hive. Results are Win32 error codes.
#pragma once
#include "platform/Types.h"
#include <string>
#include <vector>

namespace plat {

struct RegistryKey;
using HKEY = RegistryKey*;

PLAT_API extern const HKEY HKEY_CURRENT_USER;
PLAT_API extern const HKEY HKEY_LOCAL_MACHINE;

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;

constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// ERROR_FILE_NOT_FOUND when the key does not exist.
PLAT_API LONG RegOpenKeyEx(HKEY parent, const char16_t* subKey, HKEY* out);
PLAT_API LONG RegCreateKeyEx(HKEY parent, const char16_t* subKey, HKEY* out, DWORD* disposition = nullptr);
PLAT_API LONG RegCloseKey(HKEY key);

// Values as Windows stores them: REG_SZ and REG_MULTI_SZ data are UTF-16LE with terminators,
// REG_DWORD is 4 little-endian bytes. data null: only *size and *type are filled. A buffer too
// small gives ERROR_MORE_DATA with the needed *size.
PLAT_API LONG RegQueryValueEx(HKEY key, const char16_t* name, DWORD* type, BYTE* data, DWORD* size);
PLAT_API LONG RegSetValueEx(HKEY key, const char16_t* name, DWORD type, const BYTE* data, DWORD size);
PLAT_API LONG RegDeleteValue(HKEY key, const char16_t* name);
// Deletes a key with no subkeys (ERROR_ACCESS_DENIED when it has some, as Windows does).
PLAT_API LONG RegDeleteKey(HKEY parent, const char16_t* subKey);
// ERROR_NO_MORE_ITEMS past the end.
PLAT_API LONG RegEnumKeyEx(HKEY key, DWORD index, std::u16string& name);
PLAT_API LONG RegEnumValue(HKEY key, DWORD index, std::u16string& name, DWORD* type);
PLAT_API LONG RegFlushKey(HKEY key);

// Typed conveniences over the calls above.
PLAT_API bool RegGetDword(HKEY root, const char16_t* subKey, const char16_t* name, DWORD& value);
PLAT_API bool RegSetDword(HKEY root, const char16_t* subKey, const char16_t* name, DWORD value);
PLAT_API bool RegGetString(HKEY root, const char16_t* subKey, const char16_t* name, std::u16string& value);
PLAT_API bool RegSetString(HKEY root, const char16_t* subKey, const char16_t* name, std::u16string_view value);
PLAT_API bool RegGetMultiString(HKEY root, const char16_t* subKey, const char16_t* name,
                                std::vector<std::u16string>& value);
PLAT_API bool RegSetMultiString(HKEY root, const char16_t* subKey, const char16_t* name,
                                const std::vector<std::u16string>& value);

// The folder that holds the hives now (reads QUELVA_REGISTRY).
PLAT_API std::u16string RegistryFolder();
// Forgets the hives held in memory, so the next access reads them from disk again (tests use it
// after changing QUELVA_REGISTRY or to check persistence). Open keys stay valid.
PLAT_API void RegistryReload();

} // namespace plat
