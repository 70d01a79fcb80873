// The DPP's USB stream driver "DLH1:" over a simulated DPP. Every transfer is announced by a
// 12-byte control block (operation 5 read or 6 write, FIFO address 0xFF90207C, byte count);
// reads wait for the DPP's answer up to the stream's time-outs and then return what is there; a
// purge that aborts reads, or closing the file, ends such a wait at once.
// Loading it lists it under HKEY_LOCAL_MACHINE "Drivers\Active" and sets the named event
// "Driver_Loaded_Event"; unloading undoes both.
#pragma once
#include "devices/Clock.h"
#include "devices/DeviceManager.h"
#include "devices/SimDpp.h"
#include "devices/TransactionLog.h"
#include "platform/Kernel.h"
#include <atomic>
#include <mutex>

namespace dev {

class SimDppDriver : public Driver, public std::enable_shared_from_this<SimDppDriver> {
public:
    static constexpr const char16_t* kDeviceName = u"DLH1:";
    static constexpr const char16_t* kLoadedEvent = u"Driver_Loaded_Event";
    static constexpr std::uint32_t kOpRead = 5;
    static constexpr std::uint32_t kOpWrite = 6;
    static constexpr std::uint32_t kFifoAddress = 0xFF90207Cu;
    static constexpr std::uint32_t kMaxTransfer = 65536;

    SimDppDriver(SimDpp& dpp, Clock& clock, TransactionLog* log = nullptr);
    ~SimDppDriver() override;

    // Registers "DLH1:" with the device manager, lists it under "Drivers\Active" and sets the
    // loaded event. False when another driver holds the name.
    bool Load();
    void Unload();
    bool Loaded() const { return loaded_; }

    // Faults.
    void SetOpenError(plat::DWORD error);
    void SetTimeoutsRefused(bool on);      // SetCommTimeouts fails
    void SetTimeoutsUnreadable(bool on);   // GetCommTimeouts fails
    void SetCloseError(plat::DWORD error);
    void SetTransferLimit(plat::DWORD bytes);  // each read or write moves at most this many (0: no limit)
    void SetWriteStall(bool on);           // data writes move nothing, after the write time-out
    void SetTransferError(plat::DWORD error);  // reads and writes fail with this code

    int Opens() const { return opens_.load(); }
    int OpenFiles() const { return openFiles_.load(); }
    int Purges() const { return purges_.load(); }

    DWORD Open(std::unique_ptr<DriverFile>& file) override;

private:
    class File;
    friend class File;

    DWORD Write(unsigned open, const plat::BYTE* data, DWORD count, DWORD& written);
    DWORD Read(unsigned open, plat::BYTE* data, DWORD count, DWORD& read);
    void Log(Transaction::Kind kind, unsigned open, DWORD code, const plat::BYTE* bytes, std::size_t count, int result);
    bool Recording() const { return log_ && log_->Recording(); }
    // An answer of the DPP or an announced read that a purge of the input would discard.
    bool InputPending() const { return dpp_.HasOutput() || (op_.load() == kOpRead && remaining_.load() > 0); }

    SimDpp& dpp_;
    Clock& clock_;
    TransactionLog* log_;

    mutable std::mutex mutex_;
    COMMTIMEOUTS timeouts_{};
    // The transfer the last control block announced and what is left of it: changed under the
    // lock, read without it by a purge that looks whether it has anything to discard.
    std::atomic<std::uint32_t> op_{0};
    std::atomic<std::uint32_t> remaining_{0};
    plat::DWORD openError_ = 0;
    plat::DWORD closeError_ = 0;
    plat::DWORD transferError_ = 0;
    plat::DWORD limit_ = 0;
    bool refuseTimeouts_ = false;
    bool hideTimeouts_ = false;
    bool stall_ = false;

    bool loaded_ = false;
    std::u16string activeKey_;
    plat::HANDLE loadedEvent_ = nullptr;

    // A read waiting for the DPP looks this often whether it was aborted.
    static constexpr DWORD kReadWaitStepMs = 10;
    // Purges that abort reads and closes of a file; a waiting read ends when it changes.
    std::atomic<unsigned> readAborts_{0};

    std::atomic<int> opens_{0};
    std::atomic<int> openFiles_{0};
    std::atomic<int> purges_{0};
};

} // namespace dev
