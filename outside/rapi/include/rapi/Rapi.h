// Types and signatures of the remote API that the PC programs bind at run time by name.
// Texts are UTF-16; handles are opaque, INVALID_HANDLE_VALUE (all bits set) or null means failure.
#pragma once
#include <cstdint>

namespace rapi {

using DWORD = std::uint32_t;
using LONG = std::int32_t;
using BOOL = int;
using HRESULT = std::int32_t;
using BYTE = std::uint8_t;
using HANDLE = void*;
using HWND = void*;
using HKEY = void*;

// A cast from integer to pointer is not a constant expression, so these handles are inline const
// variables and not constexpr.
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(~std::uintptr_t{0});
// The root keys are fixed values in handle form, not pointers to dereference. They are widened as
// unsigned numbers, so the upper half is zero in a 64-bit build.
inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(std::uintptr_t{0x80000000u});
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(std::uintptr_t{0x80000001u});
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(std::uintptr_t{0x80000002u});

// Counts the terminating null, so the longest text that fits has 259 UTF-16 units.
constexpr DWORD MAX_PATH = 260;
// Compare with this value before testing attribute bits: all its bits are set, so a failed query
// would otherwise pass for a directory (0xFFFFFFFF & 0x10 is not zero).
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;

// Access rights are bits and may be combined: read and write together are 0xC0000000.
constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;
constexpr DWORD FILE_SHARE_READ = 1;
// The creation modes are alternatives, not bits: CREATE_NEW | CREATE_ALWAYS would be 3, which is
// OPEN_EXISTING.
constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;

constexpr DWORD GW_HWNDFIRST = 0;
constexpr DWORD GW_HWNDLAST = 1;
constexpr DWORD GW_HWNDNEXT = 2;
constexpr DWORD GW_HWNDPREV = 3;
constexpr DWORD GW_CHILD = 5;

constexpr DWORD KEY_ALL_ACCESS = 0xF003F;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_DWORD = 4;

// One 64-bit count of 100-nanosecond steps in two halves, (high << 32) | low. A high part of 1
// with a low part of 0 is 4294967296 steps, about 429.5 seconds.
struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

// The record crosses a function pointer bound at run time, so both sides must agree on the order
// and size of its fields.
struct CE_FIND_DATA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    // The size is (high << 32) | low; the low half alone is wrong from 4 GiB upwards.
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwOID;
    char16_t cFileName[MAX_PATH];
};

// The record of the asynchronous start: the event (a platform event handle) is signalled when
// hrRapiInit holds the result. The record must stay alive until then or until CeRapiUninit.
struct RAPIINIT {
    // The caller sets this to sizeof(RAPIINIT) before the call: 24 bytes in a usual 64-bit build,
    // padding included.
    DWORD cbSize;
    void* heRapiInit;
    HRESULT hrRapiInit;
};

// The two handles are the caller's to close with CeCloseHandle; the ids are plain numbers and need
// no release.
struct PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
};

using PFN_CeRapiInit = HRESULT (*)();
using PFN_CeRapiUninit = HRESULT (*)();
using PFN_CeCloseHandle = BOOL (*)(HANDLE);
using PFN_CeWriteFile = BOOL (*)(HANDLE, const void*, DWORD, DWORD*, void*);
using PFN_CeCreateFile = HANDLE (*)(const char16_t*, DWORD, DWORD, void*, DWORD, DWORD, HANDLE);
using PFN_CeDeleteFile = BOOL (*)(const char16_t*);
using PFN_CeFindClose = BOOL (*)(HANDLE);
using PFN_CeFindNextFile = BOOL (*)(HANDLE, CE_FIND_DATA*);
using PFN_CeFindFirstFile = HANDLE (*)(const char16_t*, CE_FIND_DATA*);
using PFN_CeCreateDirectory = BOOL (*)(const char16_t*, void*);
using PFN_CeReadFile = BOOL (*)(HANDLE, void*, DWORD, DWORD*, void*);
using PFN_CeCreateProcess = BOOL (*)(const char16_t*, const char16_t*, void*, void*, BOOL, DWORD, void*,
                                     const char16_t*, void*, PROCESS_INFORMATION*);
using PFN_CeRegOpenKeyEx = LONG (*)(HKEY, const char16_t*, DWORD, DWORD, HKEY*);
using PFN_CeRegCloseKey = LONG (*)(HKEY);
using PFN_CeRegQueryValueEx = LONG (*)(HKEY, const char16_t*, DWORD*, DWORD*, BYTE*, DWORD*);
using PFN_CeRapiInitEx = HRESULT (*)(RAPIINIT*);
using PFN_CeGetLastError = DWORD (*)();
using PFN_CeGetWindow = HWND (*)(HWND, DWORD);
using PFN_CeGetWindowText = int (*)(HWND, char16_t*, int);
using PFN_CeGetFileSize = DWORD (*)(HANDLE, DWORD*);
using PFN_CeGetFileAttributes = DWORD (*)(const char16_t*);
using PFN_CeMoveFile = BOOL (*)(const char16_t*, const char16_t*);
using PFN_CeCopyFile = BOOL (*)(const char16_t*, const char16_t*, BOOL);
using PFN_CeRemoveDirectory = BOOL (*)(const char16_t*);

} // namespace rapi
