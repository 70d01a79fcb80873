// Installation, data, settings, profile and temporary folders, and the registry values the
// system keeps itself (all under software\quelva2, current user first, then machine).
#pragma once
#include "platform/Registry.h"
#include <filesystem>
#include <string>
#include <string_view>

inline constexpr const char16_t* kInstallationKey = u"software\\quelva2";

// Kept for the life of the process after the first call.
std::u16string GetRootDirectory();           // no trailing backslash
std::u16string GetRootDirectoryWithSlash();  // one backslash added
std::u16string GetDataDirectory();
std::u16string GetSettingsDirectory();
std::u16string GetModuleDirectory();         // the running program's folder
// The common application-data folder followed by "\Quelva Systems\Profiles\"; empty when there is none.
std::u16string GetProfilesFolder();
// The folder of re-run logs and files inside the measuring system's data folder; the measuring
// system creates it with that folder.
inline constexpr const char16_t* kReRunFolderName = u"ReRun";
std::u16string GetReRunDirectory();
// The temporary folder, a backslash added when missing, followed by the name.
std::u16string GetTempFilePath(std::u16string_view fileName);

namespace common {
// The uncached reader behind the folder functions: the string value under software\quelva2 of the
// current user, else of the machine when missing or empty there, else the fallback.
std::u16string ReadInstallationFolder(const char16_t* valueName, std::u16string_view fallback);
// The common application-data folder: $QUELVA_COMMON_APPDATA, else the data root of the platform.
std::u16string CommonAppDataFolder();
// The settings folder when the registry names none: the platform's settings folder, where the
// measuring system keeps its settings too (so both sides find the grade libraries in one place)
// and which, unlike the program folder, is the user's to write.
std::u16string SettingsFolderFallback();
// The measuring system's data folder: the installation's "DataDirectory", else its
// "RootDirectory", else the platform's data folder.
std::filesystem::path SystemDataFolder();
} // namespace common

// The root for the program's own registry values: the current user (readers fall back to the
// machine key themselves).
plat::HKEY GetSettingsRootKey();
bool WriteRegistryDword(plat::HKEY root, const char16_t* subKey, const char16_t* valueName, plat::DWORD value);
// value is 0 unless a DWORD was read.
bool ReadRegistryDword(plat::HKEY root, const char16_t* subKey, const char16_t* valueName, plat::DWORD& value);
// A string or the first string of a multi-string, at most 259 characters; text unchanged on failure.
bool ReadRegistryString(plat::HKEY root, const char16_t* subKey, const char16_t* valueName, std::u16string& text);
// Sub-keys of 260 characters or more are refused.
bool CreateRegistryKey(plat::HKEY root, const char16_t* subKey);
