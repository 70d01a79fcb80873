// Basic types, result codes and error codes of the platform layer.
#pragma once
#include <cstddef>
#include <cstdint>

// Symbols a shared library makes visible (everything else is hidden by default).
#define QUELVA_EXPORT __attribute__((visibility("default")))
// Put this on a declaration that code outside the library calls; a symbol without it stays hidden
// under the default named above, and linking against it fails.
#define PLAT_API QUELVA_EXPORT

namespace plat {

using HRESULT = std::int32_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using WORD = std::uint16_t;
using BYTE = std::uint8_t;
using BOOL = int;

constexpr HRESULT S_OK = 0;
// A success code although it is not zero: Succeeded(S_FALSE) is true, so a test against S_OK alone
// would take it for an error.
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005u);
constexpr HRESULT E_HANDLE = static_cast<HRESULT>(0x80070006u);
// Not what HresultFromWin32 gives for ERROR_NOT_ENOUGH_MEMORY: that error is 8 and becomes
// 0x80070008, so the two codes have to be tested separately.
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005u);
constexpr HRESULT DISP_E_OVERFLOW = static_cast<HRESULT>(0x8002000Au);

constexpr bool Succeeded(HRESULT hr) { return hr >= 0; }
constexpr bool Failed(HRESULT hr) { return hr < 0; }
// Keeps the low 16 bits of the error and puts them under 0x8007. ERROR_ACCESS_DENIED (5) becomes
// 0x80070005, which is E_ACCESSDENIED, and ERROR_INVALID_PARAMETER (87, hex 57) becomes
// E_INVALIDARG. Zero has its own case, since the OR alone would turn success into a failure code.
constexpr HRESULT HresultFromWin32(DWORD err) {
    return err == 0 ? S_OK : static_cast<HRESULT>((err & 0xFFFFu) | 0x80070000u);
}

// Win32 error codes (GetLastError values and registry results).
constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_NO_MORE_FILES = 18;
constexpr DWORD ERROR_WRITE_FAULT = 29;
constexpr DWORD ERROR_READ_FAULT = 30;
constexpr DWORD ERROR_HANDLE_EOF = 38;
constexpr DWORD ERROR_NOT_SUPPORTED = 50;
// CopyFile reports an existing target with this code, while CreateDirectory and MoveFile use
// ERROR_ALREADY_EXISTS.
constexpr DWORD ERROR_FILE_EXISTS = 80;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_DISK_FULL = 112;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_INVALID_NAME = 123;
constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
constexpr DWORD ERROR_PROC_NOT_FOUND = 127;
constexpr DWORD ERROR_DIR_NOT_EMPTY = 145;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
constexpr DWORD ERROR_MORE_DATA = 234;
constexpr DWORD ERROR_NO_MORE_ITEMS = 259;
constexpr DWORD ERROR_NOT_OWNER = 288;
constexpr DWORD ERROR_TOO_MANY_POSTS = 298;
constexpr DWORD ERROR_TIMEOUT = 1460;

// The calling thread's last error, as Win32 keeps it.
PLAT_API DWORD GetLastError();
PLAT_API void SetLastError(DWORD err);
// Maps an errno value onto the nearest Win32 error code.
PLAT_API DWORD Win32ErrorFromErrno(int err);

} // namespace plat

#ifndef SUCCEEDED
// The cast makes the sign test work for an unsigned argument too; a plain 0x80004005u would
// otherwise compare as >= 0.
#define SUCCEEDED(hr) (static_cast<::plat::HRESULT>(hr) >= 0)
#endif
#ifndef FAILED
#define FAILED(hr) (static_cast<::plat::HRESULT>(hr) < 0)
#endif
