// The handheld's remote API, loaded at run time by name and bound function by function.
#include "transfer/RemoteApiLibrary.h"
#include "platform/Types.h"

namespace transfer {
namespace {

// Gives typed access to the handheld's remote API without linking to it. Each wrapper goes through
// Call with its RapiFunction, while Bind looks up the address by name through GetEntry and
// remembers the outcome in entries_; GetEntry can load the library on first need. The functions at
// the end read the device's folders from its registry through these wrappers, falling back from
// the specific folder to the general one.
constexpr const char* kNames[] = {
    "CeRapiInit", "CeRapiUninit", "CeCloseHandle", "CeWriteFile", "CeCreateFile", "CeDeleteFile", "CeFindClose",
    "CeFindNextFile", "CeFindFirstFile", "CeCreateDirectory", "CeReadFile", "CeCreateProcess", "CeRegOpenKeyEx",
    "CeRegCloseKey", "CeRegQueryValueEx", "CeRapiInitEx", "CeGetLastError", "CeGetWindow", "CeGetWindowText",
    "CeGetFileSize", "CeGetFileAttributes", "CeMoveFile", "CeCopyFile", "CeRemoveDirectory",
};
// Checks the count, not the order. Bind uses the RapiFunction value as index into kNames, so both
// lists must keep the same order.
static_assert(std::size(kNames) == static_cast<std::size_t>(RapiFunction::Count));

// Used when a load fails but the system reports 0, because a loadError_ of 0 means that no load
// has failed.
constexpr rapi::DWORD kUnknownLoadError = 0x20000000u;
// Room for 260 UTF-16 characters, terminator included.
constexpr std::size_t kRegistryBufferBytes = 520;

} // namespace

RemoteApiLibrary::RemoteApiLibrary() { Load(u"Rapi", true); }

// With loadNow false the name is just noted, and GetEntry loads the library when a function is
// first needed.
RemoteApiLibrary::RemoteApiLibrary(const char16_t* name, bool loadNow) { Load(name, loadNow); }

RemoteApiLibrary::~RemoteApiLibrary() { Unload(); }

// The first name given stays until Unload: a later name is ignored, and null means the stored one.
// With a module already loaded the answer is true whatever the name.
bool RemoteApiLibrary::Load(const char16_t* name, bool loadNow) {
    if (name_.empty() && name && *name) name_ = name;
    if (module_) return true;
    if (!loadNow) return false;
    loadError_ = 0;
    module_ = plat::LoadLibrary(name_.c_str());
    if (module_) return true;
    loadError_ = plat::GetLastError();
    if (loadError_ == 0) loadError_ = kUnknownLoadError;
    return false;
}

// Leaves the state at kNotAsked when there is no module, so the question stays open; kMissing is
// set only when a loaded module lacks the function.
void* RemoteApiLibrary::GetEntry(const char* functionName, int* state) {
    *state = kNotAsked;
    // A failed load is not tried again from here, since loadError_ is then nonzero; an explicit
    // Load clears it and tries anew.
    if (!module_ && !name_.empty() && loadError_ == 0) Load(nullptr, true);
    if (!module_) return nullptr;
    void* entry = plat::GetProcAddress(module_, functionName);
    *state = entry ? kBound : kMissing;
    return entry;
}

// Asks for an address once and keeps the answer, found or missing. While the library is absent the
// state remains kNotAsked, so a later call looks again.
bool RemoteApiLibrary::Bind(RapiFunction function) {
    Entry& entry = entries_[static_cast<int>(function)];
    if (entry.state == kNotAsked) {
        int state = kNotAsked;
        void* address = GetEntry(kNames[static_cast<int>(function)], &state);
        entry.function = address;
        entry.state = state;
    }
    return entry.state == kBound;
}

void RemoteApiLibrary::Unload() {
    if (ownsLibrary_ && module_) plat::FreeLibrary(module_);
    module_ = nullptr;
    ownsLibrary_ = false;
    // With the name gone, GetEntry does not load the library again by itself; Load has to be given
    // a name.
    name_.clear();
}

using F = RapiFunction;
using namespace rapi;

// In each wrapper the PFN type and the F value must name the same function: the address is kept as
// an untyped pointer, so the compiler cannot notice a mismatch.
HRESULT RemoteApiLibrary::CeRapiInit() { return Call<PFN_CeRapiInit>(F::CeRapiInit, HRESULT{0}); }
HRESULT RemoteApiLibrary::CeRapiUninit() { return Call<PFN_CeRapiUninit>(F::CeRapiUninit, HRESULT{0}); }
BOOL RemoteApiLibrary::CeCloseHandle(HANDLE handle) { return Call<PFN_CeCloseHandle>(F::CeCloseHandle, 0, handle); }
BOOL RemoteApiLibrary::CeWriteFile(HANDLE handle, const void* buffer, DWORD size, DWORD* written, void* overlapped) {
    return Call<PFN_CeWriteFile>(F::CeWriteFile, 0, handle, buffer, size, written, overlapped);
}
HANDLE RemoteApiLibrary::CeCreateFile(const char16_t* name, DWORD access, DWORD share, void* security,
                                      DWORD disposition, DWORD flags, HANDLE templateFile) {
    return Call<PFN_CeCreateFile>(F::CeCreateFile, HANDLE{nullptr}, name, access, share, security, disposition, flags,
                                  templateFile);
}
BOOL RemoteApiLibrary::CeDeleteFile(const char16_t* name) { return Call<PFN_CeDeleteFile>(F::CeDeleteFile, 0, name); }
BOOL RemoteApiLibrary::CeFindClose(HANDLE find) { return Call<PFN_CeFindClose>(F::CeFindClose, 0, find); }
BOOL RemoteApiLibrary::CeFindNextFile(HANDLE find, CE_FIND_DATA* data) {
    return Call<PFN_CeFindNextFile>(F::CeFindNextFile, 0, find, data);
}
HANDLE RemoteApiLibrary::CeFindFirstFile(const char16_t* pattern, CE_FIND_DATA* data) {
    return Call<PFN_CeFindFirstFile>(F::CeFindFirstFile, HANDLE{nullptr}, pattern, data);
}
BOOL RemoteApiLibrary::CeCreateDirectory(const char16_t* path, void* security) {
    return Call<PFN_CeCreateDirectory>(F::CeCreateDirectory, 0, path, security);
}
BOOL RemoteApiLibrary::CeReadFile(HANDLE handle, void* buffer, DWORD size, DWORD* read, void* overlapped) {
    return Call<PFN_CeReadFile>(F::CeReadFile, 0, handle, buffer, size, read, overlapped);
}
BOOL RemoteApiLibrary::CeCreateProcess(const char16_t* application, const char16_t* commandLine,
                                       void* processSecurity, void* threadSecurity, BOOL inheritHandles,
                                       DWORD creationFlags, void* environment, const char16_t* currentFolder,
                                       void* startupInfo, PROCESS_INFORMATION* processInfo) {
    return Call<PFN_CeCreateProcess>(F::CeCreateProcess, 0, application, commandLine, processSecurity,
                                     threadSecurity, inheritHandles, creationFlags, environment, currentFolder,
                                     startupInfo, processInfo);
}
LONG RemoteApiLibrary::CeRegOpenKeyEx(HKEY key, const char16_t* subKey, DWORD options, DWORD access, HKEY* out) {
    return Call<PFN_CeRegOpenKeyEx>(F::CeRegOpenKeyEx, LONG{0}, key, subKey, options, access, out);
}
LONG RemoteApiLibrary::CeRegCloseKey(HKEY key) { return Call<PFN_CeRegCloseKey>(F::CeRegCloseKey, LONG{0}, key); }
LONG RemoteApiLibrary::CeRegQueryValueEx(HKEY key, const char16_t* name, DWORD* reserved, DWORD* type, BYTE* data,
                                         DWORD* size) {
    return Call<PFN_CeRegQueryValueEx>(F::CeRegQueryValueEx, LONG{0}, key, name, reserved, type, data, size);
}
HRESULT RemoteApiLibrary::CeRapiInitEx(RAPIINIT* init) {
    return Call<PFN_CeRapiInitEx>(F::CeRapiInitEx, HRESULT{0}, init);
}
DWORD RemoteApiLibrary::CeGetLastError() { return Call<PFN_CeGetLastError>(F::CeGetLastError, DWORD{0}); }
HWND RemoteApiLibrary::CeGetWindow(HWND window, DWORD relation) {
    return Call<PFN_CeGetWindow>(F::CeGetWindow, HWND{nullptr}, window, relation);
}
int RemoteApiLibrary::CeGetWindowText(HWND window, char16_t* buffer, int length) {
    return Call<PFN_CeGetWindowText>(F::CeGetWindowText, 0, window, buffer, length);
}
DWORD RemoteApiLibrary::CeGetFileSize(HANDLE handle, DWORD* high) {
    return Call<PFN_CeGetFileSize>(F::CeGetFileSize, DWORD{0}, handle, high);
}
// The fallback is INVALID_FILE_ATTRIBUTES rather than 0, because the adapters read other values as
// an existing item, and MakeUniqueName would then find no free name.
DWORD RemoteApiLibrary::CeGetFileAttributes(const char16_t* name) {
    return Call<PFN_CeGetFileAttributes>(F::CeGetFileAttributes, INVALID_FILE_ATTRIBUTES, name);
}
BOOL RemoteApiLibrary::CeMoveFile(const char16_t* existing, const char16_t* target) {
    return Call<PFN_CeMoveFile>(F::CeMoveFile, 0, existing, target);
}
BOOL RemoteApiLibrary::CeCopyFile(const char16_t* existing, const char16_t* target, BOOL failIfExists) {
    return Call<PFN_CeCopyFile>(F::CeCopyFile, 0, existing, target, failIfExists);
}
BOOL RemoteApiLibrary::CeRemoveDirectory(const char16_t* path) {
    return Call<PFN_CeRemoveDirectory>(F::CeRemoveDirectory, 0, path);
}

// Changes text only on success. A stored empty string is a success too, so callers do not fall
// back for it.
bool ReadDeviceRegistryString(RemoteApiLibrary& library, HKEY root, const char16_t* subKey,
                              const char16_t* valueName, std::u16string& text) {
    HKEY key = nullptr;
    // A result of 0 alone is not enough; key starts as null and must have been filled in as well.
    if (library.CeRegOpenKeyEx(root, subKey, 0, KEY_ALL_ACCESS, &key) != 0 || !key) return false;
    BYTE buffer[kRegistryBufferBytes] = {};
    // Starts as a value other than REG_SZ, so a query that leaves it untouched is rejected below.
    DWORD type = 0;
    DWORD size = sizeof buffer;
    const LONG result = library.CeRegQueryValueEx(key, valueName, nullptr, &type, buffer, &size);
    // Closed before the results are judged, so the returns below leave no key open.
    library.CeRegCloseKey(key);
    if (type != REG_SZ) return false;
    // A value too long for the buffer ends here with an error result; it is not cut to fit.
    if (result != 0) return false;
    // The text stops at its terminator or at the end of what was read, whichever comes first.
    std::u16string value;
    // Joins two bytes, low byte first: 0x41 0x00 gives 0x0041, the letter A. The test on i + 1
    // drops an odd last byte, which would otherwise be paired with one beyond the data.
    for (DWORD i = 0; i + 1 < size; i += 2) {
        const char16_t c = static_cast<char16_t>(buffer[i] | (buffer[i + 1] << 8));
        if (c == 0) break;
        value += c;
    }
    text = value;
    return true;
}

namespace {
constexpr const char16_t* kQuelvaKey = u"software\\quelva2";

// The fallback arrives ready made, which suits a fixed text. The functions below that fall back on
// another registry value read it themselves, after their own read has failed, to spare the device
// needless queries.
std::u16string ReadFolder(RemoteApiLibrary& library, const char16_t* name, std::u16string fallback) {
    std::u16string text;
    if (ReadDeviceRegistryString(library, HKEY_LOCAL_MACHINE, kQuelvaKey, name, text)) return text;
    return fallback;
}
} // namespace

// A null default becomes an empty string, so the result can be empty.
std::u16string GetDeviceExeDirectory(RemoteApiLibrary& library, const char16_t* defaultFolder) {
    return ReadFolder(library, u"ExeDirectory", defaultFolder ? defaultFolder : u"");
}

// Tries RootDirectory, then ExeDirectory, then the fixed path. With just ExeDirectory set to
// \Card\Q, this function and the settings and data folders below all give \Card\Q.
std::u16string GetDeviceRootDirectory(RemoteApiLibrary& library) {
    std::u16string text;
    if (ReadDeviceRegistryString(library, HKEY_LOCAL_MACHINE, kQuelvaKey, u"RootDirectory", text)) return text;
    return GetDeviceExeDirectory(library, u"\\Storage\\Quelva");
}

// Falls back on the root folder and through it on the whole chain above, so it ends with the fixed
// path when the registry holds none of the values.
std::u16string GetDeviceSettingsDirectory(RemoteApiLibrary& library) {
    std::u16string text;
    if (ReadDeviceRegistryString(library, HKEY_LOCAL_MACHINE, kQuelvaKey, u"SettingsDirectory", text)) return text;
    return GetDeviceRootDirectory(library);
}

// Independent of SettingsDirectory: a device that sets only that value still gets its data folder
// from the root chain.
std::u16string GetDeviceDataDirectory(RemoteApiLibrary& library) {
    std::u16string text;
    if (ReadDeviceRegistryString(library, HKEY_LOCAL_MACHINE, kQuelvaKey, u"DataDirectory", text)) return text;
    return GetDeviceRootDirectory(library);
}

} // namespace transfer
