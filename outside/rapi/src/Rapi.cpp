// The remote API over the simulated handheld: files and folders of the device tree, its
// registry and windows, the asynchronous start and the handheld programs it can run.
#include "DevicePath.h"
#include "DeviceState.h"
#include "platform/Descriptors.h"
#include "platform/Files.h"
#include "platform/Kernel.h"
#include "platform/Text.h"
#include "platform/Types.h"
#include "rapi/Rapi.h"
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <list>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <unordered_set>
#include <vector>

using namespace rapi;
using rapisim::DevicePath;

namespace {

// Offers the handheld's file, registry and window calls as C functions over a folder tree and the
// files that DeviceState reads. A caller first connects through CeRapiInit or CeRapiInitEx, which
// set g_started; the calls that reach the device test it through Started. Paths go through
// DevicePath to an open parent folder and a leaf name, and the system calls then work relative to
// that folder. Open files, searches and registry keys are heap objects listed in g_handles, and
// each later call looks its handle up there. File calls leave their error in t_lastError, while
// the registry calls return it.
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NO_MORE_FILES = 18;
constexpr DWORD ERROR_NOT_SUPPORTED = 50;
constexpr DWORD ERROR_FILE_EXISTS = 80;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_MORE_DATA = 234;
constexpr DWORD ERROR_NOT_CONNECTED = 2250;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);

// Kept per thread, so a failure on one thread does not disturb what another reads through
// CeGetLastError. Most successful calls leave the old value standing, so it is worth reading only
// after a failure, or after a call that clears it.
thread_local DWORD t_lastError = 0;

// Between a successful start and its end, the calls reach the handheld.
std::atomic<bool> g_started{false};

// Sets the error itself, so a caller only has to return its own failure value.
bool Started() {
    if (g_started) return true;
    t_lastError = ERROR_NOT_CONNECTED;
    return false;
}

// Records the error and hands back the caller's failure value, so that one return statement does
// both, whether the answer is 0, false or INVALID_HANDLE_VALUE.
template <typename T>
T Fail(DWORD error, T answer) {
    t_lastError = error;
    return answer;
}

// Every handle the library gave out, so a stale or foreign handle is refused, not followed.
struct Object {
    enum Kind { File, Find, Key } kind;
    explicit Object(Kind k) : kind(k) {}
    virtual ~Object() = default;
};

struct FileObject : Object {
    FileObject() : Object(File) {}
    int fd = -1;
    bool writable = false;
};

// The whole result of a search, gathered by CeFindFirstFile; next is the index of the entry that
// CeFindNextFile hands out. Later changes in the folder do not show in a search already open.
struct FindObject : Object {
    FindObject() : Object(Find) {}
    std::vector<CE_FIND_DATA> entries;
    std::size_t next = 0;
};

// Holds the full path from the root key's name down, without a closing backslash, in the form
// DeviceState compares with the stored lines.
struct KeyObject : Object {
    KeyObject() : Object(Key) {}
    std::u16string path;
};

std::mutex g_handlesLock;
std::unordered_set<Object*> g_handles;

HANDLE Register(Object* object) {
    std::lock_guard lock(g_handlesLock);
    g_handles.insert(object);
    return object;
}

// The handle is only compared as an address until it is found in the set, so an unknown pointer is
// never read. The kind test then makes the cast valid: a search handle given to CeReadFile is
// refused.
template <typename T>
T* Lookup(void* handle, Object::Kind kind) {
    std::lock_guard lock(g_handlesLock);
    auto it = g_handles.find(static_cast<Object*>(handle));
    if (it == g_handles.end() || (*it)->kind != kind) return nullptr;
    return static_cast<T*>(*it);
}

// Finding and erasing happen under one lock, so of two closes of the same handle only one gets the
// object. From then on the caller owns it and must delete it.
template <typename T>
T* Unregister(void* handle, Object::Kind kind) {
    std::lock_guard lock(g_handlesLock);
    auto it = g_handles.find(static_cast<Object*>(handle));
    if (it == g_handles.end() || (*it)->kind != kind) return nullptr;
    g_handles.erase(it);
    return static_cast<T*>(handle);
}

std::u16string Text(const char16_t* text) { return text ? std::u16string(text) : std::u16string(); }

// Counts steps of 100 nanoseconds from 1601 instead of seconds from 1970, which lie 11644473600
// seconds apart. Unix time 1 thus becomes 11644473601 * 10000000 = 116444736010000000, split into
// a low and a high half.
FILETIME ToFileTime(const timespec& time) {
    const std::uint64_t value = (static_cast<std::uint64_t>(time.tv_sec) + 11644473600ull) * 10000000ull +
                                static_cast<std::uint64_t>(time.tv_nsec) / 100;
    return {static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
}

DWORD AttributesOf(const struct stat& st) {
    if (S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
    return FILE_ATTRIBUTE_ARCHIVE;
}

// The count is filled in on failure too, so the caller learns how much went out before the error.
bool WriteAll(int fd, const void* data, DWORD size, DWORD* written) {
    std::size_t done = 0;
    const int err = plat::WriteAllTo(fd, data, size, &done);
    if (written) *written = static_cast<DWORD>(done);
    if (err) t_lastError = rapisim::ErrorFromErrno(err);
    return err == 0;
}

// Pending asynchronous starts; CeRapiUninit and unloading cancel them, so a record that the
// caller gave up on is never written later.
struct PendingInit {
    // Belongs to the caller of CeRapiInitEx and has to live until the event is set or the start is
    // cancelled.
    RAPIINIT* record;
    bool cancelled = false;
};
// Guards the pending starts, the worker list and g_unloading.
std::mutex g_initLock;
std::condition_variable g_initChanged;
// A list, because each worker keeps a pointer to its own entry, which must stay valid while other
// entries come and go.
std::list<PendingInit> g_pendingInits;
std::vector<std::thread> g_workers;
bool g_unloading = false;

// Its object is defined after the lock, the condition and the lists, so it is destroyed before
// them and the workers end while these still exist. The destructor cancels and wakes under the
// usual order but joins without the lock, since each worker needs that lock to finish.
struct Workers {
    ~Workers() {
        {
            std::lock_guard lock(g_initLock);
            g_unloading = true;
            for (auto& pending : g_pendingInits) pending.cancelled = true;
        }
        g_initChanged.notify_all();
        for (auto& worker : g_workers) {
            if (worker.joinable()) worker.join();
        }
    }
} g_workersJoiner;

// Whether files were written since the storage was last flushed.
std::atomic<bool> g_unsynced{false};

// The device counts as connected while its root folder exists, so removing or renaming that folder
// plays an unplugged handheld.
bool DeviceConnected() {
    struct stat st{};
    return ::stat(plat::GetRoot(plat::Root::Device).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// An unset variable, a negative number and text that is no number all give 0, which means no
// delay.
int EnvMilliseconds(const char* name) {
    const char* text = std::getenv(name);
    return text ? std::max(0, std::atoi(text)) : 0;
}

// Waits up to ms unless the library is being unloaded; answers whether it should go on.
bool SleepUnlessUnloading(int ms) {
    // The wait ends early only for unloading. CeRapiUninit does not wake it, so a cancelled worker
    // sleeps out its delay and then finds the cancelled mark.
    std::unique_lock lock(g_initLock);
    return !g_initChanged.wait_for(lock, std::chrono::milliseconds(ms), [] { return g_unloading; });
}

void StartWorker(std::thread thread) {
    std::lock_guard lock(g_initLock);
    g_workers.push_back(std::move(thread));
}

// An empty answer means an invalid handle. The predefined roots are tested first because they are
// fixed values that were never registered.
std::u16string KeyRootName(HKEY key) {
    if (key == HKEY_LOCAL_MACHINE) return u"HKEY_LOCAL_MACHINE";
    if (key == HKEY_CURRENT_USER) return u"HKEY_CURRENT_USER";
    if (key == HKEY_CLASSES_ROOT) return u"HKEY_CLASSES_ROOT";
    if (auto* object = Lookup<KeyObject>(key, Object::Key)) return object->path;
    return {};
}

} // namespace

extern "C" {

QUELVA_EXPORT HRESULT CeRapiInit() {
    if (!DeviceConnected()) return E_FAIL;
    // Done before g_started is set, so the first registry call already finds the factory values.
    rapisim::DeviceState::SetUpFactoryFresh();
    g_started = true;
    return 0;
}

// Starts the connection in the background. The returned 0 only says that the request was accepted;
// the outcome comes later in hrRapiInit, announced by the event. A worker thread waits the
// configured delay and then does the work of CeRapiInit, unless the start was cancelled meanwhile.
QUELVA_EXPORT HRESULT CeRapiInitEx(RAPIINIT* record) {
    if (!record || record->cbSize < sizeof(RAPIINIT) || !record->heRapiInit) return E_INVALIDARG;
    const int delay = EnvMilliseconds("QUELVA_RAPI_INIT_DELAY_MS");
    PendingInit* pending;
    {
        // The block ends before StartWorker, which takes the same lock and would otherwise block
        // on it.
        std::lock_guard lock(g_initLock);
        g_pendingInits.push_back({record});
        pending = &g_pendingInits.back();
    }
    StartWorker(std::thread([pending, delay] {
        SleepUnlessUnloading(delay);
        // Held from the cancelled test to the last write into the record. CeRapiUninit therefore
        // either cancels before the test or waits until the record is complete, and the record is
        // not touched after it returns.
        std::lock_guard lock(g_initLock);
        if (!pending->cancelled) {
            const bool connected = DeviceConnected();
            if (connected) {
                rapisim::DeviceState::SetUpFactoryFresh();
                g_started = true;
            }
            // Written before the event is set, so a caller woken by the event reads the final
            // result.
            pending->record->hrRapiInit = connected ? 0 : E_FAIL;
            plat::SetEvent(static_cast<plat::HANDLE>(pending->record->heRapiInit));
        }
        // Compares the entries by address, as two pending starts may name the same record.
        g_pendingInits.remove_if([pending](const PendingInit& p) { return &p == pending; });
    }));
    return 0;
}

// Open handles stay registered. The closing calls do not ask Started, so a caller can still
// release its files, searches and keys after this.
QUELVA_EXPORT HRESULT CeRapiUninit() {
    g_started = false;
    {
        std::lock_guard lock(g_initLock);
        for (auto& pending : g_pendingInits) pending.cancelled = true;
    }
    return 0;
}

QUELVA_EXPORT DWORD CeGetLastError() { return t_lastError; }

// Only the name, the access and the disposition count; the unnamed arguments are ignored.
QUELVA_EXPORT HANDLE CeCreateFile(const char16_t* name, DWORD access, DWORD, void*, DWORD disposition, DWORD,
                                  HANDLE) {
    if (!Started()) return INVALID_HANDLE_VALUE;
    DevicePath where;
    DWORD error = 0;
    if (!where.ResolveParent(Text(name), &error)) return Fail(error, INVALID_HANDLE_VALUE);
    // An empty leaf is the device root, which is a folder and cannot be opened as a file.
    if (where.Leaf().empty()) return Fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
    // O_NOFOLLOW refuses a symbolic link as the last part of the path, which could otherwise lead
    // out of the device tree.
    int flags = O_CLOEXEC | O_NOFOLLOW;
    const bool read = access & GENERIC_READ, write = access & GENERIC_WRITE;
    // Asking for neither reading nor writing still opens the file read-only, since open needs one
    // of the modes.
    flags |= (read && write) ? O_RDWR : write ? O_WRONLY : O_RDONLY;
    switch (disposition) {
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    // Without O_CREAT a missing file is an error here, unlike with CREATE_ALWAYS.
    case TRUNCATE_EXISTING: flags |= O_TRUNC; break;
    default: return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
    }
    const int fd = ::openat(where.Folder(), where.Leaf().c_str(), flags, 0666);
    if (fd < 0) {
        // Only CREATE_NEW passes O_EXCL, so this is the answer to creating a file that is already
        // there.
        const DWORD err = errno == EEXIST ? ERROR_FILE_EXISTS : rapisim::ErrorFromErrno(errno);
        return Fail(err, INVALID_HANDLE_VALUE);
    }
    struct stat st{};
    // A folder opens without error for reading, so the type is checked on the open descriptor,
    // which also cannot be swapped for another file in between.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return Fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
    }
    auto* file = new FileObject;
    file->fd = fd;
    file->writable = write;
    t_lastError = 0;
    return Register(file);
}

QUELVA_EXPORT BOOL CeCloseHandle(HANDLE handle) {
    auto* file = Unregister<FileObject>(handle, Object::File);
    if (!file) return Fail(ERROR_INVALID_HANDLE, 0);
    // A written file reaches the handheld's storage at the latest before the next rename.
    if (file->writable) g_unsynced = true;
    bool ok = true;
    int err = 0;
    if (::close(file->fd) != 0) {
        ok = false;
        // Saved at once, because deleting the object may change errno before it is translated.
        err = errno;
    }
    // The object goes even when close failed, so a failed CeCloseHandle must not be repeated with
    // the same handle.
    delete file;
    return ok ? 1 : Fail(rapisim::ErrorFromErrno(err), 0);
}

// Reads until the buffer is full or the file ends. For a file of 10 bytes and a size of 4 the
// calls report 4, 4, 2 and then 0, each with success, so the end shows as a short count and not as
// an error.
QUELVA_EXPORT BOOL CeReadFile(HANDLE handle, void* buffer, DWORD size, DWORD* read, void*) {
    if (!Started()) return 0;
    auto* file = Lookup<FileObject>(handle, Object::File);
    if (read) *read = 0;
    if (!file || !buffer) return Fail(file ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE, 0);
    DWORD done = 0;
    while (done < size) {
        const ssize_t n = ::read(file->fd, static_cast<char*>(buffer) + done, size - done);
        if (n < 0) {
            // A signal that interrupts the read before any byte arrives is no failure; the same
            // read is tried again.
            if (errno == EINTR) continue;
            if (read) *read = done;
            return Fail(rapisim::ErrorFromErrno(errno), 0);
        }
        if (n == 0) break;
        done += static_cast<DWORD>(n);
    }
    if (read) *read = done;
    return 1;
}

QUELVA_EXPORT BOOL CeWriteFile(HANDLE handle, const void* buffer, DWORD size, DWORD* written, void*) {
    if (!Started()) return 0;
    auto* file = Lookup<FileObject>(handle, Object::File);
    if (written) *written = 0;
    // A null buffer is accepted only with size 0, which writes nothing and succeeds.
    if (!file || (!buffer && size)) return Fail(file ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE, 0);
    if (!file->writable) return Fail(ERROR_ACCESS_DENIED, 0);
    return WriteAll(file->fd, buffer, size, written) ? 1 : 0;
}

QUELVA_EXPORT DWORD CeGetFileSize(HANDLE handle, DWORD* high) {
    if (!Started()) return 0xFFFFFFFFu;
    auto* file = Lookup<FileObject>(handle, Object::File);
    struct stat st{};
    if (!file || ::fstat(file->fd, &st) != 0) return Fail(ERROR_INVALID_HANDLE, 0xFFFFFFFFu);
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (high) *high = static_cast<DWORD>(size >> 32);
    // A size whose low half is 0xFFFFFFFF looks like the failure value, for example 4294967295
    // bytes. The cleared error lets the caller tell the two apart.
    t_lastError = 0;
    return static_cast<DWORD>(size);
}

QUELVA_EXPORT DWORD CeGetFileAttributes(const char16_t* name) {
    if (!Started()) return INVALID_FILE_ATTRIBUTES;
    DevicePath where;
    DWORD error = 0;
    if (!where.ResolveParent(Text(name), &error)) return Fail(error, INVALID_FILE_ATTRIBUTES);
    if (where.Leaf().empty()) return FILE_ATTRIBUTE_DIRECTORY;
    struct stat st{};
    if (::fstatat(where.Folder(), where.Leaf().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return Fail(rapisim::ErrorFromErrno(errno), INVALID_FILE_ATTRIBUTES);
    // Links, sockets and the like are reported as missing, in agreement with CeFindFirstFile,
    // which leaves them out of its listings.
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) return Fail(ERROR_FILE_NOT_FOUND, INVALID_FILE_ATTRIBUTES);
    return AttributesOf(st);
}

QUELVA_EXPORT BOOL CeCreateDirectory(const char16_t* name, void*) {
    if (!Started()) return 0;
    DevicePath where;
    DWORD error = 0;
    if (!where.ResolveParent(Text(name), &error)) return Fail(error, 0);
    // The root exists already, so it gets its own error instead of an mkdirat with an empty name.
    if (where.Leaf().empty()) return Fail(183u, 0);
    if (::mkdirat(where.Folder(), where.Leaf().c_str(), 0777) != 0) return Fail(rapisim::ErrorFromErrno(errno), 0);
    return 1;
}

QUELVA_EXPORT BOOL CeRemoveDirectory(const char16_t* name) {
    if (!Started()) return 0;
    DevicePath where;
    DWORD error = 0;
    if (!where.ResolveParent(Text(name), &error)) return Fail(error, 0);
    if (where.Leaf().empty()) return Fail(ERROR_ACCESS_DENIED, 0);
    // AT_REMOVEDIR takes only empty folders, so a folder with content or a plain file is refused
    // by the system.
    if (::unlinkat(where.Folder(), where.Leaf().c_str(), AT_REMOVEDIR) != 0)
        return Fail(rapisim::ErrorFromErrno(errno), 0);
    return 1;
}

QUELVA_EXPORT BOOL CeDeleteFile(const char16_t* name) {
    if (!Started()) return 0;
    DevicePath where;
    DWORD error = 0;
    if (!where.ResolveParent(Text(name), &error)) return Fail(error, 0);
    struct stat st{};
    if (where.Leaf().empty()) return Fail(ERROR_ACCESS_DENIED, 0);
    if (::fstatat(where.Folder(), where.Leaf().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return Fail(rapisim::ErrorFromErrno(errno), 0);
    if (S_ISDIR(st.st_mode)) return Fail(ERROR_ACCESS_DENIED, 0);
    if (::unlinkat(where.Folder(), where.Leaf().c_str(), 0) != 0) return Fail(rapisim::ErrorFromErrno(errno), 0);
    return 1;
}

// Moves a file or folder in a fixed order: flush what was written, rename, then flush both folders
// so that the new name itself reaches the disk.
QUELVA_EXPORT BOOL CeMoveFile(const char16_t* existing, const char16_t* target) {
    if (!Started()) return 0;
    DevicePath from, to;
    DWORD error = 0;
    // The second path is resolved only if the first succeeded, so error belongs to the path that
    // failed.
    if (!from.ResolveParent(Text(existing), &error) || !to.ResolveParent(Text(target), &error)) return Fail(error, 0);
    if (from.Leaf().empty() || to.Leaf().empty()) return Fail(ERROR_ACCESS_DENIED, 0);
    // The storage takes every write made so far before a rename, so nothing moved into place
    // is ever found without its data.
    if (g_unsynced.exchange(false) && ::syncfs(from.Folder()) != 0) {
        // The flag was cleared before the flush, so a file closed meanwhile marks it again; after
        // a failed flush it is set back, and the next move tries once more.
        g_unsynced = true;
        return Fail(rapisim::ErrorFromErrno(errno), 0);
    }
    // Never replaces what is already there.
    if (::renameat2(from.Folder(), from.Leaf().c_str(), to.Folder(), to.Leaf().c_str(), RENAME_NOREPLACE) != 0)
        return Fail(rapisim::ErrorFromErrno(errno), 0);
    ::fsync(to.Folder());
    ::fsync(from.Folder());
    return 1;
}

QUELVA_EXPORT BOOL CeCopyFile(const char16_t* existing, const char16_t* target, BOOL failIfExists) {
    if (!Started()) return 0;
    DevicePath from, to;
    DWORD error = 0;
    if (!from.ResolveParent(Text(existing), &error) || !to.ResolveParent(Text(target), &error)) return Fail(error, 0);
    if (from.Leaf().empty() || to.Leaf().empty()) return Fail(ERROR_ACCESS_DENIED, 0);
    const int in = ::openat(from.Folder(), from.Leaf().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st{};
    if (in < 0) return Fail(rapisim::ErrorFromErrno(errno), 0);
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return Fail(ERROR_ACCESS_DENIED, 0);
    }
    // O_EXCL refuses an existing target, while O_TRUNC empties it and writes the copy into the
    // same file.
    const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (failIfExists ? O_EXCL : O_TRUNC);
    const int out = ::openat(to.Folder(), to.Leaf().c_str(), flags, 0666);
    if (out < 0) {
        const DWORD err = errno == EEXIST ? ERROR_FILE_EXISTS : rapisim::ErrorFromErrno(errno);
        ::close(in);
        return Fail(err, 0);
    }
    bool ok = true;
    if (const int err = plat::CopyAll(in, out)) ok = Fail(rapisim::ErrorFromErrno(err), false);
    if (ok) g_unsynced = true;
    // Closing can report a write error that came late, so it decides the result too; an error from
    // the copying itself is kept.
    if (::close(out) != 0 && ok) ok = Fail(rapisim::ErrorFromErrno(errno), false);
    ::close(in);
    // Removes what a failed copy left, so a partial file is not taken for a whole one.
    if (!ok) ::unlinkat(to.Folder(), to.Leaf().c_str(), 0);
    return ok ? 1 : 0;
}

// Splits the pattern at its last backslash: "\My Documents\*.txt" lists the folder "\My Documents"
// with the mask "*.txt". Wildcards therefore work only in the last part. The folder is read to its
// end here, and the handle then only steps through the stored entries.
QUELVA_EXPORT HANDLE CeFindFirstFile(const char16_t* pattern, CE_FIND_DATA* data) {
    if (!Started()) return INVALID_HANDLE_VALUE;
    if (!data) return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
    std::u16string text = Text(pattern);
    const std::size_t cut = text.find_last_of(u'\\');
    const std::u16string folder = cut == std::u16string::npos ? std::u16string() : text.substr(0, cut);
    const std::u16string mask = cut == std::u16string::npos ? text : text.substr(cut + 1);
    DevicePath where;
    DWORD error = 0;
    if (!where.ResolveFolder(folder, &error)) return Fail(error, INVALID_HANDLE_VALUE);
    // closedir closes the descriptor it was given, so it gets a duplicate; where keeps its own,
    // which fstatat uses in the loop.
    const int fd = ::dup(where.Folder());
    DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
    if (!dir) {
        if (fd >= 0) ::close(fd);
        return Fail(rapisim::ErrorFromErrno(errno), INVALID_HANDLE_VALUE);
    }
    auto* find = new FindObject;
    while (dirent* entry = ::readdir(dir)) {
        const std::u16string name = plat::FromUtf8(entry->d_name);
        if (!rapisim::IsValidDeviceName(name) || !rapisim::WildcardMatch(mask, name)) continue;
        struct stat st{};
        // An entry deleted since readdir named it is passed over instead of ending the search.
        if (::fstatat(where.Folder(), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        // The handheld knows only files and folders; anything else is not part of it.
        if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) continue;
        CE_FIND_DATA record{};
        record.dwFileAttributes = AttributesOf(st);
        record.ftCreationTime = ToFileTime(st.st_ctim);
        record.ftLastAccessTime = ToFileTime(st.st_atim);
        record.ftLastWriteTime = ToFileTime(st.st_mtim);
        const auto size = S_ISDIR(st.st_mode) ? 0 : static_cast<std::uint64_t>(st.st_size);
        record.nFileSizeHigh = static_cast<DWORD>(size >> 32);
        record.nFileSizeLow = static_cast<DWORD>(size);
        std::copy(name.begin(), name.end(), record.cFileName);
        find->entries.push_back(record);
    }
    ::closedir(dir);
    // readdir promises no order, so the entries are sorted to make listings repeatable. The order
    // goes by character code, which puts "Zeta" before "alpha".
    std::sort(find->entries.begin(), find->entries.end(), [](const CE_FIND_DATA& a, const CE_FIND_DATA& b) {
        return std::u16string_view(a.cFileName) < std::u16string_view(b.cFileName);
    });
    // No match is a failure without a handle, so the caller has nothing to close.
    if (find->entries.empty()) {
        delete find;
        return Fail(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
    }
    *data = find->entries[0];
    find->next = 1;
    t_lastError = 0;
    return Register(find);
}

// With three entries it answers twice, for indexes 1 and 2, and then fails with
// ERROR_NO_MORE_FILES however often it is called again.
QUELVA_EXPORT BOOL CeFindNextFile(HANDLE handle, CE_FIND_DATA* data) {
    if (!Started()) return 0;
    auto* find = Lookup<FindObject>(handle, Object::Find);
    if (!find || !data) return Fail(find ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE, 0);
    if (find->next >= find->entries.size()) return Fail(ERROR_NO_MORE_FILES, 0);
    *data = find->entries[find->next++];
    return 1;
}

QUELVA_EXPORT BOOL CeFindClose(HANDLE handle) {
    auto* find = Unregister<FindObject>(handle, Object::Find);
    if (!find) return Fail(ERROR_INVALID_HANDLE, 0);
    delete find;
    return 1;
}

QUELVA_EXPORT LONG CeRegOpenKeyEx(HKEY parent, const char16_t* subKey, DWORD, DWORD, HKEY* out) {
    if (!Started()) return static_cast<LONG>(ERROR_NOT_CONNECTED);
    if (!out) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    *out = nullptr;
    std::u16string path = KeyRootName(parent);
    if (path.empty()) return static_cast<LONG>(ERROR_INVALID_HANDLE);
    // Backslashes at both ends are dropped, so "\software\quelva2\" under HKEY_LOCAL_MACHINE
    // becomes "HKEY_LOCAL_MACHINE\software\quelva2". An empty sub key opens the parent a second
    // time under a handle of its own.
    std::u16string sub = Text(subKey);
    while (!sub.empty() && sub.front() == u'\\') sub.erase(0, 1);
    while (!sub.empty() && sub.back() == u'\\') sub.pop_back();
    if (!sub.empty()) path += u"\\" + sub;
    if (!rapisim::DeviceState::KeyExists(path)) return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
    auto* key = new KeyObject;
    key->path = path;
    *out = Register(key);
    return 0;
}

QUELVA_EXPORT LONG CeRegCloseKey(HKEY key) {
    auto* object = Unregister<KeyObject>(key, Object::Key);
    if (!object) return static_cast<LONG>(ERROR_INVALID_HANDLE);
    delete object;
    return 0;
}

// On entry *size is the room in data in bytes, on return the bytes the value takes.
// "\Storage\Quelva" has 15 characters and needs 15 * 2 + 2 = 32. A null data only asks for that
// number; with less room nothing is copied, and the answer is ERROR_MORE_DATA with *size set to
// 32.
QUELVA_EXPORT LONG CeRegQueryValueEx(HKEY key, const char16_t* name, DWORD*, DWORD* type, BYTE* data, DWORD* size) {
    if (!Started()) return static_cast<LONG>(ERROR_NOT_CONNECTED);
    const std::u16string path = KeyRootName(key);
    if (path.empty()) return static_cast<LONG>(ERROR_INVALID_HANDLE);
    auto value = rapisim::DeviceState::QueryValue(path, Text(name));
    if (!value) return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
    if (type) *type = value->type;
    const auto needed = static_cast<DWORD>(value->data.size());
    if (!data) {
        if (size) *size = needed;
        return 0;
    }
    if (!size) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    if (*size < needed) {
        *size = needed;
        return static_cast<LONG>(ERROR_MORE_DATA);
    }
    std::copy(value->data.begin(), value->data.end(), data);
    *size = needed;
    return 0;
}

// A window handle is the window's place in DeviceState::Windows, counted from 1 so that null can
// mean none. With three windows the child of null is 1, the next after 1 is 2, and the next after
// 3 is null. A handle names a place and not a window, so it holds only while the list stays the
// same.
QUELVA_EXPORT HWND CeGetWindow(HWND window, DWORD relation) {
    if (!Started()) return HWND{nullptr};
    const auto count = static_cast<std::uintptr_t>(rapisim::DeviceState::Windows().size());
    const auto index = reinterpret_cast<std::uintptr_t>(window);
    std::uintptr_t answer = 0;
    switch (relation) {
    case GW_CHILD: answer = (window == nullptr && count) ? 1 : 0; break;
    case GW_HWNDFIRST: answer = (index && index <= count) ? 1 : 0; break;
    case GW_HWNDLAST: answer = (index && index <= count) ? count : 0; break;
    case GW_HWNDNEXT: answer = (index && index < count) ? index + 1 : 0; break;
    case GW_HWNDPREV: answer = (index > 1 && index <= count) ? index - 1 : 0; break;
    default: break;
    }
    return reinterpret_cast<HWND>(answer);
}

QUELVA_EXPORT int CeGetWindowText(HWND window, char16_t* buffer, int length) {
    if (!Started()) return 0;
    const auto windows = rapisim::DeviceState::Windows();
    const auto index = reinterpret_cast<std::uintptr_t>(window);
    if (!buffer || length <= 0 || index == 0 || index > windows.size()) return Fail(ERROR_INVALID_HANDLE, 0);
    const std::u16string& title = windows[index - 1].title;
    // One place is kept for the closing zero: with length 5 the title "Quelva" comes back as
    // "Quel" and the answer is 4.
    const std::size_t n = std::min<std::size_t>(title.size(), static_cast<std::size_t>(length - 1));
    std::copy_n(title.begin(), n, buffer);
    buffer[n] = 0;
    return static_cast<int>(n);
}

// No process is started. The file must exist as a regular file on the device, and its name alone,
// in whatever folder, selects the work done here before the call returns.
QUELVA_EXPORT BOOL CeCreateProcess(const char16_t* application, const char16_t*, void*, void*, BOOL, DWORD, void*,
                                   const char16_t*, void*, PROCESS_INFORMATION* info) {
    if (!Started()) return 0;
    DevicePath where;
    DWORD error = 0;
    if (!where.ResolveParent(Text(application), &error)) return Fail(error, 0);
    struct stat st{};
    if (where.Leaf().empty() || ::fstatat(where.Folder(), where.Leaf().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode))
        return Fail(ERROR_FILE_NOT_FOUND, 0);
    // Only the handheld's own programs run here; a file copied onto the device is never executed.
    if (!plat::EqualsNoCase(plat::FromUtf8(where.Leaf()), u"CloseNimbo.exe")) return Fail(ERROR_NOT_SUPPORTED, 0);
    // The ids only have to differ from one another; the first call hands out 0x100 and 0x101. The
    // handles stay null, so there is nothing to wait for or close.
    static std::atomic<DWORD> nextId{0x100};
    if (info) {
        info->hProcess = nullptr;
        info->hThread = nullptr;
        info->dwProcessId = nextId++;
        info->dwThreadId = nextId++;
    }
    // The result is dropped: the program counts as started even when no window was open to be
    // told.
    rapisim::DeviceState::CloseAnalyserProgram();
    return 1;
}

} // extern "C"
