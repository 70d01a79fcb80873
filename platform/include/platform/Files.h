// Files and folders: the Windows-path helper, find-first/next with Windows wildcards,
// attributes, atomic whole-file writes and the temporary folder.
#pragma once
#include "platform/Types.h"
#include "platform/Time.h"
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// Roots that Windows paths of the system are mapped onto.
//   Install:  the installation ("\Program Files\<product>\..." on the handheld); default: program folder.
//   Data:     data folder; default $QUELVA_DATA, else $XDG_DATA_HOME/quelva2, else ~/.local/share/quelva2.
//   Settings: settings folder; default $QUELVA_SETTINGS, else <Data>/settings.
//   Device:   the handheld's file system root; default $QUELVA_DEVICE_ROOT, else <Data>/device.
enum class Root { Install, Data, Settings, Device };
PLAT_API void SetRoot(Root root, const std::filesystem::path& folder);
PLAT_API std::filesystem::path GetRoot(Root root);

// The one mapping of Windows-style paths onto this machine:
//   - backslashes become separators;
//   - a path that starts with '/' is a Linux path already and is not mapped further;
//   - "\Program Files\X\..." maps to <Install>/..., "\My Documents\..." to <Data>/...,
//     "\temp\..." and "\Temp\..." to the temporary folder, any other "\..." to <Device>/...;
//   - a drive path "C:\..." maps to <Device>/C/...;
//   - a relative path stays relative.
PLAT_API std::filesystem::path NativePath(std::u16string_view windowsPath);
PLAT_API std::u16string ToU16(const std::filesystem::path& path);
PLAT_API std::filesystem::path FromU16(std::u16string_view path);  // no mapping, just the text

// Windows wildcard match, ignoring letter case: '*' any run, '?' one character;
// "*.*" also matches names without a dot; a trailing ".*" matches an empty extension.
PLAT_API bool WildcardMatch(std::u16string_view pattern, std::u16string_view name);
// The plain match under it: '*' and '?' only, ignoring letter case, no extension rules.
PLAT_API bool WildcardMatchPlain(std::u16string_view pattern, std::u16string_view name);

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x02;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x400;  // symbolic links
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;

// Further Win32 error codes of the file calls.
constexpr DWORD ERROR_NOT_SAME_DEVICE = 17;
constexpr DWORD ERROR_DIRECTORY = 267;  // a folder was expected

struct FindData {
    DWORD attributes = 0;
    FILETIME creationTime = 0;
    FILETIME lastAccessTime = 0;
    FILETIME lastWriteTime = 0;
    std::uint64_t size = 0;
    std::u16string name;  // file name only
};

struct FindObject;
using HFIND = FindObject*;
// Pattern: a folder path plus a wildcard name ("dir\*.*", "dir/*.grd"), mapped by NativePath.
// Lists "." and ".." like Windows does only for folder patterns that match them; null when
// nothing matches (ERROR_FILE_NOT_FOUND) or the folder is missing (ERROR_PATH_NOT_FOUND).
PLAT_API HFIND FindFirstFile(std::u16string_view pattern, FindData* data);
PLAT_API bool FindNextFile(HFIND find, FindData* data);  // false + ERROR_NO_MORE_FILES at the end
PLAT_API bool FindClose(HFIND find);

// Paths below are mapped by NativePath. Symbolic links are reported, never followed, by
// GetFileAttributes (FILE_ATTRIBUTE_REPARSE_POINT).
PLAT_API DWORD GetFileAttributes(std::u16string_view path);
PLAT_API bool SetFileAttributes(std::u16string_view path, DWORD attributes);
PLAT_API bool CreateDirectory(std::u16string_view path);  // one level; ERROR_ALREADY_EXISTS
PLAT_API bool RemoveDirectory(std::u16string_view path);  // empty folders only
PLAT_API bool DeleteFile(std::u16string_view path);
PLAT_API bool CopyFile(std::u16string_view from, std::u16string_view to, bool failIfExists);
// Never replaces an existing target (ERROR_ALREADY_EXISTS).
PLAT_API bool MoveFile(std::u16string_view from, std::u16string_view to);
PLAT_API bool GetFileTime(std::u16string_view path, FILETIME* lastWrite);

// Whole-file I/O. WriteFileAtomic writes a temporary file in the same folder, flushes it and
// renames it over the target, so the old file stays whole until the new one is complete; a save
// that succeeds removes the temporaries that killed saves of the same file left behind.
PLAT_API bool ReadFileAll(const std::filesystem::path& path, std::vector<std::uint8_t>& data);
PLAT_API bool WriteFileAtomic(const std::filesystem::path& path, const void* data, std::size_t size);

// The temporary folder ($TMPDIR or /tmp), with a trailing separator as GetTempPath gives it.
PLAT_API std::u16string GetTempPath();
PLAT_API std::u16string GetCurrentDirectory();
PLAT_API bool SetCurrentDirectory(std::u16string_view path);

} // namespace plat
