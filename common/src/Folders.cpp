// Folder readers with their per-process caches, and the registry helpers under them.
#include "common/Folders.h"

#include "platform/Files.h"
#include "platform/Module.h"
#include "platform/Text.h"

#include <cstdlib>

namespace {
constexpr plat::DWORD kStringBufferBytes = 520;  // 260 UTF-16 characters with the terminator
constexpr std::size_t kMaxSubKeyChars = 260;

bool EndsWithSeparator(std::u16string_view path) {
    return !path.empty() && (path.back() == u'\\' || path.back() == u'/');
}
} // namespace

namespace common {

// The user's value wins over the machine's, and the fallback comes last. The read results can be
// ignored because a failed read leaves the text empty, and an empty stored value is treated like a
// missing one.
std::u16string ReadInstallationFolder(const char16_t* valueName, std::u16string_view fallback) {
    std::u16string text;
    ReadRegistryString(plat::HKEY_CURRENT_USER, kInstallationKey, valueName, text);
    if (text.empty()) ReadRegistryString(plat::HKEY_LOCAL_MACHINE, kInstallationKey, valueName, text);
    if (text.empty()) text = fallback;
    return text;
}

std::u16string CommonAppDataFolder() {
    // A variable that is set but empty is passed over, so the data root is used.
    if (const char* env = std::getenv("QUELVA_COMMON_APPDATA"); env && *env) return plat::FromUtf8(env);
    return plat::ToU16(plat::GetRoot(plat::Root::Data));
}

std::u16string SettingsFolderFallback() { return plat::ToU16(plat::GetRoot(plat::Root::Settings)); }

std::filesystem::path SystemDataFolder() {
    // The inner call runs first and serves as the fallback of the outer one: the data folder, else
    // the root folder, else nothing, which selects the platform's data root.
    const std::u16string named = ReadInstallationFolder(u"DataDirectory", ReadInstallationFolder(u"RootDirectory", {}));
    return named.empty() ? plat::GetRoot(plat::Root::Data) : plat::NativePath(named);
}

} // namespace common

std::u16string GetModuleDirectory() {
    // Set on the first call and kept until the process ends. The other static folders here work
    // the same way, so a registry value changed later is not seen through them.
    static const std::u16string folder = plat::ProgramFolder();
    return folder;
}

std::u16string GetRootDirectory() {
    static const std::u16string folder = common::ReadInstallationFolder(u"RootDirectory", GetModuleDirectory());
    return folder;
}

std::u16string GetRootDirectoryWithSlash() { return GetRootDirectory() + u"\\"; }

// The measuring system's data folder, which the pages write below too: the registry's, else the
// installation's data root (never the program folder, which may not be writable).
std::u16string GetDataDirectory() {
    static const std::u16string folder = plat::ToU16(common::SystemDataFolder());
    return folder;
}

// Not cached: the registry is read on each call, so it can follow a change that GetDataDirectory
// no longer sees.
std::u16string GetReRunDirectory() { return plat::ToU16(common::SystemDataFolder() / plat::FromU16(kReRunFolderName)); }

std::u16string GetSettingsDirectory() {
    static const std::u16string folder = common::ReadInstallationFolder(u"SettingsDirectory", common::SettingsFolderFallback());
    return folder;
}

std::u16string GetProfilesFolder() {
    std::u16string base = common::CommonAppDataFolder();
    if (base.empty()) return {};
    // One trailing separator is dropped because the joined part starts with its own. The result
    // ends with one, so a file name can follow directly.
    if (EndsWithSeparator(base)) base.pop_back();
    return base + u"\\Quelva Systems\\Profiles\\";
}

// Only joins the texts; it does not create or reserve the file, and equal names give equal paths.
std::u16string GetTempFilePath(std::u16string_view fileName) {
    std::u16string path = plat::GetTempPath();
    if (!EndsWithSeparator(path)) path += u'\\';
    path += fileName;
    return path;
}

plat::HKEY GetSettingsRootKey() { return plat::HKEY_CURRENT_USER; }

bool WriteRegistryDword(plat::HKEY root, const char16_t* subKey, const char16_t* valueName, plat::DWORD value) {
    plat::HKEY key = nullptr;
    if (plat::RegCreateKeyEx(root, subKey, &key) != plat::ERROR_SUCCESS) return false;
    // The bytes are laid out lowest first whatever the machine's order: 0x12345678 is stored as 78
    // 56 34 12. ReadRegistryDword puts them together in the same order.
    plat::BYTE data[4] = {static_cast<plat::BYTE>(value), static_cast<plat::BYTE>(value >> 8),
                          static_cast<plat::BYTE>(value >> 16), static_cast<plat::BYTE>(value >> 24)};
    bool ok = plat::RegSetValueEx(key, valueName, plat::REG_DWORD, data, 4) == plat::ERROR_SUCCESS;
    plat::RegCloseKey(key);
    return ok;
}

bool ReadRegistryDword(plat::HKEY root, const char16_t* subKey, const char16_t* valueName, plat::DWORD& value) {
    // Zeroed before anything can fail, so a false result comes with 0 and not with the caller's
    // old value.
    value = 0;
    plat::HKEY key = nullptr;
    if (plat::RegOpenKeyEx(root, subKey, &key) != plat::ERROR_SUCCESS) return false;
    plat::DWORD type = plat::REG_NONE;
    plat::BYTE data[4] = {};
    plat::DWORD size = sizeof data;
    // Both type and size must fit, or a short text could be taken for a number.
    bool ok = plat::RegQueryValueEx(key, valueName, &type, data, &size) == plat::ERROR_SUCCESS &&
              type == plat::REG_DWORD && size == 4;
    plat::RegCloseKey(key);
    // The top byte is widened to unsigned before the shift, as shifting it as an int could run
    // into the sign bit.
    if (ok) value = data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<plat::DWORD>(data[3]) << 24);
    return ok;
}

// Leaves the text untouched on failure, which ReadInstallationFolder relies on when it tries one
// key after another. An empty stored value is a success and does clear it.
bool ReadRegistryString(plat::HKEY root, const char16_t* subKey, const char16_t* valueName, std::u16string& text) {
    plat::HKEY key = nullptr;
    if (plat::RegOpenKeyEx(root, subKey, &key) != plat::ERROR_SUCCESS) return false;
    plat::DWORD type = plat::REG_NONE;
    plat::BYTE data[kStringBufferBytes] = {};
    plat::DWORD size = kStringBufferBytes;
    bool ok = plat::RegQueryValueEx(key, valueName, &type, data, &size) == plat::ERROR_SUCCESS &&
              (type == plat::REG_SZ || type == plat::REG_MULTI_SZ) && size <= kStringBufferBytes;
    plat::RegCloseKey(key);
    if (!ok) return false;
    std::u16string value;
    // Characters are pairs of bytes, low byte first. Testing i + 1 skips a stray last byte of an
    // odd size, and a value stored without terminator ends at its size.
    for (plat::DWORD i = 0; i + 1 < size; i += 2) {
        char16_t c = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        if (c == 0) break;  // the terminator, or the end of a multi-string's first string
        value.push_back(c);
    }
    text = value;
    return true;
}

bool CreateRegistryKey(plat::HKEY root, const char16_t* subKey) {
    // The length test admits at most 259 characters. The key is closed again at once, since only
    // its existence is wanted.
    if (!subKey || plat::StrLen(subKey) >= kMaxSubKeyChars) return false;
    plat::HKEY key = nullptr;
    if (plat::RegCreateKeyEx(root, subKey, &key) != plat::ERROR_SUCCESS) return false;
    plat::RegCloseKey(key);
    return true;
}
