// The handheld's remote API, loaded at run time by name and bound function by function on
// first use, so a PC without it still runs and can tell that it is missing.
#pragma once
#include "platform/Module.h"
#include "rapi/Rapi.h"
#include <array>
#include <string>

namespace transfer {

// The bound functions, in declaration order.
enum class RapiFunction {
    CeRapiInit, CeRapiUninit, CeCloseHandle, CeWriteFile, CeCreateFile, CeDeleteFile, CeFindClose,
    CeFindNextFile, CeFindFirstFile, CeCreateDirectory, CeReadFile, CeCreateProcess, CeRegOpenKeyEx,
    CeRegCloseKey, CeRegQueryValueEx, CeRapiInitEx, CeGetLastError, CeGetWindow, CeGetWindowText,
    CeGetFileSize, CeGetFileAttributes, CeMoveFile, CeCopyFile, CeRemoveDirectory,
    Count
};

// Binding state of one entry.
enum BindState { kNotAsked = 0, kMissing = 1, kBound = 2 };

class RemoteApiLibrary {
public:
    // Loads the library "Rapi" at once.
    RemoteApiLibrary();
    // Keeps the name and loads it now or at the first binding (tests use other libraries).
    RemoteApiLibrary(const char16_t* name, bool loadNow);
    ~RemoteApiLibrary();
    RemoteApiLibrary(const RemoteApiLibrary&) = delete;
    RemoteApiLibrary& operator=(const RemoteApiLibrary&) = delete;

    bool Load(const char16_t* name, bool loadNow);
    void* GetEntry(const char* functionName, int* state);
    bool IsLoaded() const { return module_ != nullptr; }
    void Unload();
    // 0 or the system error of the failed load (0x20000000 when the system gave none).
    rapi::DWORD LoadError() const { return loadError_; }
    int EntryState(RapiFunction function) const { return entries_[static_cast<int>(function)].state; }
    bool Bind(RapiFunction function);

    rapi::HRESULT CeRapiInit();
    rapi::HRESULT CeRapiUninit();
    rapi::BOOL CeCloseHandle(rapi::HANDLE handle);
    rapi::BOOL CeWriteFile(rapi::HANDLE handle, const void* buffer, rapi::DWORD size, rapi::DWORD* written,
                           void* overlapped);
    rapi::HANDLE CeCreateFile(const char16_t* name, rapi::DWORD access, rapi::DWORD share, void* security,
                              rapi::DWORD disposition, rapi::DWORD flags, rapi::HANDLE templateFile);
    rapi::BOOL CeDeleteFile(const char16_t* name);
    rapi::BOOL CeFindClose(rapi::HANDLE find);
    rapi::BOOL CeFindNextFile(rapi::HANDLE find, rapi::CE_FIND_DATA* data);
    rapi::HANDLE CeFindFirstFile(const char16_t* pattern, rapi::CE_FIND_DATA* data);
    rapi::BOOL CeCreateDirectory(const char16_t* path, void* security);
    rapi::BOOL CeReadFile(rapi::HANDLE handle, void* buffer, rapi::DWORD size, rapi::DWORD* read, void* overlapped);
    rapi::BOOL CeCreateProcess(const char16_t* application, const char16_t* commandLine, void* processSecurity,
                               void* threadSecurity, rapi::BOOL inheritHandles, rapi::DWORD creationFlags,
                               void* environment, const char16_t* currentFolder, void* startupInfo,
                               rapi::PROCESS_INFORMATION* processInfo);
    rapi::LONG CeRegOpenKeyEx(rapi::HKEY key, const char16_t* subKey, rapi::DWORD options, rapi::DWORD access,
                              rapi::HKEY* out);
    rapi::LONG CeRegCloseKey(rapi::HKEY key);
    rapi::LONG CeRegQueryValueEx(rapi::HKEY key, const char16_t* name, rapi::DWORD* reserved, rapi::DWORD* type,
                                 rapi::BYTE* data, rapi::DWORD* size);
    rapi::HRESULT CeRapiInitEx(rapi::RAPIINIT* init);
    rapi::DWORD CeGetLastError();
    rapi::HWND CeGetWindow(rapi::HWND window, rapi::DWORD relation);
    int CeGetWindowText(rapi::HWND window, char16_t* buffer, int length);
    rapi::DWORD CeGetFileSize(rapi::HANDLE handle, rapi::DWORD* high);
    rapi::DWORD CeGetFileAttributes(const char16_t* name);
    rapi::BOOL CeMoveFile(const char16_t* existing, const char16_t* target);
    rapi::BOOL CeCopyFile(const char16_t* existing, const char16_t* target, rapi::BOOL failIfExists);
    rapi::BOOL CeRemoveDirectory(const char16_t* path);

private:
    struct Entry {
        void* function = nullptr;
        int state = kNotAsked;
    };
    template <typename Fn, typename Result, typename... Args>
    Result Call(RapiFunction function, Result failure, Args... args) {
        if (!Bind(function)) return failure;
        return reinterpret_cast<Fn>(entries_[static_cast<int>(function)].function)(args...);
    }

    plat::HMODULE module_ = nullptr;
    rapi::DWORD loadError_ = 0;
    bool ownsLibrary_ = true;
    std::u16string name_;
    std::array<Entry, static_cast<int>(RapiFunction::Count)> entries_{};
};

// The handheld's installation folders from its registry ("software\quelva2" of the local machine).
bool ReadDeviceRegistryString(RemoteApiLibrary& library, rapi::HKEY root, const char16_t* subKey,
                              const char16_t* valueName, std::u16string& text);
std::u16string GetDeviceExeDirectory(RemoteApiLibrary& library, const char16_t* defaultFolder);
std::u16string GetDeviceRootDirectory(RemoteApiLibrary& library);
std::u16string GetDeviceSettingsDirectory(RemoteApiLibrary& library);
std::u16string GetDeviceDataDirectory(RemoteApiLibrary& library);

} // namespace transfer
