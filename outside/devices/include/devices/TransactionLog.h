// What the simulated drivers were asked to do, in order, for tests to read back: opens,
// closes, stream transfers, I/O-control requests and every I2C packet with its result.
#pragma once
#include "platform/Types.h"
#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace dev {

struct Transaction {
    enum class Kind { Open, Close, Write, Read, IoControl, Purge, SetTimeouts, I2cPacket };
    Kind kind = Kind::Open;
    std::u16string device;      // "DLH1:", "I2C2:" ...
    unsigned open = 0;          // which opening of the device (1, 2, ...) did it
    plat::DWORD code = 0;       // I/O-control code; for Read and Write the count asked for
    plat::BYTE address = 0;     // I2C packets
    plat::BYTE direction = 0;   // I2C packets: 1 write, 2 read
    std::vector<plat::BYTE> bytes;  // bytes moved
    int result = 0;             // packet result, or the system error code of the call
    plat::DWORD tick = 0;       // clock at the call
};

// Keeps the most recent entries only, so that a long-running simulated handheld stays small.
class TransactionLog {
public:
    static constexpr std::size_t kDefaultCapacity = 4096;

    explicit TransactionLog(std::size_t capacity = kDefaultCapacity) : capacity_(capacity > 0 ? capacity : 1) {}
    // Drops the oldest entry once the log is full.
    void Add(Transaction entry);
    // The same entry written into the slot it takes, reusing that slot's storage: a driver's
    // per-request record then copies its fields once and allocates nothing once the log is full.
    void Add(Transaction::Kind kind, std::u16string_view device, unsigned open, plat::DWORD code,
             const plat::BYTE* bytes, std::size_t count, int result, plat::DWORD tick);
    std::size_t Capacity() const { return capacity_; }
    // A log that is not recording keeps what it has and takes nothing new; drivers then skip
    // their records altogether (a program whose log nobody reads pays nothing for it).
    void SetRecording(bool on) { recording_.store(on, std::memory_order_relaxed); }
    bool Recording() const { return recording_.load(std::memory_order_relaxed); }
    std::vector<Transaction> Entries() const;
    std::vector<Transaction> Select(const std::function<bool(const Transaction&)>& keep) const;
    std::vector<Transaction> OfKind(Transaction::Kind kind, std::u16string_view device = {}) const;
    void Clear();

private:
    const std::size_t capacity_;
    std::atomic<bool> recording_{true};
    // The slot the next entry takes, under the lock; once full, the oldest entry's.
    Transaction& NextSlot();
    template <typename F> void ForEach(F&& f) const;

    mutable std::mutex mutex_;
    // A ring: entries_[first_] is the oldest once the log has filled.
    std::vector<Transaction> entries_;
    std::size_t first_ = 0;
};

} // namespace dev
