// File operations on the PC's own file system, on the POSIX calls; links are never followed and
// the files written here reach the disk together, at FlushWritten.
#include "transfer/FileOpAdapterImpl_PC.h"
#include "platform/Descriptors.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace transfer {
namespace {

// Serves the PC side with POSIX calls and translates errno into Win32 error codes, so the engine
// can treat both sides alike. CreateFile hands out a heap-allocated PcFile as the handle, which
// lives until CloseHandle. Closing a written file does not sync it: NoteWritten keeps a duplicate
// descriptor for its file system, and FlushWritten syncs those, so written files must be closed
// before the flush and the flush must precede any reliance on them. Listings are sorted snapshots
// taken by PcFinder and walked by the shared Walk.
constexpr DWORD kGenericRead = rapi::GENERIC_READ;
constexpr DWORD kGenericWrite = rapi::GENERIC_WRITE;

struct PcFile {
    int fd = -1;
    // Set from the requested access; WriteFile refuses a handle without it, and CloseHandle notes
    // the file for the flush because of it.
    bool writable = false;
};

PcFile* FileOf(FileHandle handle) { return IsValidHandle(handle) ? static_cast<PcFile*>(handle) : nullptr; }

// A file grown past the process's size limit is a full disk to the user.
void SetError(int err) { plat::SetLastError(plat::Win32ErrorFromErrno(err == EFBIG ? ENOSPC : err)); }


// Puts a rename in this folder on the disk. It is a best effort: failures are not reported. An
// empty path, the parent of a bare file name, stands for the current folder.
void SyncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Expects a stat that did not follow links. Whatever is reported as a reparse point is skipped by
// Walk.
DWORD AttributesOf(const struct stat& st) {
    if (S_ISLNK(st.st_mode)) return kAttributeReparsePoint;
    if (S_ISDIR(st.st_mode)) return kAttributeDirectory;
    if (S_ISREG(st.st_mode)) return rapi::FILE_ATTRIBUTE_ARCHIVE;
    return kAttributeReparsePoint;  // devices, pipes and sockets are not transferred either
}

class PcFinder : public AbstractFileOpAdapter::Finder {
public:
    using Entry = AbstractFileOpAdapter::Entry;
    ~PcFinder() override {
        if (dir_) ::closedir(dir_);
    }
    // Reads the whole folder before giving out the first entry, so a client that deletes or adds
    // files during the walk, as DeleteTree does, cannot disturb the listing.
    bool First(const std::u16string& search, Entry& entry, DWORD* error) override {
        // For \a\b\*.commit the folder is \a\b and the mask *.commit; a search without a backslash
        // looks in the current folder.
        const std::size_t cut = search.find_last_of(u'\\');
        const std::u16string folder = cut == std::u16string::npos ? u"." : search.substr(0, cut);
        const std::u16string mask = cut == std::u16string::npos ? search : search.substr(cut + 1);
        dir_ = ::opendir(CFileOpAdapterImpl_PC::Native(folder).c_str());
        // A path that is missing or is no folder gets code 3, which Walk takes for an empty
        // listing; other errors fail the walk.
        if (!dir_) {
            *error = (errno == ENOENT || errno == ENOTDIR) ? 3 : plat::Win32ErrorFromErrno(errno);
            return false;
        }
        while (dirent* d = ::readdir(dir_)) {
            const std::u16string name = plat::FromUtf8(d->d_name);
            if (name == u"." || name == u".." || !PathMatchSpec(name, mask)) continue;
            struct stat st{};
            // An entry that vanished since readdir has no attributes to report and is left out.
            if (::fstatat(::dirfd(dir_), d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            entries_.push_back({name, AttributesOf(st)});
        }
        // readdir gives no fixed order; sorting by UTF-16 code units makes the order repeatable.
        std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
        if (Next(entry, error)) return true;
        *error = 2;  // ERROR_FILE_NOT_FOUND: nothing matches
        return false;
    }
    bool Next(Entry& entry, DWORD* error) override {
        if (next_ >= entries_.size()) {
            *error = 18;  // ERROR_NO_MORE_FILES
            return false;
        }
        entry = entries_[next_++];
        return true;
    }

private:
    DIR* dir_ = nullptr;
    std::vector<Entry> entries_;
    std::size_t next_ = 0;
};

} // namespace

std::filesystem::path CFileOpAdapterImpl_PC::Native(const std::u16string& path) { return plat::NativePath(path); }

// lstat describes a link itself, so even a dangling link counts as existing and its name as taken.
DWORD CFileOpAdapterImpl_PC::GetFileAttributes(const std::u16string& path) {
    struct stat st{};
    if (::lstat(Native(path).c_str(), &st) != 0) {
        SetError(errno);
        return kInvalidFileAttributes;
    }
    return AttributesOf(st);
}

// A size of 5 GiB, 0x140000000, gives high 1 and a return of 0x40000000. With a null high the
// upper half is dropped; a failure gives 0xFFFFFFFF and leaves high alone.
DWORD CFileOpAdapterImpl_PC::GetFileSize(FileHandle handle, DWORD* high) {
    PcFile* file = FileOf(handle);
    struct stat st{};
    if (!file || ::fstat(file->fd, &st) != 0) return 0xFFFFFFFFu;
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (high) *high = static_cast<DWORD>(size >> 32);
    return static_cast<DWORD>(size);
}

// Share mode, security, flags and template are ignored. The caller owns the returned handle and
// must pass it to CloseHandle.
FileHandle CFileOpAdapterImpl_PC::CreateFile(const std::u16string& path, DWORD access, DWORD, void*, DWORD disposition,
                                             DWORD, FileHandle) {
    const bool read = access & kGenericRead, write = access & kGenericWrite;
    // O_NOFOLLOW makes the open fail when the last component is a link; links among the folders
    // before it are still followed.
    int flags = O_CLOEXEC | O_NOFOLLOW | ((read && write) ? O_RDWR : write ? O_WRONLY : O_RDONLY);
    switch (disposition) {
    case rapi::CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case rapi::CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
    case rapi::OPEN_EXISTING: break;
    case rapi::OPEN_ALWAYS: flags |= O_CREAT; break;
    case rapi::TRUNCATE_EXISTING: flags |= O_TRUNC; break;
    default: plat::SetLastError(plat::ERROR_INVALID_PARAMETER); return kInvalidHandle;
    }
    const int fd = ::open(Native(path).c_str(), flags, 0666);
    if (fd < 0) {
        SetError(errno);
        return kInvalidHandle;
    }
    struct stat st{};
    // Opening a folder for reading succeeds in POSIX, so the kind is tested on the open
    // descriptor, where the path can no longer change its meaning.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        plat::SetLastError(plat::ERROR_ACCESS_DENIED);
        return kInvalidHandle;
    }
    return new PcFile{fd, write};
}

bool CFileOpAdapterImpl_PC::CloseHandle(FileHandle handle) {
    PcFile* file = FileOf(handle);
    if (!file) return false;
    // Must come before the close, since the descriptor is what identifies and keeps the file
    // system.
    if (file->writable) NoteWritten(file->fd);
    bool ok = true;
    if (::close(file->fd) != 0) {
        SetError(errno);
        ok = false;
    }
    // Freed even when the close failed: the handle must not be used again whatever the answer.
    delete file;
    return ok;
}

// Repeats short reads until size bytes are in or the file ends, so success with fewer bytes means
// the end, and 0 bytes is what CopyData stops on. After an error, read still tells how much
// arrived.
bool CFileOpAdapterImpl_PC::ReadFile(FileHandle handle, void* buffer, DWORD size, DWORD* read, void*) {
    PcFile* file = FileOf(handle);
    if (read) *read = 0;
    if (!file) return false;
    DWORD done = 0;
    while (done < size) {
        const ssize_t n = ::read(file->fd, static_cast<char*>(buffer) + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            SetError(errno);
            if (read) *read = done;
            return false;
        }
        if (n == 0) break;
        done += static_cast<DWORD>(n);
    }
    if (read) *read = done;
    return true;
}

bool CFileOpAdapterImpl_PC::WriteFile(FileHandle handle, const void* buffer, DWORD size, DWORD* written, void*) {
    PcFile* file = FileOf(handle);
    if (written) *written = 0;
    if (!file || !file->writable) return false;
    std::size_t done = 0;
    const int err = plat::WriteAllTo(file->fd, buffer, size, &done);
    if (written) *written = static_cast<DWORD>(done);
    if (err) SetError(err);
    return err == 0;
}

int CFileOpAdapterImpl_PC::Enumerate(const std::u16string& folder, const std::u16string& pattern,
                                     AbstractEnumerationClient* client, DWORD flags) {
    PcFinder finder;
    return Walk(folder, pattern, client, flags, finder);
}

bool CFileOpAdapterImpl_PC::CopyFile(const std::u16string& from, const std::u16string& to, bool failIfExists) {
    const int in = ::open(Native(from).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) {
        SetError(errno);
        return false;
    }
    struct stat st{};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        plat::SetLastError(plat::ERROR_ACCESS_DENIED);
        return false;
    }
    const auto target = Native(to);
    const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (failIfExists ? O_EXCL : O_TRUNC),
                           0666);
    if (out < 0) {
        SetError(errno);
        ::close(in);
        return false;
    }
    const int err = plat::CopyAll(in, out);
    bool ok = err == 0;
    if (!ok) SetError(err);
    if (ok) NoteWritten(out);
    // The close comes first in the test so that it runs in either case; its error counts only if
    // the copy had succeeded, which keeps the first error.
    if (::close(out) != 0 && ok) {
        SetError(errno);
        ok = false;
    }
    ::close(in);
    // No partial copy stays behind. With failIfExists the target was created by this call, so no
    // earlier file is removed.
    if (!ok) ::unlink(target.c_str());
    return ok;
}

bool CFileOpAdapterImpl_PC::MoveFile(const std::u16string& from, const std::u16string& to) {
    const auto source = Native(from), target = Native(to);
    if (!plat::MoveFile(plat::ToU16(source), plat::ToU16(target))) return false;
    // The new name is on the disk before anyone relies on it (a commit swaps whole folders).
    SyncFolder(target.parent_path());
    // A move between folders changes both of them; within one folder the sync above covers the old
    // and the new name.
    if (source.parent_path() != target.parent_path()) SyncFolder(source.parent_path());
    return true;
}

bool CFileOpAdapterImpl_PC::DeleteFile(const std::u16string& path) {
    const auto native = Native(path);
    struct stat st{};
    if (::lstat(native.c_str(), &st) != 0) {
        SetError(errno);
        return false;
    }
    // Folders are refused as Win32 does it. A link passes this test, and unlink removes the link,
    // not what it points to.
    if (S_ISDIR(st.st_mode)) {
        plat::SetLastError(plat::ERROR_ACCESS_DENIED);
        return false;
    }
    if (::unlink(native.c_str()) != 0) {
        SetError(errno);
        return false;
    }
    return true;
}

bool CFileOpAdapterImpl_PC::RemoveDirectory(const std::u16string& path) {
    if (::rmdir(Native(path).c_str()) != 0) {
        SetError(errno);
        return false;
    }
    return true;
}

// An existing folder is an error here, which is why CreateFolderPath asks for the attributes
// first.
bool CFileOpAdapterImpl_PC::CreateDirectory(const std::u16string& path, void*) {
    if (::mkdir(Native(path).c_str(), 0777) != 0) {
        SetError(errno);
        return false;
    }
    return true;
}

void CFileOpAdapterImpl_PC::NoteWritten(int fd) {
    struct stat st{};
    if (::fstat(fd, &st) != 0) {
        unflushed_ = true;  // no file system to flush later: FlushWritten fails
        return;
    }
    // Files are counted by file system, not one by one: 300 files written to one disk keep a
    // single descriptor open.
    if (dirty_.count(st.st_dev)) return;
    // One open file per file system keeps it reachable for the flush.
    const int kept = ::dup(fd);
    // Without a descriptor the data cannot be flushed later, so FlushWritten must report failure.
    if (kept < 0) unflushed_ = true;
    else dirty_[st.st_dev] = kept;
}

// Goes on to the remaining file systems after a failure, then forgets them all, so an old failure
// does not carry over to the next run.
bool CFileOpAdapterImpl_PC::FlushWritten() {
    bool ok = true;
    if (unflushed_) {
        SetError(EIO);
        ok = false;
    }
    unflushed_ = false;
    for (const auto& [device, fd] : dirty_) {
        if (::syncfs(fd) != 0) {
            SetError(errno);
            ok = false;
        }
        ::close(fd);
    }
    dirty_.clear();
    return ok;
}

// Closes the kept descriptors without a sync; data not yet flushed is left to the system.
CFileOpAdapterImpl_PC::~CFileOpAdapterImpl_PC() {
    for (const auto& [device, fd] : dirty_) ::close(fd);
}

DWORD CFileOpAdapterImpl_PC::LastError() { return plat::GetLastError(); }

} // namespace transfer
