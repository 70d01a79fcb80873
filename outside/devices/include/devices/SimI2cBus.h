// A simulated I2C bus driver: devices with 16-bit register files, the driver's requests, and
// switches for missing acknowledges, a stuck bus (-13 on every packet until a reset), latency
// and failing set-up requests. Two transfers at the same time are refused and counted.
#pragma once
#include "devices/Clock.h"
#include "devices/DeviceManager.h"
#include "devices/I2cDriver.h"
#include "devices/TransactionLog.h"
#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <set>

namespace dev {

class SimI2cBus : public Driver, public std::enable_shared_from_this<SimI2cBus> {
public:
    SimI2cBus(std::u16string name, Clock& clock, TransactionLog* log = nullptr);

    const std::u16string& Name() const { return name_; }

    // Devices on the bus. A register holds 16 bits; a one-byte write stores that byte.
    void AddDevice(plat::BYTE address);
    void RemoveDevice(plat::BYTE address);
    bool HasDevice(plat::BYTE address) const;
    plat::WORD Register(plat::BYTE address, plat::BYTE reg) const;
    void SetRegister(plat::BYTE address, plat::BYTE reg, plat::WORD value);
    // Writes to this register are acknowledged but do not change it.
    void SetReadOnly(plat::BYTE address, plat::BYTE reg, bool readOnly = true);
    // Called after every register write (address, register, new value), outside the bus lock.
    void SetWriteHook(std::function<void(plat::BYTE, plat::BYTE, plat::WORD)> hook);

    // Faults.
    void SetNoAck(plat::BYTE address, bool on);           // the device stops acknowledging
    void SetStuck(bool on);                                // every packet gives -13 until a reset
    void FailNextTransfers(int count, int result);         // the next transfers fail with result
    void SetLatency(plat::DWORD milliseconds);             // time each transfer takes on the clock
    void SetOpenError(plat::DWORD error);                  // opening fails with this code
    void SetRefuseFrequency(bool on);
    void SetRefuseMasterMode(bool on);
    void SetRefuseStateQuery(bool on);
    void SetSlaveState(bool on);                           // the state query answers 0
    void SetCloseError(plat::DWORD error);

    // What happened.
    int Opens() const { return opens_.load(); }
    int Resets() const { return resets_.load(); }
    int OpenFiles() const { return openFiles_.load(); }
    int OverlappingTransfers() const { return overlaps_.load(); }
    plat::DWORD Frequency() const { return frequency_.load(); }

    DWORD Open(std::unique_ptr<DriverFile>& file) override;

private:
    class File;
    friend class File;
    struct Device {
        std::array<plat::WORD, 256> registers{};
        std::set<plat::BYTE> readOnly;
        bool noAck = false;
    };
    struct PendingWrite {
        plat::BYTE address;
        plat::BYTE reg;
        std::vector<plat::BYTE> data;
    };

    DWORD IoControl(unsigned open, DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize,
                    DWORD& returned);
    DWORD Transfer(unsigned open, const I2C_TRANSFER_BLOCK& block);
    void Log(Transaction::Kind kind, unsigned open, DWORD code, int result);

    const std::u16string name_;
    Clock& clock_;
    TransactionLog* log_;

    mutable std::mutex mutex_;
    std::map<plat::BYTE, Device> devices_;
    std::map<plat::BYTE, plat::BYTE> pointers_;  // register pointer per device
    std::function<void(plat::BYTE, plat::BYTE, plat::WORD)> writeHook_;
    bool stuck_ = false;
    int failCount_ = 0;
    int failResult_ = 0;
    plat::DWORD latency_ = 0;
    plat::DWORD openError_ = 0;
    plat::DWORD closeError_ = 0;
    bool refuseFrequency_ = false;
    bool refuseMaster_ = false;
    bool refuseState_ = false;
    bool slave_ = false;

    std::atomic<int> opens_{0};
    std::atomic<int> openFiles_{0};
    std::atomic<int> resets_{0};
    std::atomic<int> inFlight_{0};
    std::atomic<int> overlaps_{0};
    std::atomic<plat::DWORD> frequency_{0};
};

} // namespace dev
