// The simulated "DLH1:" stream driver.
#include "devices/SimDppDriver.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include <algorithm>
#include <cstring>

namespace dev {

namespace {
// Simulates a stream device for which each transfer must be announced before it runs. Load
// registers the driver and lists it in the registry, and Open hands out File objects that pass
// their calls on to it. Write takes a 12-byte control block that sets op_ and remaining_, and then
// the announced bytes go to dpp_, or Read fetches them from it. That announced transfer is shared
// by all open files and guarded by mutex_. Purge and Close also raise the atomic readAborts_, so a
// waiting read can be ended without the lock.
constexpr const char16_t* kActiveKey = u"Drivers\\Active";

// Reads four bytes with the lowest first: 0C 00 01 00 gives 0x0001000C. Each byte is widened to
// unsigned before its shift, since shifting a byte of 0x80 or more by 24 as an int would reach the
// sign bit.
std::uint32_t Word32(const plat::BYTE* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Removes "Drivers\Active" entries that name this device: a run that ended without unloading
// leaves them in the file-backed hive.
void RemoveStaleEntries() {
    plat::HKEY active = nullptr;
    if (plat::RegOpenKeyEx(plat::HKEY_LOCAL_MACHINE, kActiveKey, &active) != 0)
        return;
    // Matches are collected first and deleted after the loop. Deleting while enumerating would
    // shift the indices and skip the entry after each deleted one.
    std::vector<std::u16string> stale;
    std::u16string sub;
    for (plat::DWORD i = 0; plat::RegEnumKeyEx(active, i, sub) == 0; ++i) {
        std::u16string name;
        if (plat::RegGetString(active, sub.c_str(), u"Name", name) &&
            plat::EqualsNoCase(name, SimDppDriver::kDeviceName))
            stale.push_back(sub);
    }
    for (const auto& key : stale)
        plat::RegDeleteKey(active, key.c_str());
    plat::RegCloseKey(active);
}
} // namespace

// Ties one open number to the driver. The shared pointer keeps the driver alive as long as a file
// exists, even after Unload.
class SimDppDriver::File : public DriverFile {
public:
    File(std::shared_ptr<SimDppDriver> driver, unsigned open) : driver_(std::move(driver)), open_(open) {}
    DWORD Read(void* buffer, DWORD count, DWORD& read) override {
        return driver_->Read(open_, static_cast<plat::BYTE*>(buffer), count, read);
    }
    DWORD Write(const void* buffer, DWORD count, DWORD& written) override {
        return driver_->Write(open_, static_cast<const plat::BYTE*>(buffer), count, written);
    }
    DWORD SetTimeouts(const COMMTIMEOUTS& timeouts) override {
        // A refusal leaves the stored time-outs as they were, but the request is logged either
        // way.
        std::lock_guard lock(driver_->mutex_);
        DWORD error = driver_->refuseTimeouts_ ? ERROR_GEN_FAILURE : 0;
        if (error == 0)
            driver_->timeouts_ = timeouts;
        driver_->Log(Transaction::Kind::SetTimeouts, open_, 0, nullptr, 0, static_cast<int>(error));
        return error;
    }
    DWORD GetTimeouts(COMMTIMEOUTS& timeouts) override {
        std::lock_guard lock(driver_->mutex_);
        if (driver_->hideTimeouts_)
            return ERROR_GEN_FAILURE;
        timeouts = driver_->timeouts_;
        return 0;
    }
    DWORD Purge(DWORD flags) override {
        driver_->purges_.fetch_add(1);
        // The count is raised before the lock is taken. Read lets go of the mutex while it waits
        // and compares this count after each step.
        if (flags & PURGE_RXABORT)
            driver_->readAborts_.fetch_add(1);
        // The bridge purges before every command: one with nothing to discard and no record to
        // write changes nothing and takes no lock.
        if (!driver_->Recording() && !((flags & PURGE_RXCLEAR) && driver_->InputPending()))
            return 0;
        std::lock_guard lock(driver_->mutex_);
        if (flags & PURGE_RXCLEAR) {
            driver_->dpp_.ClearOutput();
            // Only an announced read is cancelled here. A write in progress keeps its remaining_,
            // so its data can still follow the purge.
            if (driver_->op_ == kOpRead)
                driver_->remaining_ = 0;
        }
        driver_->Log(Transaction::Kind::Purge, open_, flags, nullptr, 0, 0);
        return 0;
    }
    DWORD Close() override {
        // Closing ends a read that is still waiting on this device.
        driver_->readAborts_.fetch_add(1);
        std::lock_guard lock(driver_->mutex_);
        // The file counts as closed even when an error is returned.
        driver_->openFiles_.fetch_sub(1);
        driver_->Log(Transaction::Kind::Close, open_, 0, nullptr, 0, static_cast<int>(driver_->closeError_));
        return driver_->closeError_;
    }

private:
    std::shared_ptr<SimDppDriver> driver_;
    unsigned open_;
};

SimDppDriver::SimDppDriver(SimDpp& dpp, Clock& clock, TransactionLog* log) : dpp_(dpp), clock_(clock), log_(log) {}

// The event handle outlives Unload so that a later Load can signal it again; it is closed only
// here.
SimDppDriver::~SimDppDriver() {
    Unload();
    if (loadedEvent_)
        plat::CloseHandle(loadedEvent_);
}

// The driver must be owned by a shared_ptr, because shared_from_this throws otherwise. Only a
// refused registration makes this fail: without a registry entry or an event it still returns
// true.
bool SimDppDriver::Load() {
    if (loaded_)
        return true;
    if (!DeviceManager::Instance().Register(kDeviceName, shared_from_this()))
        return false;
    // Runs after the registration has succeeded, so a refused Load leaves the registry untouched.
    RemoveStaleEntries();
    // Takes the first free number: with 01 and 02 present the entry becomes 03. The search ends
    // there even if a value cannot be written; activeKey_ then stays empty and Unload deletes no
    // key.
    for (int i = 1; i < 100; ++i) {
        std::u16string key = plat::Format(u"%s\\%02d", kActiveKey, i);
        plat::HKEY probe = nullptr;
        if (plat::RegOpenKeyEx(plat::HKEY_LOCAL_MACHINE, key.c_str(), &probe) == 0) {
            plat::RegCloseKey(probe);
            continue;
        }
        if (plat::RegSetString(plat::HKEY_LOCAL_MACHINE, key.c_str(), u"Name", kDeviceName) &&
            plat::RegSetString(plat::HKEY_LOCAL_MACHINE, key.c_str(), u"Key", u"Drivers\\USB\\ClientDrivers\\DLH"))
            activeKey_ = key;
        break;
    }
    if (!loadedEvent_)
        loadedEvent_ = plat::CreateEvent(true, false, kLoadedEvent);
    if (loadedEvent_)
        plat::SetEvent(loadedEvent_);
    loaded_ = true;
    return true;
}

// Undoes Load in reverse order: the event, then the registry entry, then the registration. A
// second call does nothing.
void SimDppDriver::Unload() {
    if (!loaded_)
        return;
    loaded_ = false;
    if (loadedEvent_)
        plat::ResetEvent(loadedEvent_);
    if (!activeKey_.empty()) {
        plat::HKEY entry = nullptr;
        if (plat::RegOpenKeyEx(plat::HKEY_LOCAL_MACHINE, activeKey_.c_str(), &entry) == 0) {
            plat::RegDeleteValue(entry, u"Name");
            plat::RegDeleteValue(entry, u"Key");
            plat::RegCloseKey(entry);
        }
        plat::RegDeleteKey(plat::HKEY_LOCAL_MACHINE, activeKey_.c_str());
        activeKey_.clear();
    }
    DeviceManager::Instance().Unregister(kDeviceName);
}

void SimDppDriver::SetOpenError(plat::DWORD error) {
    std::lock_guard lock(mutex_);
    openError_ = error;
}
void SimDppDriver::SetTimeoutsRefused(bool on) {
    std::lock_guard lock(mutex_);
    refuseTimeouts_ = on;
}
void SimDppDriver::SetTimeoutsUnreadable(bool on) {
    std::lock_guard lock(mutex_);
    hideTimeouts_ = on;
}
void SimDppDriver::SetCloseError(plat::DWORD error) {
    std::lock_guard lock(mutex_);
    closeError_ = error;
}
// Caps the bytes that one data Write or Read moves; 0 means no cap. Control blocks are not
// affected.
void SimDppDriver::SetTransferLimit(plat::DWORD bytes) {
    std::lock_guard lock(mutex_);
    limit_ = bytes;
}
// Stalls data writes only; control blocks are still accepted at once.
void SimDppDriver::SetWriteStall(bool on) {
    std::lock_guard lock(mutex_);
    stall_ = on;
}
// While this is nonzero, every Read and Write fails with it before looking at the announced
// transfer. That transfer is kept and can go on once the error is set back to 0.
void SimDppDriver::SetTransferError(plat::DWORD error) {
    std::lock_guard lock(mutex_);
    transferError_ = error;
}

DWORD SimDppDriver::Open(std::unique_ptr<DriverFile>& file) {
    std::lock_guard lock(mutex_);
    if (openError_ != 0) {
        // Open number 0 marks a refused attempt in the log.
        Log(Transaction::Kind::Open, 0, 0, nullptr, 0, static_cast<int>(openError_));
        return openError_;
    }
    auto open = static_cast<unsigned>(opens_.fetch_add(1) + 1);
    openFiles_.fetch_add(1);
    // The announced transfer belongs to the driver, not to the file, so a new open also drops one
    // begun through another file.
    op_ = 0;
    remaining_ = 0;
    Log(Transaction::Kind::Open, open, 0, nullptr, 0, 0);
    file = std::make_unique<File>(shared_from_this(), open);
    return 0;
}

void SimDppDriver::Log(Transaction::Kind kind, unsigned open, DWORD code, const plat::BYTE* bytes, std::size_t count,
                       int result) {
    if (Recording())
        log_->Add(kind, kDeviceName, open, code, bytes, count, result, clock_.TickCount());
}

// Example: after a write of 6 bytes is announced, a call with 4 bytes takes 4 and leaves 2. A
// second call with 4 takes and reports 2, and the next write must be a control block again.
DWORD SimDppDriver::Write(unsigned open, const plat::BYTE* data, DWORD count, DWORD& written) {
    written = 0;
    std::unique_lock lock(mutex_);
    if (transferError_ != 0) {
        Log(Transaction::Kind::Write, open, count, nullptr, 0, static_cast<int>(transferError_));
        return transferError_;
    }
    // A write that arrives while a read is still pending is also taken as a control block, and a
    // valid one replaces that read.
    if (op_ != kOpWrite || remaining_ == 0) {
        // A control block announces the next transfer.
        DWORD error = 0;
        if (count != 12) {
            error = plat::ERROR_INVALID_PARAMETER;
        } else {
            // The block holds three words: the operation at byte 0, the address at 4 and the
            // length at 8.
            std::uint32_t op = Word32(data), address = Word32(data + 4), n = Word32(data + 8);
            // A refused block leaves op_ and remaining_ unchanged. Odd lengths are refused for
            // writes only. A length of 0 is accepted, and the next write is then a control block
            // again.
            if (address != kFifoAddress || n > kMaxTransfer || (op != kOpRead && op != kOpWrite) ||
                (op == kOpWrite && n % 2 != 0)) {
                error = plat::ERROR_INVALID_PARAMETER;
            } else {
                op_ = op;
                remaining_ = n;
                written = count;
            }
        }
        Log(Transaction::Kind::Write, open, count, data, count, static_cast<int>(error));
        return error;
    }
    if (stall_) {
        // With a constant of 100, a multiplier of 2 and 50 bytes, the stall lasts 200 ms. The lock
        // is released meanwhile so that other calls can proceed.
        DWORD wait = timeouts_.WriteTotalTimeoutConstant + timeouts_.WriteTotalTimeoutMultiplier * count;
        lock.unlock();
        clock_.Sleep(wait);
        lock.lock();
        // The time-out cancels the announced transfer; the next write starts with a control block.
        op_ = 0;
        remaining_ = 0;
        Log(Transaction::Kind::Write, open, count, nullptr, 0, 0);
        // A time-out is reported as success with 0 bytes written, so callers must check the count.
        return 0;
    }
    DWORD take = std::min<DWORD>(count, remaining_);
    if (limit_ > 0)
        take = std::min(take, limit_);
    remaining_ -= take;
    dpp_.Receive(data, take);
    written = take;
    Log(Transaction::Kind::Write, open, count, data, take, 0);
    return 0;
}

DWORD SimDppDriver::Read(unsigned open, plat::BYTE* data, DWORD count, DWORD& read) {
    read = 0;
    std::unique_lock lock(mutex_);
    if (transferError_ != 0 || op_ != kOpRead || remaining_ == 0) {
        // An injected error takes precedence; otherwise a read that was not announced, or is
        // already used up, is refused.
        DWORD error = transferError_ != 0 ? transferError_ : ERROR_INVALID_FUNCTION;
        Log(Transaction::Kind::Read, open, count, nullptr, 0, static_cast<int>(error));
        return error;
    }
    DWORD want = std::min<DWORD>(count, remaining_);
    if (limit_ > 0)
        want = std::min(want, limit_);
    // Data that is already there is returned at once, even if it is less than was asked for.
    if (dpp_.Available() == 0) {
        // Nothing yet: the read waits for the answer up to the stream's total time-out.
        DWORD wait = timeouts_.ReadTotalTimeoutConstant + timeouts_.ReadTotalTimeoutMultiplier * want;
        if (auto ready = dpp_.MillisecondsUntilReady(); ready && *ready <= wait)
            wait = *ready;
        // Sampled before the lock is released, so a purge or close that comes after that always
        // shows as a change.
        const unsigned aborts = readAborts_.load();
        lock.unlock();
        // Waited out in short steps, so that a purge or a close ends the wait as it would a
        // pending read of the real driver.
        for (DWORD waited = 0; waited < wait && readAborts_.load() == aborts;) {
            const DWORD step = std::min(kReadWaitStepMs, wait - waited);
            clock_.Sleep(step);
            waited += step;
        }
        lock.lock();
        // Other calls may have changed the transfer during the wait, so its state is checked again
        // under the lock. An aborted read takes nothing and returns success with 0 bytes.
        if (op_ != kOpRead || readAborts_.load() != aborts)
            want = 0;
        want = std::min<DWORD>(want, remaining_);
    }
    auto n = static_cast<DWORD>(dpp_.Take(data, want));
    // Only the bytes delivered are deducted. After a time-out without data the announced read
    // stays open and can be tried again.
    remaining_ -= n;
    read = n;
    Log(Transaction::Kind::Read, open, count, data, n, 0);
    return 0;
}

} // namespace dev
