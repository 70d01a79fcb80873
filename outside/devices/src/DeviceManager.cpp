// The table of loaded drivers and the handle calls on top of it.
#include "devices/DeviceManager.h"
#include "platform/Text.h"

namespace dev {

// Opens drivers by name and routes handle calls to the files they open. CreateFile finds the
// driver, lets it open a file and has Adopt store both in a slot. Later calls borrow the file
// through Lookup, which counts a reference without taking a lock, so a close on another thread
// cannot destroy the file in mid-call; the last reference recycles the slot. mutex_ guards the
// driver names, handlesMutex_ the free slots and counters. Requests that a driver's file does not
// override fail with ERROR_INVALID_FUNCTION.
DWORD DriverFile::Read(void*, DWORD, DWORD& read) {
    read = 0;
    return ERROR_INVALID_FUNCTION;
}
DWORD DriverFile::Write(const void*, DWORD, DWORD& written) {
    written = 0;
    return ERROR_INVALID_FUNCTION;
}
DWORD DriverFile::IoControl(DWORD, const void*, DWORD, void*, DWORD, DWORD& returned) {
    returned = 0;
    return ERROR_INVALID_FUNCTION;
}
DWORD DriverFile::SetTimeouts(const COMMTIMEOUTS&) { return ERROR_INVALID_FUNCTION; }
DWORD DriverFile::GetTimeouts(COMMTIMEOUTS&) { return ERROR_INVALID_FUNCTION; }
DWORD DriverFile::Purge(DWORD) { return ERROR_INVALID_FUNCTION; }

// A slot's state word: the generation of the handle it holds (high half), whether that handle is
// open, and how many references hold its file (the table's own one while it is open).
struct DeviceManager::Slot {
    // Generation 3, open, with one call in progress reads 0x0000000380000002: the low count is the
    // table's reference plus the call's.
    std::atomic<std::uint64_t> state{0};
    std::uint32_t index = 0;
    // Declared before the file so that the file is destroyed first, while its driver still exists.
    std::shared_ptr<Driver> driver;
    std::unique_ptr<DriverFile> file;
};

// Slots are allocated in blocks that stay in place until the manager goes, so Lookup may touch a
// slot without the lock even after its handle was closed.
struct DeviceManager::Chunk {
    Slot slots[kSlotsPerChunk];
};

namespace {
constexpr std::uint64_t kLive = std::uint64_t{1} << 31;
// The 31 bits below the open flag. Counting adds or subtracts 1 on the whole word, so the count
// must never overflow into the flag.
constexpr std::uint64_t kReferences = kLive - 1;
static_assert(sizeof(std::uintptr_t) >= 8, "a handle carries a slot and its generation");

// A handle is its slot's generation (high half) and the slot's number plus one (low half): a
// closed handle's value is not handed out again until its slot has been reused 2^32 times.
std::uintptr_t HandleValue(std::uint32_t generation, std::uint32_t index) {
    // Generation 3 in slot 5 gives 0x0000000300000006. The plus one keeps the low half from being
    // zero, which Lookup rejects.
    return (static_cast<std::uintptr_t>(generation) << 32) | (static_cast<std::uintptr_t>(index) + 1);
}
} // namespace

// The reference changes hands without touching the count; the emptied source then drops nothing.
DeviceManager::FileRef::FileRef(FileRef&& other) noexcept
    : manager_(other.manager_), slot_(other.slot_), file_(other.file_) {
    other.slot_ = nullptr;
    other.file_ = nullptr;
}

DeviceManager::FileRef& DeviceManager::FileRef::operator=(FileRef&& other) noexcept {
    if (this != &other) {
        Drop();
        manager_ = other.manager_;
        slot_ = other.slot_;
        file_ = other.file_;
        other.slot_ = nullptr;
        other.file_ = nullptr;
    }
    return *this;
}

DeviceManager::FileRef::~FileRef() { Drop(); }

void DeviceManager::FileRef::Drop() {
    // fetch_sub returns the value before the subtraction, hence the extra 1. An open slot still
    // has the table's reference, so zero is reached only after Release, and by one thread alone.
    if (slot_ && ((slot_->state.fetch_sub(1, std::memory_order_acq_rel) - 1) & kReferences) == 0)
        manager_->Recycle(slot_);
    slot_ = nullptr;
    file_ = nullptr;
}

DeviceManager& DeviceManager::Instance() {
    static DeviceManager manager;
    return manager;
}

DeviceManager::DeviceManager() = default;

DeviceManager::~DeviceManager() {
    // Chunks never allocated are null, which delete ignores. Files still open are destroyed here
    // without a call to Close.
    for (auto& chunk : chunks_)
        delete chunk.load();
}

bool DeviceManager::Register(std::u16string_view name, std::shared_ptr<Driver> driver) {
    if (name.empty() || !driver)
        return false;
    std::lock_guard lock(mutex_);
    return drivers_.emplace(plat::ToUpper(name), std::move(driver)).second;
}

void DeviceManager::Unregister(std::u16string_view name) {
    std::lock_guard lock(mutex_);
    drivers_.erase(plat::ToUpper(name));
}

std::shared_ptr<Driver> DeviceManager::Find(std::u16string_view name) const {
    std::lock_guard lock(mutex_);
    auto it = drivers_.find(plat::ToUpper(name));
    return it == drivers_.end() ? nullptr : it->second;
}

// Takes ownership of both arguments. Recycled slots are used before new ones; when none is left,
// the file is closed and null returned.
HDEVICE DeviceManager::Adopt(std::shared_ptr<Driver> driver, std::unique_ptr<DriverFile> file) {
    std::lock_guard lock(handlesMutex_);
    std::uint32_t index = 0;
    if (!freeSlots_.empty()) {
        index = freeSlots_.back();
        freeSlots_.pop_back();
    } else if (usedSlots_ < kSlotsPerChunk * kMaxChunks) {
        index = static_cast<std::uint32_t>(usedSlots_++);
        auto& chunk = chunks_[index / kSlotsPerChunk];
        // Release order pairs with the acquire load in Lookup, so a thread that sees the chunk
        // also sees its slots constructed.
        if (!chunk.load(std::memory_order_relaxed))
            chunk.store(new Chunk, std::memory_order_release);
    } else {
        if (file)
            file->Close();
        return nullptr;
    }
    Slot& slot = chunks_[index / kSlotsPerChunk].load(std::memory_order_relaxed)->slots[index % kSlotsPerChunk];
    slot.index = index;
    // Each reuse raises the generation, so old handles to this slot stop matching. On wrap-around
    // zero is skipped, because Lookup takes it for an invalid handle.
    std::uint32_t generation = static_cast<std::uint32_t>(slot.state.load(std::memory_order_relaxed) >> 32) + 1;
    if (generation == 0)
        generation = 1;
    slot.driver = std::move(driver);
    slot.file = std::move(file);
    // Published with its file: a lookup that sees the new generation sees the file too.
    slot.state.store((std::uint64_t{generation} << 32) | kLive | 1, std::memory_order_release);
    ++openHandles_;
    return reinterpret_cast<HDEVICE>(HandleValue(generation, index));
}

DeviceManager::FileRef DeviceManager::Lookup(HDEVICE handle) const {
    const auto value = reinterpret_cast<std::uintptr_t>(handle);
    const auto generation = static_cast<std::uint64_t>(value >> 32);
    const std::uint64_t number = value & 0xFFFFFFFFu;
    // Rejects null and values outside the table before they are used as an index.
    if (generation == 0 || number == 0 || number > kSlotsPerChunk * kMaxChunks)
        return {};
    const std::size_t index = number - 1;
    Chunk* chunk = chunks_[index / kSlotsPerChunk].load(std::memory_order_acquire);
    if (!chunk)
        return {};
    Slot& slot = chunk->slots[index % kSlotsPerChunk];
    std::uint64_t state = slot.state.load(std::memory_order_relaxed);
    // The check and the increment must be one atomic step, or a close in between could free the
    // file. A failed exchange reloads state, so generation and open flag are tested again before
    // the next try.
    do {
        if ((state >> 32) != generation || (state & kLive) == 0)
            return {};
    } while (!slot.state.compare_exchange_weak(state, state + 1, std::memory_order_acquire, std::memory_order_relaxed));
    return FileRef(this, &slot, slot.file.get());
}

// Closes the handle to new lookups and returns a reference for the final Close. Empty when the
// handle was not open.
DeviceManager::FileRef DeviceManager::Release(HDEVICE handle) {
    FileRef ref = Lookup(handle);
    if (!ref)
        return ref;
    // Clearing the flag atomically picks one winner among concurrent closers: only the thread that
    // saw it set goes on to give up the table's reference.
    if ((ref.slot_->state.fetch_and(~kLive, std::memory_order_acq_rel) & kLive) == 0)
        return {};  // another thread closed it first
    {
        std::lock_guard lock(handlesMutex_);
        --openHandles_;
    }
    // The table's own reference goes; the caller's keeps the file for its closing.
    ref.slot_->state.fetch_sub(1, std::memory_order_acq_rel);
    return ref;
}

void DeviceManager::Recycle(Slot* slot) const {
    // The file and its driver go outside the table's lock: their destructors may open or close.
    std::unique_ptr<DriverFile> file = std::move(slot->file);
    std::shared_ptr<Driver> driver = std::move(slot->driver);
    // The file goes before the driver it came from, which this may be the last to hold.
    file.reset();
    driver.reset();
    // The slot is offered for reuse only now that it is empty; earlier, Adopt could fill it while
    // the old file was still being destroyed.
    std::lock_guard lock(handlesMutex_);
    freeSlots_.push_back(slot->index);
}

std::size_t DeviceManager::OpenHandles() const {
    std::lock_guard lock(handlesMutex_);
    return openHandles_;
}

namespace {
bool Done(DWORD error) {
    plat::SetLastError(error);
    return error == 0;
}

// The result must stay in a local variable for the whole driver call, as it is what keeps the file
// alive.
DeviceManager::FileRef Live(HDEVICE device) {
    auto file = DeviceManager::Instance().Lookup(device);
    if (!file)
        plat::SetLastError(plat::ERROR_INVALID_HANDLE);
    return file;
}
} // namespace

HDEVICE CreateFile(std::u16string_view deviceName) {
    auto driver = DeviceManager::Instance().Find(deviceName);
    if (!driver) {
        plat::SetLastError(plat::ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    std::unique_ptr<DriverFile> file;
    DWORD error = driver->Open(file);
    if (error != 0 || !file) {
        // A driver that reports success but delivers no file still counts as a failed open.
        plat::SetLastError(error != 0 ? error : ERROR_GEN_FAILURE);
        return nullptr;
    }
    HDEVICE handle = DeviceManager::Instance().Adopt(std::move(driver), std::move(file));
    plat::SetLastError(handle ? 0 : plat::ERROR_TOO_MANY_OPEN_FILES);
    return handle;
}

bool ReadFile(HDEVICE device, void* buffer, DWORD count, DWORD* read) {
    DWORD got = 0;
    if (read)
        *read = 0;
    auto file = Live(device);
    if (!file)
        return false;
    if (!buffer && count > 0)
        return Done(plat::ERROR_INVALID_PARAMETER);
    DWORD error = file->Read(buffer, count, got);
    // The count is passed on even when the read fails, so a caller can see a partial transfer.
    if (read)
        *read = got;
    return Done(error);
}

bool WriteFile(HDEVICE device, const void* buffer, DWORD count, DWORD* written) {
    DWORD sent = 0;
    if (written)
        *written = 0;
    auto file = Live(device);
    if (!file)
        return false;
    if (!buffer && count > 0)
        return Done(plat::ERROR_INVALID_PARAMETER);
    DWORD error = file->Write(buffer, count, sent);
    if (written)
        *written = sent;
    return Done(error);
}

bool DeviceIoControl(HDEVICE device, DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize,
                     DWORD* returned) {
    DWORD got = 0;
    if (returned)
        *returned = 0;
    auto file = Live(device);
    if (!file)
        return false;
    // Null buffers are accepted only with size zero, so a driver never sees a null pointer with a
    // length.
    if ((!in && inSize > 0) || (!out && outSize > 0))
        return Done(plat::ERROR_INVALID_PARAMETER);
    DWORD error = file->IoControl(code, in, inSize, out, outSize, got);
    if (returned)
        *returned = got;
    return Done(error);
}

bool SetCommTimeouts(HDEVICE device, const COMMTIMEOUTS& timeouts) {
    auto file = Live(device);
    return file && Done(file->SetTimeouts(timeouts));
}

bool GetCommTimeouts(HDEVICE device, COMMTIMEOUTS& timeouts) {
    auto file = Live(device);
    return file && Done(file->GetTimeouts(timeouts));
}

bool PurgeComm(HDEVICE device, DWORD flags) {
    auto file = Live(device);
    return file && Done(file->Purge(flags));
}

bool CloseHandle(HDEVICE device) {
    auto file = DeviceManager::Instance().Release(device);
    if (!file) {
        plat::SetLastError(plat::ERROR_INVALID_HANDLE);
        return false;
    }
    // The handle is already invalid here, even if Close reports an error. Calls begun earlier on
    // other threads may still be running in the file, so a driver's Close must cope with them.
    return Done(file->Close());
}

DriverRegistration::DriverRegistration(std::u16string_view name, std::shared_ptr<Driver> driver)
    : name_(name), registered_(DeviceManager::Instance().Register(name, std::move(driver))) {}

DriverRegistration::~DriverRegistration() {
    // A registration that lost to an existing name must not remove the other driver's entry.
    if (registered_)
        DeviceManager::Instance().Unregister(name_);
}

} // namespace dev
