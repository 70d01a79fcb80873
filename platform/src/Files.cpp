// Files and folders: the mapping of Windows paths onto this machine's roots, find-first/next with
// Windows wildcards, attributes, copy and move that never clobber by surprise, and atomic writes.
#include "platform/Files.h"
#include "platform/Descriptors.h"
#include "platform/Module.h"
#include "platform/Text.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace plat {

namespace {

std::mutex g_rootsMutex;
// Folders set by SetRoot, indexed by the Root value and guarded by g_rootsMutex. An empty slot
// means that GetRoot works out the default on each call.
std::array<std::optional<fs::path>, 4> g_roots;

std::optional<fs::path> FromEnv(const char* name) {
    const char* v = std::getenv(name);
    // A variable that is set but empty counts as unset; otherwise it would give an empty path and
    // the files would land in the current folder.
    if (!v || !*v) return std::nullopt;
    return fs::path(v);
}

// The first variable that is set wins. QUELVA_DATA names the folder itself, while the other two
// get a subfolder appended.
fs::path DefaultDataRoot() {
    if (auto v = FromEnv("QUELVA_DATA")) return *v;
    if (auto v = FromEnv("XDG_DATA_HOME")) return *v / "quelva2";
    if (auto v = FromEnv("HOME")) return *v / ".local/share/quelva2";
    return fs::path("/tmp/quelva2");
}

fs::path TempFolder() {
    if (auto v = FromEnv("TMPDIR")) return *v;
    return fs::path("/tmp");
}

void SetErrorFromErrno(int err) { SetLastError(Win32ErrorFromErrno(err)); }

// Windows tells a missing file from a missing folder on its way.
void SetMissingError(const fs::path& path) {
    // Called after a failed operation on path. The parent decides: with /a present, a missing /a/x
    // is a missing file, and with /a absent it is a missing path. An empty parent stands for the
    // current folder and counts as present.
    struct stat st{};
    const fs::path parent = path.parent_path();
    const bool parentIsFolder = parent.empty() || (::stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
    SetLastError(parentIsFolder ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
}

// Takes the error as a value since the stat in SetMissingError may overwrite errno; callers pass
// errno before anything else can change it.
void SetPathError(int err, const fs::path& path) {
    if (err == ENOENT) SetMissingError(path);
    else SetErrorFromErrno(err);
}

FILETIME ToFileTime(const timespec& ts) {
    // Seconds and nanoseconds become 100-nanosecond steps, then the distance from 1601 to 1970 is
    // added. The Unix epoch itself gives 116444736000000000, and a time before 1601 becomes 0.
    const std::int64_t t = static_cast<std::int64_t>(ts.tv_sec) * 10000000LL + ts.tv_nsec / 100 + 116444736000000000LL;
    return t < 0 ? 0 : static_cast<FILETIME>(t);
}

bool IsDotName(std::string_view name) { return name == "." || name == ".."; }

// Expects a stat that did not follow links, or a link would show up as its target. A link is
// neither a folder nor read-only here, and read-only is reported only for what is neither link nor
// folder, from the owner's write bit.
DWORD AttributesOf(const struct stat& st, std::string_view name) {
    DWORD a = 0;
    if (S_ISLNK(st.st_mode)) {
        a |= FILE_ATTRIBUTE_REPARSE_POINT;
    } else if (S_ISDIR(st.st_mode)) {
        a |= FILE_ATTRIBUTE_DIRECTORY;
    } else if (!(st.st_mode & S_IWUSR)) {
        a |= FILE_ATTRIBUTE_READONLY;
    }
    // A leading dot hides a name, as is usual on Linux; the entries "." and ".." are excepted.
    if (!name.empty() && name[0] == '.' && !IsDotName(name)) a |= FILE_ATTRIBUTE_HIDDEN;
    // FILE_ATTRIBUTE_NORMAL stands alone: it is given only when no other attribute applies.
    return a ? a : FILE_ATTRIBUTE_NORMAL;
}

void Fill(FindData& d, const struct stat& st, std::string_view name) {
    d.attributes = AttributesOf(st, name);
    d.creationTime = ToFileTime(st.st_ctim);
    d.lastAccessTime = ToFileTime(st.st_atim);
    d.lastWriteTime = ToFileTime(st.st_mtim);
    d.size = S_ISDIR(st.st_mode) ? 0 : static_cast<std::uint64_t>(st.st_size);
    d.name = FromUtf8(name);
}

// Matches without recursion by remembering the last star and retrying from there with one more
// character given to it. With "*.txt" and "a.b.txt" the first dot matches, "t" fails against "b",
// and the star grows until it covers "a.b". Case is ignored.
bool MatchCore(std::u16string_view p, std::u16string_view n) {
    std::size_t pi = 0, ni = 0, starP = std::u16string_view::npos, starN = 0;
    while (ni < n.size()) {
        if (pi < p.size() && p[pi] == '*') {
            // First lets the star match nothing. Only the latest star has to be remembered, since
            // an earlier one could gain nothing by taking more.
            starP = pi++;
            starN = ni;
        } else if (pi < p.size() && (p[pi] == '?' || ToLowerChar(p[pi]) == ToLowerChar(n[ni]))) {
            ++pi;
            ++ni;
        } else if (starP != std::u16string_view::npos) {
            // Back to just after the star, which now swallows one more character of the name.
            pi = starP + 1;
            ni = ++starN;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    // The name is used up, so what is left of the pattern may only be stars, skipped above.
    return pi == p.size();
}

// Returns 0 or an errno value, with EEXIST when the target name is taken; it does not set the last
// error. Three ways are tried in turn: the kernel's own no-replace rename, a hard link, and a
// check followed by a plain rename.
int RenameNoReplace(const fs::path& from, const fs::path& to) {
#ifdef SYS_renameat2
    if (::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 1u /* RENAME_NOREPLACE */) == 0)
        return 0;
    // These three mean that the kernel or file system lacks the flag. Any other error, EEXIST and
    // EXDEV among them, is the real answer and goes to the caller.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
#endif
    // The file system cannot refuse to replace by itself: a hard link fails on an existing name.
    struct stat st{};
    if (::lstat(from.c_str(), &st) != 0) return errno;
    // Folders cannot be hard-linked, so they go straight to the check below.
    if (!S_ISDIR(st.st_mode)) {
        if (::link(from.c_str(), to.c_str()) == 0) {
            ::unlink(from.c_str());
            return 0;
        }
        // Here the file system has no hard links, which leaves the last way; an existing target
        // has already returned EEXIST.
        if (errno != EPERM && errno != ENOTSUP) return errno;
    }
    if (::lstat(to.c_str(), &st) == 0) return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// A new file beside the target, removed again unless it is committed over the target.
class TempFile {
public:
    explicit TempFile(const fs::path& target) : target_(target) {}
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    // After a successful Commit both members are reset and nothing happens here. On any earlier
    // exit this removes the half-written file, so callers can simply return.
    ~TempFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!path_.empty()) ::unlink(path_.c_str());
    }

    // Opens a new file with a random name in the target's own folder, because rename cannot cross
    // file systems. Returns 0 or an errno value and gives up with EEXIST after 100 attempts.
    int Create() {
        fs::path folder = target_.parent_path();
        if (folder.empty()) folder = ".";
        thread_local std::mt19937_64 random{std::random_device{}()};
        for (int attempt = 0; attempt < 100; ++attempt) {
            char suffix[24];
            std::snprintf(suffix, sizeof suffix, "%012llx.tmp",
                          static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFFull));
            fs::path candidate = folder / (TemporaryPrefix(target_) + suffix);
            // O_EXCL makes the call fail on a name already in use, so two savers cannot share one
            // temporary. The 0666 is narrowed by the process umask.
            const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                // The lock tells a live temporary from one left by a killed save; it holds until
                // the rename. The name is checked again: a cleanup may have taken it meanwhile.
                struct stat mine{}, named{};
                // Between open and flock another save's cleanup may lock and unlink this new file.
                // The descriptor would then belong to a file with no name, so inode and device are
                // compared with what the name leads to now, and on a difference a new name is
                // tried.
                if (::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &mine) != 0 || ::lstat(candidate.c_str(), &named) != 0 ||
                    mine.st_ino != named.st_ino || mine.st_dev != named.st_dev) {
                    ::close(fd);
                    continue;
                }
                fd_ = fd;
                path_ = std::move(candidate);
                return 0;
            }
            if (errno != EEXIST) return errno;
        }
        return EEXIST;
    }

    int fd() const { return fd_; }

    // Flushes, renames over the target (or next to nothing when noReplace is set) and closes;
    // then the temporaries of earlier saves that were killed go.
    int Commit(bool noReplace) {
        // The content must be on disk before the rename; otherwise a power cut could leave the
        // target's name on an incomplete file.
        if (::fsync(fd_) != 0) return errno;
        const int err = noReplace ? RenameNoReplace(path_, target_)
                                  : (::rename(path_.c_str(), target_.c_str()) == 0 ? 0 : errno);
        // path_ is still set here, so the destructor removes the temporary after a failed rename.
        if (err != 0) return err;
        // The name now belongs to the target. Leaving path_ set would make the destructor unlink
        // that old name, which another save might use by then.
        path_.clear();
        const int fd = fd_;
        // Cleared before the close so that the destructor does not close the same number again,
        // even when close reports an error.
        fd_ = -1;
        if (::close(fd) != 0) return errno;
        RemoveStaleTemporaries();
        // The rename itself must reach the disk too.
        fs::path folder = target_.parent_path();
        if (folder.empty()) folder = ".";
        // fsync on a folder needs a descriptor for it. A failure to open it is not reported, as
        // the new file is already in place.
        const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirFd >= 0) {
            ::fsync(dirFd);
            ::close(dirFd);
        }
        return 0;
    }

private:
    static std::string TemporaryPrefix(const fs::path& target) { return "." + target.filename().string() + "."; }

    // Temporaries of this target ("." name "." 12 hex digits ".tmp") that no live save holds.
    void RemoveStaleTemporaries() const {
        fs::path folder = target_.parent_path();
        if (folder.empty()) folder = ".";
        DIR* dir = ::opendir(folder.c_str());
        if (!dir) return;
        const std::string prefix = TemporaryPrefix(target_);
        constexpr std::string_view kSuffix = ".tmp";
        while (dirent* e = ::readdir(dir)) {
            const std::string_view name = e->d_name;
            // The exact length is tested first, which keeps substr in range. For a target "a.txt"
            // the name ".a.txt.0123456789ab.tmp" qualifies, while a longer one belonging to some
            // other target does not.
            if (name.size() != prefix.size() + 12 + kSuffix.size() || !name.starts_with(prefix) || !name.ends_with(kSuffix))
                continue;
            const std::string_view digits = name.substr(prefix.size(), 12);
            if (!std::all_of(digits.begin(), digits.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
                continue;
            // O_NOFOLLOW refuses links, and O_NONBLOCK keeps the open from hanging on a pipe that
            // happens to have such a name.
            const int fd = ::openat(::dirfd(dir), e->d_name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
            if (fd < 0) continue;
            struct stat st{};
            // Getting the lock without waiting shows that no running save holds the file. A live
            // one keeps its lock from Create to the end of its Commit, so it is passed over.
            if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
                ::unlinkat(::dirfd(dir), e->d_name, 0);
            ::close(fd);
        }
        ::closedir(dir);
    }

    fs::path target_;
    fs::path path_;
    int fd_ = -1;
};

} // namespace

// ---- roots and paths ----

void SetRoot(Root root, const fs::path& folder) {
    // An empty folder removes the setting, and GetRoot goes back to the default.
    std::lock_guard lock(g_rootsMutex);
    if (folder.empty()) g_roots[static_cast<int>(root)].reset();
    else g_roots[static_cast<int>(root)] = folder;
}

fs::path GetRoot(Root root) {
    {
        // The lock ends with this block because the cases below call GetRoot again, and a
        // std::mutex locked twice by one thread deadlocks.
        std::lock_guard lock(g_rootsMutex);
        if (const auto& set = g_roots[static_cast<int>(root)]) return *set;
    }
    switch (root) {
    case Root::Install: return FromU16(ProgramFolder());
    case Root::Data: return DefaultDataRoot();
    case Root::Settings:
        if (auto v = FromEnv("QUELVA_SETTINGS")) return *v;
        // Built on the data root in force, so SetRoot for Data moves the settings too unless they
        // have a folder of their own. The device root works the same way.
        return GetRoot(Root::Data) / "settings";
    case Root::Device:
        if (auto v = FromEnv("QUELVA_DEVICE_ROOT")) return *v;
        return GetRoot(Root::Data) / "device";
    }
    return {};
}

// An empty input gives an empty path, which callers test before they use it. Nothing is looked up
// on disk, so the result need not exist.
fs::path NativePath(std::u16string_view windowsPath) {
    if (windowsPath.empty()) return {};
    std::u16string text(windowsPath);
    std::replace(text.begin(), text.end(), u'\\', u'/');
    // A Linux folder with Windows parts appended ("/home/u/Profiles\\ABC123\\Settings").
    if (windowsPath[0] == '/') return FromU16(text);

    std::optional<char16_t> drive;
    if (text.size() >= 2 && text[1] == ':' &&
        ((text[0] >= 'a' && text[0] <= 'z') || (text[0] >= 'A' && text[0] <= 'Z'))) {
        // Upper case sends "c:" and "C:" to the same folder.
        drive = ToUpperChar(text[0]);
        text.erase(0, 2);
        // "C:x" is read as "C:\x"; there is no current folder per drive.
        if (text.empty() || text[0] != '/') text.insert(text.begin(), u'/');
    }
    if (text[0] != '/') return FromU16(text);  // relative stays relative

    // Rooted: resolve "." and ".." as Windows does, never climbing above the root.
    std::vector<std::u16string> parts;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t j = text.find(u'/', i);
        if (j == std::u16string::npos) j = text.size();
        std::u16string part = text.substr(i, j - i);
        if (part == u"..") {
            // At the top ".." does nothing, so "C:\..\..\x" still ends up in the drive's folder.
            // For "c:\Maps\..\x.txt" only "x.txt" remains, under the device root in folder "C".
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != u".") {
            parts.push_back(std::move(part));
        }
        i = j + 1;
    }
    // Remembered here because splitting drops the final separator.
    const bool trailing = text.back() == '/' && !parts.empty();

    fs::path base;
    std::size_t first = 0;
    // With a drive letter the special folder names below do not apply: "C:\temp" is a plain folder
    // of that drive, while "\temp" is the system's temporary folder.
    if (drive) {
        base = GetRoot(Root::Device) / ToUtf8(std::u16string(1, *drive));
    } else if (!parts.empty() && EqualsNoCase(parts[0], u"Program Files")) {
        base = GetRoot(Root::Install);
        // "\Program Files\P\Maps\a.dat" becomes Maps/a.dat under the install root, whatever P is.
        first = parts.size() >= 2 ? 2 : 1;  // "\Program Files\<product>" is the installation itself
    } else if (!parts.empty() && EqualsNoCase(parts[0], u"My Documents")) {
        base = GetRoot(Root::Data);
        first = 1;
    } else if (!parts.empty() && EqualsNoCase(parts[0], u"temp")) {
        base = TempFolder();
        first = 1;
    } else {
        base = GetRoot(Root::Device);
    }
    for (std::size_t k = first; k < parts.size(); ++k) base /= ToUtf8(parts[k]);
    // Appending an empty part puts the final separator back. A path that is just one of the roots
    // does not get it.
    if (trailing && first < parts.size()) base /= "";
    return base;
}

std::u16string ToU16(const fs::path& path) { return FromUtf8(path.native()); }
fs::path FromU16(std::u16string_view path) { return fs::path(ToUtf8(path)); }

bool WildcardMatchPlain(std::u16string_view pattern, std::u16string_view name) { return MatchCore(pattern, name); }

// Adds the Windows dot rules to the plain match. "*.*" fails against "README" at first, then loses
// its ".*" and matches as "*"; "*." matches "README" too, but not "a.txt".
bool WildcardMatch(std::u16string_view pattern, std::u16string_view name) {
    if (MatchCore(pattern, name)) return true;
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == u".*")
        return MatchCore(pattern.substr(0, pattern.size() - 2), name);  // "*.*" and "x.*" take "x" too
    if (pattern.size() >= 2 && pattern.back() == '.' && pattern[pattern.size() - 2] != '.' &&
        name.find(u'.') == std::u16string_view::npos)
        return MatchCore(pattern.substr(0, pattern.size() - 1), name);  // "*." names without a dot
    return false;
}

// ---- find-first/next ----

struct FindObject {
    // The whole result, already filtered and sorted. FindNextFile only reads from it, so files
    // created or deleted later do not change a running search.
    std::vector<FindData> entries;
    std::size_t next = 0;
};

// Returns a search that the caller must end with FindClose, or null with the last error set. Only
// the last part of the pattern may hold wildcards; the rest names the folder.
HFIND FindFirstFile(std::u16string_view pattern, FindData* data) {
    const fs::path native = NativePath(pattern);
    const std::u16string namePattern = ToU16(native.filename());
    // The file name is empty when the pattern ends in a separator: there is a folder but nothing
    // to look for in it.
    if (native.empty() || namePattern.empty()) {
        SetLastError(native.empty() ? ERROR_PATH_NOT_FOUND : ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    fs::path folder = native.parent_path();
    if (folder.empty()) folder = ".";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        // Saved at once, before another call can change errno.
        const int err = errno;
        SetLastError(err == ENOENT || err == ENOTDIR ? ERROR_PATH_NOT_FOUND : Win32ErrorFromErrno(err));
        return nullptr;
    }
    auto find = std::make_unique<FindObject>();
    while (dirent* e = ::readdir(dir)) {
        const std::string_view name = e->d_name;
        if (!WildcardMatch(namePattern, FromUtf8(name))) continue;
        struct stat st{};
        // Describes links themselves, so a link whose target is missing is still listed.
        if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
        FindData d;
        Fill(d, st, name);
        find->entries.push_back(std::move(d));
    }
    ::closedir(dir);
    if (find->entries.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    // Names come sorted without regard to case, as on the handheld's and the PC's file systems.
    std::stable_sort(find->entries.begin(), find->entries.end(), [](const FindData& a, const FindData& b) {
        const bool da = a.name == u"." || a.name == u"..", db = b.name == u"." || b.name == u"..";
        // "." and ".." go first; by comparison alone a name such as "!x" would come before them.
        if (da != db) return da;
        return CompareNoCase(a.name, b.name) < 0;
    });
    if (data) *data = find->entries[0];
    // Entry 0 has just been handed out, so FindNextFile continues at 1.
    find->next = 1;
    SetLastError(ERROR_SUCCESS);
    return find.release();
}

bool FindNextFile(HFIND find, FindData* data) {
    if (!find) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    if (find->next >= find->entries.size()) {
        // The normal end of a search; callers tell it from a real failure by this code.
        SetLastError(ERROR_NO_MORE_FILES);
        return false;
    }
    if (data) *data = find->entries[find->next];
    ++find->next;
    return true;
}

bool FindClose(HFIND find) {
    if (!find) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    delete find;
    return true;
}

// ---- attributes and single operations ----

DWORD GetFileAttributes(std::u16string_view path) {
    const fs::path p = NativePath(path);
    struct stat st{};
    if (p.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_FILE_ATTRIBUTES;
    }
    // lstat reports a link as a link, even one whose target is gone.
    if (::lstat(p.c_str(), &st) != 0) {
        SetPathError(errno, p);
        return INVALID_FILE_ATTRIBUTES;
    }
    // A trailing separator leaves the file name empty, so for "a/.b/" the name is taken from the
    // parent path; without that the hidden attribute would be lost.
    const fs::path name = p.filename().empty() ? p.parent_path().filename() : p.filename();
    return AttributesOf(st, name.native());
}

bool SetFileAttributes(std::u16string_view path, DWORD attributes) {
    const fs::path p = NativePath(path);
    struct stat st{};
    if (p.empty() || ::lstat(p.c_str(), &st) != 0) {
        // An empty path never reached lstat, so errno would be stale; ENOENT stands in for it.
        // Other functions here do the same.
        SetPathError(p.empty() ? ENOENT : errno, p);
        return false;
    }
    if (S_ISLNK(st.st_mode)) return true;  // a link has no mode of its own; never touch its target
    mode_t mode = st.st_mode & 07777;
    // Read-only takes the write bit from everyone, but clearing it gives the bit back to the owner
    // alone. The other attributes are ignored.
    if (attributes & FILE_ATTRIBUTE_READONLY) mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
    else mode |= S_IWUSR;
    if (::chmod(p.c_str(), mode) != 0) {
        SetErrorFromErrno(errno);
        return false;
    }
    return true;
}

bool CreateDirectory(std::u16string_view path) {
    const fs::path p = NativePath(path);
    if (p.empty() || ::mkdir(p.c_str(), 0777) != 0) {
        const int err = p.empty() ? ENOENT : errno;
        // mkdir reports ENOENT when a folder on the way is missing, since only the last one is
        // created; that is a missing path, not a missing file.
        SetLastError(err == EEXIST ? ERROR_ALREADY_EXISTS : err == ENOENT ? ERROR_PATH_NOT_FOUND
                                                                          : Win32ErrorFromErrno(err));
        return false;
    }
    return true;
}

bool RemoveDirectory(std::u16string_view path) {
    const fs::path p = NativePath(path);
    if (p.empty() || ::rmdir(p.c_str()) != 0) {
        const int err = p.empty() ? ENOENT : errno;
        // A full folder may be reported under either errno value, depending on the file system.
        if (err == ENOTEMPTY || err == EEXIST) SetLastError(ERROR_DIR_NOT_EMPTY);
        else if (err == ENOTDIR) SetLastError(ERROR_DIRECTORY);
        else SetPathError(err, p);
        return false;
    }
    return true;
}

bool DeleteFile(std::u16string_view path) {
    const fs::path p = NativePath(path);
    struct stat st{};
    // Looks at the link itself, so deleting a link leaves its target alone.
    if (p.empty() || ::lstat(p.c_str(), &st) != 0) {
        SetPathError(p.empty() ? ENOENT : errno, p);
        return false;
    }
    // Folders and read-only files are refused, as Windows does.
    if (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR))) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    if (::unlink(p.c_str()) != 0) {
        SetPathError(errno, p);
        return false;
    }
    return true;
}

namespace {

// Copies into a temporary beside dst and renames it at the end, so dst has either its old content
// or the complete new one. Sets the last error on failure.
bool CopyNative(const fs::path& src, const fs::path& dst, bool failIfExists) {
    const int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        SetPathError(errno, src);
        return false;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closeIn{in};
    struct stat st{};
    // A folder can be opened for reading, so it has to be refused here.
    if (::fstat(in, &st) != 0 || S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    struct stat existing{};
    if (::lstat(dst.c_str(), &existing) == 0) {
        // An early answer before anything is copied. Commit gets the same flag and refuses again
        // if the name has appeared in the meantime.
        if (failIfExists) {
            SetLastError(ERROR_FILE_EXISTS);
            return false;
        }
        if (S_ISDIR(existing.st_mode) || (S_ISREG(existing.st_mode) && !(existing.st_mode & S_IWUSR))) {
            SetLastError(ERROR_ACCESS_DENIED);
            return false;
        }
    }
    TempFile temp(dst);
    if (int err = temp.Create()) {
        SetPathError(err, dst);
        return false;
    }
    bool readFailed = false;
    if (int err = CopyAll(in, temp.fd(), &readFailed)) {
        if (readFailed)
            SetLastError(ERROR_READ_FAULT);
        else
            SetErrorFromErrno(err);
        return false;
    }
    ::fchmod(temp.fd(), st.st_mode & 0777);
    // Must follow the last write, which would set the time to now.
    const timespec times[2] = {st.st_atim, st.st_mtim};  // a copy keeps the last-write time
    ::futimens(temp.fd(), times);
    if (int err = temp.Commit(failIfExists)) {
        SetLastError(err == EEXIST ? ERROR_FILE_EXISTS : Win32ErrorFromErrno(err));
        return false;
    }
    return true;
}

} // namespace

// Repeats until everything is written, since write may take only part. Returns 0 or an errno
// value; written, if given, receives the bytes that did go out, also after a failure.
int WriteAllTo(int fd, const void* data, std::size_t size, std::size_t* written) {
    const auto* p = static_cast<const unsigned char*>(data);
    std::size_t done = 0;
    int err = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, p + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of 0 bytes leaves no errno, and trying again could loop forever, so it
            // counts as an I/O error.
            err = n < 0 ? errno : EIO;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (written) *written = done;
    return err;
}

// Copies from the current position of in up to its end, 64 KB at a time. readFailed tells the
// caller which side the returned errno value came from.
int CopyAll(int in, int out, bool* readFailed) {
    if (readFailed) *readFailed = false;
    std::vector<unsigned char> buffer(1 << 16);
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            if (readFailed) *readFailed = true;
            return errno;
        }
        if (n == 0) return 0;
        if (int err = WriteAllTo(out, buffer.data(), static_cast<std::size_t>(n))) return err;
    }
}

bool CopyFile(std::u16string_view from, std::u16string_view to, bool failIfExists) {
    const fs::path src = NativePath(from), dst = NativePath(to);
    if (src.empty() || dst.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    return CopyNative(src, dst, failIfExists);
}

// Does not replace an existing target. A move within one file system is a rename, folders
// included; a file can also go to another file system as copy and delete, but a folder cannot.
bool MoveFile(std::u16string_view from, std::u16string_view to) {
    const fs::path src = NativePath(from), dst = NativePath(to);
    struct stat st{};
    if (src.empty() || dst.empty() || ::lstat(src.c_str(), &st) != 0) {
        SetPathError(src.empty() || dst.empty() ? ENOENT : errno, src);
        return false;
    }
    const int err = RenameNoReplace(src, dst);
    if (err == 0) return true;
    if (err == EXDEV && !S_ISDIR(st.st_mode)) {
        // Another file system: copy, then remove the original, as Windows moves files across volumes.
        if (!CopyNative(src, dst, true)) {
            // The copy reports a taken name in CopyFile's terms; here it becomes the code that the
            // rename way gives as well.
            if (GetLastError() == ERROR_FILE_EXISTS) SetLastError(ERROR_ALREADY_EXISTS);
            return false;
        }
        ::unlink(src.c_str());
        return true;
    }
    if (err == EEXIST || err == ENOTEMPTY) SetLastError(ERROR_ALREADY_EXISTS);
    else if (err == EXDEV) SetLastError(ERROR_NOT_SAME_DEVICE);
    else if (err == ENOENT) SetLastError(ERROR_PATH_NOT_FOUND);
    else SetErrorFromErrno(err);
    return false;
}

bool GetFileTime(std::u16string_view path, FILETIME* lastWrite) {
    const fs::path p = NativePath(path);
    struct stat st{};
    if (p.empty() || ::lstat(p.c_str(), &st) != 0) {
        SetPathError(p.empty() ? ENOENT : errno, p);
        return false;
    }
    if (lastWrite) *lastWrite = ToFileTime(st.st_mtim);
    return true;
}

// ---- whole files ----

bool ReadFileAll(const fs::path& path, std::vector<std::uint8_t>& data) {
    data.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        SetPathError(errno, path);
        return false;
    }
    struct stat st{};
    // The size only saves reallocations. The loop reads to the real end, so a file that grows
    // meanwhile, or one that reports size 0, is still read in full.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) data.reserve(static_cast<std::size_t>(st.st_size));
    std::uint8_t buffer[1 << 14];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            data.clear();
            // A folder opens without error and fails only at the first read, with EISDIR.
            SetLastError(err == EISDIR ? ERROR_ACCESS_DENIED : ERROR_READ_FAULT);
            return false;
        }
        if (n == 0) break;
        data.insert(data.end(), buffer, buffer + n);
    }
    ::close(fd);
    return true;
}

// Takes a native path. The new content goes to a temporary beside the target and replaces it by
// one rename, so a reader sees either the old file or the new one.
bool WriteFileAtomic(const fs::path& path, const void* data, std::size_t size) {
    if (path.empty() || path.filename().empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // A link is written through, so it stays a link to the new content.
    struct stat link{};
    std::error_code ec;
    const bool isLink = ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
    // The temporary must lie beside the real file: a rename over the link would replace the link
    // itself.
    const fs::path target = isLink ? fs::weakly_canonical(path, ec) : path;
    if (ec || target.filename().empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    struct stat existing{};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    TempFile temp(target);
    if (int err = temp.Create()) {
        SetPathError(err, path);
        return false;
    }
    // The rename brings in a new file, so the permissions of the old one are carried over first.
    if (exists && S_ISREG(existing.st_mode)) ::fchmod(temp.fd(), existing.st_mode & 07777);
    int err = size > 0 ? WriteAllTo(temp.fd(), data, size) : 0;
    if (err == 0) err = temp.Commit(false);
    if (err != 0) {
        // A file above the size limit is reported as a full disk; EFBIG has no case in
        // Win32ErrorFromErrno and would come out as an invalid parameter.
        SetErrorFromErrno(err == EFBIG ? ENOSPC : err);
        return false;  // the temporary goes with `temp`; the old file was never touched
    }
    return true;
}

// ---- process folders ----

std::u16string GetTempPath() {
    std::u16string t = ToU16(TempFolder());
    // The result ends in a separator, so a file name can be appended directly. It is a native
    // path, which NativePath passes through.
    if (t.empty() || t.back() != '/') t += u'/';
    return t;
}

std::u16string GetCurrentDirectory() {
    std::error_code ec;
    const fs::path cwd = fs::current_path(ec);
    // Fails, for example, when the current folder has been deleted; the result is then empty and
    // the last error is set.
    if (ec) {
        SetErrorFromErrno(ec.value());
        return {};
    }
    return ToU16(cwd);
}

bool SetCurrentDirectory(std::u16string_view path) {
    const fs::path p = NativePath(path);
    // Changes the folder for the whole process, so relative paths in all threads are affected.
    if (p.empty() || ::chdir(p.c_str()) != 0) {
        SetPathError(p.empty() ? ENOENT : errno, p);
        return false;
    }
    return true;
}

} // namespace plat
