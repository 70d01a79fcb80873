// Mutexes: recursive and owned by a thread; a named one also holds an flock on a lock file in
// the per-user runtime folder, so another process sees it held and the system frees it when
// its holder dies.
#include "KernelObjects.h"
#include "platform/Text.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace plat {
namespace kernel {

namespace {

class MutexObject : public Object {
public:
    explicit MutexObject(int fd) : Object(Kind::Mutex), fd_(fd) {}
    ~MutexObject() override {
        if (fd_ >= 0) ::close(fd_);  // also drops the lock
    }

    bool IsSignalledFor(DWORD threadId) override {
        if (owner_ == threadId) return true;
        if (owner_ != 0) return false;
        if (fd_ < 0 || fileHeld_) return true;
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
            fileHeld_ = true;
            heldElsewhere_ = false;
            return true;
        }
        heldElsewhere_ = true;
        return false;
    }
    bool Acquire(DWORD threadId) override {
        owner_ = threadId;
        ++recursion_;
        const bool abandoned = abandoned_;
        abandoned_ = false;
        return abandoned;
    }
    void DropProbe() override {
        if (owner_ == 0) UnlockFile();
    }
    bool NeedsPolling() const override { return owner_ == 0 && heldElsewhere_; }

    // Under the kernel lock.
    bool OwnedBy(DWORD threadId) const { return owner_ == threadId; }
    // The owner ended without releasing: the next owner is told so.
    void Abandon(DWORD threadId) {
        if (owner_ != threadId) return;
        recursion_ = 1;
        abandoned_ = true;
        Release(threadId);
    }
    bool Release(DWORD threadId) {
        if (owner_ != threadId || recursion_ == 0) return false;
        if (--recursion_ == 0) {
            owner_ = 0;
            WakeWaiters();  // an in-process waiter takes it over before the file is let go
            if (owner_ == 0) UnlockFile();
        }
        return true;
    }

private:
    void UnlockFile() {
        if (!fileHeld_) return;
        ::flock(fd_, LOCK_UN);
        fileHeld_ = false;
    }

    const int fd_;             // lock file, -1 for an unnamed mutex
    bool fileHeld_ = false;    // this process holds the flock
    bool heldElsewhere_ = false;
    bool abandoned_ = false;
    DWORD owner_ = 0;
    DWORD recursion_ = 0;
};

// A private folder: ours, a real folder (not a link) and closed to others.
bool IsPrivateFolder(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 077) == 0;
}

// The folder of the lock files, created on first use; empty when it is missing or unsafe.
std::string LockFolder() {
    std::string base;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') {
        base = std::string(runtime) + "/quelva";
    } else {
        base = "/tmp/quelva-" + std::to_string(::getuid());
    }
    if (::mkdir(base.c_str(), 0700) != 0 && errno != EEXIST) return {};
    return IsPrivateFolder(base) ? base : std::string();
}

// Percent-encodes every byte but letters, digits, '_' and '-', so that no name can leave the
// folder ("/", "..") or collide with another after encoding.
std::string EncodeName(std::u16string_view name) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : ToUtf8(name)) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

constexpr std::size_t kMaxEncodedName = 200;

// The mutexes this thread has owned; at the thread's end those it still owns are abandoned.
struct ThreadOwnership {
    std::vector<std::weak_ptr<Object>> mutexes;
    ~ThreadOwnership() {
        const DWORD self = GetCurrentThreadId();
        for (auto& weak : mutexes) {
            std::shared_ptr<Object> mutex = weak.lock();  // released after the lock
            if (!mutex) continue;
            std::lock_guard<std::mutex> guard(Lock());
            static_cast<MutexObject&>(*mutex).Abandon(self);
        }
    }
};

thread_local ThreadOwnership t_ownership;

} // namespace

void NoteOwnership(Object& mutex) {
    auto& list = t_ownership.mutexes;
    std::vector<std::shared_ptr<Object>> alive;  // released after the lock
    for (const auto& weak : list)
        if (auto entry = weak.lock()) alive.push_back(std::move(entry));
    const DWORD self = GetCurrentThreadId();
    std::lock_guard<std::mutex> guard(Lock());
    list.clear();
    bool listed = false;
    for (const auto& entry : alive) {
        if (!static_cast<MutexObject&>(*entry).OwnedBy(self)) continue;  // released meanwhile
        list.push_back(entry);
        listed = listed || entry.get() == &mutex;
    }
    if (!listed) list.push_back(mutex.weak_from_this());
}

} // namespace kernel

using namespace kernel;

HANDLE CreateMutex(bool initialOwner, const char16_t* name) {
    const DWORD self = GetCurrentThreadId();
    if (!name || !*name) {
        auto mutex = std::make_shared<MutexObject>(-1);
        if (initialOwner) {
            mutex->Acquire(self);
            NoteOwnership(*mutex);
        }
        HANDLE handle = AddHandle(std::move(mutex));
        SetLastError(ERROR_SUCCESS);
        return handle;
    }
    const std::u16string key(name);
    const std::string encoded = EncodeName(key);
    if (encoded.size() > kMaxEncodedName) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return nullptr;
    }
    const std::string folder = LockFolder();
    if (folder.empty()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    const std::string path = folder + "/mutex-" + encoded + ".lock";

    std::shared_ptr<Object> object;  // released after the lock
    bool exists = false;
    bool owned = false;
    {
        std::lock_guard<std::mutex> guard(Lock());
        object = FindNamed(key);
        if (object && object->kind() != Kind::Mutex) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        if (object) {
            exists = true;  // the initial owner request is ignored for an existing mutex
        } else {
            const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (fd < 0) {
                SetLastError(Win32ErrorFromErrno(errno));
                return nullptr;
            }
            auto mutex = std::make_shared<MutexObject>(fd);
            if (mutex->IsSignalledFor(self)) {
                if (initialOwner) {
                    mutex->Acquire(self);
                    owned = true;
                } else {
                    mutex->DropProbe();
                }
            } else {
                exists = true;  // another process holds it
            }
            AddNamed(*mutex, key);
            object = std::move(mutex);
        }
    }
    if (owned) NoteOwnership(*object);
    HANDLE handle = AddHandle(std::move(object));
    SetLastError(exists ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

bool ReleaseMutex(HANDLE mutex) {
    auto object = ResolveAs<MutexObject>(mutex, Kind::Mutex);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    std::lock_guard<std::mutex> guard(Lock());
    if (object->Release(GetCurrentThreadId())) return true;
    SetLastError(ERROR_NOT_OWNER);
    return false;
}

} // namespace plat
