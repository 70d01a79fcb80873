// Resolution of handheld paths inside the device root folder: a device path never leaves the
// root ("..", separators inside names, control characters and symbolic links are refused).
#pragma once
#include "rapi/Rapi.h"
#include <string>
#include <string_view>
#include <vector>

namespace rapisim {

// An open folder of the device tree and the last part of a path inside it.
class DevicePath {
public:
    DevicePath() = default;
    DevicePath(const DevicePath&) = delete;
    DevicePath& operator=(const DevicePath&) = delete;
    ~DevicePath();

    // Opens the parent folder of path; the leaf is empty for the root itself. False with *error set.
    bool ResolveParent(std::u16string_view path, rapi::DWORD* error);
    // Opens path itself as a folder (for listings).
    bool ResolveFolder(std::u16string_view path, rapi::DWORD* error);

    int Folder() const { return fd_; }
    const std::string& Leaf() const { return leaf_; }

private:
    bool Open(const std::vector<std::string>& parts, std::size_t count, rapi::DWORD* error);
    int fd_ = -1;
    std::string leaf_;
};

// Splits a device path into its checked parts (UTF-8); false for an invalid name.
bool SplitDevicePath(std::u16string_view path, std::vector<std::string>& parts);
// Whether a name read from the device tree can exist on the handheld.
bool IsValidDeviceName(std::u16string_view name);
// Windows wildcard match of a name ('*' any run, '?' one character), ignoring letter case.
bool WildcardMatch(std::u16string_view pattern, std::u16string_view name);
// errno as the Win32 error the handheld reports.
rapi::DWORD ErrorFromErrno(int err);

} // namespace rapisim
