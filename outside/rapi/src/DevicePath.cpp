// Resolution of handheld paths inside the device root folder.
#include "DevicePath.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include <cerrno>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace rapisim {
namespace {

// Turns a backslash-separated handheld path into an open directory descriptor below the device
// root, plus a leaf name when the parent is wanted. The path is split and its names checked first,
// then Open has the kernel walk the folders from the root's descriptor. Failures come back as
// Windows error numbers through the error argument. The descriptor belongs to the object and is
// closed with it.
constexpr rapi::DWORD kErrorInvalidName = 123;

// A slash inside a name would act as a separator on the host. The backslash is not listed here
// because it is legal in a path, though not in a name.
bool IsBadChar(char16_t c) { return c < 0x20 || c == u'/' || c == 0x7F; }

} // namespace

bool IsValidDeviceName(std::u16string_view name) {
    if (name.empty() || name == u"." || name == u".." || name.size() >= rapi::MAX_PATH) return false;
    for (char16_t c : name) {
        if (IsBadChar(c) || c == u'\\') return false;
    }
    return true;
}

bool SplitDevicePath(std::u16string_view path, std::vector<std::string>& parts) {
    parts.clear();
    std::u16string part;
    // Empty parts are skipped, so leading, doubled and trailing backslashes do not count:
    // "\Storage\\Quelva\" gives "Storage" and "Quelva", and "\" gives no parts, meaning the root.
    auto flush = [&]() {
        if (part.empty()) return true;
        if (!IsValidDeviceName(part)) return false;
        parts.push_back(plat::ToUtf8(part));
        part.clear();
        return true;
    };
    for (char16_t c : path) {
        if (c == u'\\') {
            if (!flush()) return false;
        } else if (IsBadChar(c)) {
            return false;
        } else {
            part += c;
        }
    }
    // The last name has no backslash after it and is still pending here.
    return flush();
}

rapi::DWORD ErrorFromErrno(int err) {
    switch (err) {
    case ENOENT: return 2;    // ERROR_FILE_NOT_FOUND
    case ENOTDIR: return 3;   // ERROR_PATH_NOT_FOUND
    case EACCES:
    case EPERM:
    case EISDIR:
    case ELOOP:
    // With the resolve flags used in Open, EXDEV reports a path leaving the root and ELOOP a
    // symbolic link; both become access denied.
    case EXDEV: return 5;     // ERROR_ACCESS_DENIED
    case EEXIST: return 183;  // ERROR_ALREADY_EXISTS
    case EROFS: return 5;
    case ENOSPC:
    case EFBIG:
    case EDQUOT: return 112;  // ERROR_DISK_FULL
    case ENOTEMPTY: return 145;
    case ENAMETOOLONG: return 206;
    case EMFILE:
    case ENFILE: return 4;
    case EBADF: return 6;
    case EIO: return 29;      // ERROR_WRITE_FAULT
    default: return 31;       // ERROR_GEN_FAILURE
    }
}

bool WildcardMatch(std::u16string_view pattern, std::u16string_view name) {
    return plat::WildcardMatchPlain(pattern, name);
}

DevicePath::~DevicePath() {
    if (fd_ >= 0) ::close(fd_);
}

bool DevicePath::Open(const std::vector<std::string>& parts, std::size_t count, rapi::DWORD* error) {
    const std::string root = plat::GetRoot(plat::Root::Device).string();
    int rootFd = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0) {
        *error = 3;  // no handheld there: ERROR_PATH_NOT_FOUND
        return false;
    }
    if (count == 0) {
        // The root itself has no relative path to resolve, and the O_PATH descriptor cannot be
        // used to read entries, so the folder is opened again for reading.
        fd_ = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(rootFd);
        if (fd_ < 0) *error = ErrorFromErrno(errno);
        return fd_ >= 0;
    }
    std::string relative;
    for (std::size_t i = 0; i < count; ++i) {
        if (i) relative += '/';
        relative += parts[i];
    }
    open_how how{};
    how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    // The kernel enforces these limits during the walk itself, so a folder swapped for a link
    // meanwhile is refused too.
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    fd_ = static_cast<int>(::syscall(SYS_openat2, rootFd, relative.c_str(), &how, sizeof how));
    // Saved at once, because close may overwrite errno.
    const int err = errno;
    ::close(rootFd);
    // A missing name here is a folder on the way, hence error 3 (path) instead of 2 (file).
    if (fd_ < 0) {
        *error = (err == ENOENT || err == ENOTDIR) ? 3 : ErrorFromErrno(err);
        return false;
    }
    return true;
}

// The leaf need not exist, which lets callers create it: "\Storage\a.txt" opens Storage and leaves
// "a.txt" as the leaf. For the root the leaf is empty.
bool DevicePath::ResolveParent(std::u16string_view path, rapi::DWORD* error) {
    std::vector<std::string> parts;
    if (!SplitDevicePath(path, parts)) {
        *error = kErrorInvalidName;
        return false;
    }
    if (parts.empty()) {
        leaf_.clear();
        return Open(parts, 0, error);
    }
    leaf_ = parts.back();
    return Open(parts, parts.size() - 1, error);
}

// Opens the whole path, so the last part must be an existing folder as well.
bool DevicePath::ResolveFolder(std::u16string_view path, rapi::DWORD* error) {
    std::vector<std::string> parts;
    if (!SplitDevicePath(path, parts)) {
        *error = kErrorInvalidName;
        return false;
    }
    leaf_.clear();
    return Open(parts, parts.size(), error);
}

} // namespace rapisim
