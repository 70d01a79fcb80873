// The simulated I2C bus driver.
#include "devices/SimI2cBus.h"
#include <cstring>

namespace dev {

// Simulates an I2C bus whose devices are sets of 16-bit registers. Open hands out a File that
// passes control codes to IoControl, which checks sizes, handles the settings itself and sends
// packet lists to Transfer. In a transfer, the first byte written to a device selects a register
// and later bytes are held back as register values until they are committed. The setters change
// devices or force failures under mutex_, which Transfer takes as well. Logging and the write hook
// run after that lock is released.
class SimI2cBus::File : public DriverFile {
public:
    File(std::shared_ptr<SimI2cBus> bus, unsigned open) : bus_(std::move(bus)), open_(open) {}
    DWORD IoControl(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD& returned) override {
        return bus_->IoControl(open_, code, in, inSize, out, outSize, returned);
    }
    DWORD Close() override {
        bus_->openFiles_.fetch_sub(1);
        DWORD error;
        {
            std::lock_guard lock(bus_->mutex_);
            error = bus_->closeError_;
        }
        bus_->Log(Transaction::Kind::Close, open_, 0, static_cast<int>(error));
        return error;
    }

private:
    std::shared_ptr<SimI2cBus> bus_;
    unsigned open_;
};

SimI2cBus::SimI2cBus(std::u16string name, Clock& clock, TransactionLog* log)
    : name_(std::move(name)), clock_(clock), log_(log) {}

void SimI2cBus::AddDevice(plat::BYTE address) {
    std::lock_guard lock(mutex_);
    // Indexing creates the device if it is absent; one that already exists keeps its registers and
    // flags.
    devices_[address];
}

// The register pointer in pointers_ is not removed, so a device added again at this address starts
// from the old pointer unless the bus was reset.
void SimI2cBus::RemoveDevice(plat::BYTE address) {
    std::lock_guard lock(mutex_);
    devices_.erase(address);
}

bool SimI2cBus::HasDevice(plat::BYTE address) const {
    std::lock_guard lock(mutex_);
    return devices_.count(address) != 0;
}

// An absent device reads as 0, just like a register that holds 0; HasDevice tells the two apart.
plat::WORD SimI2cBus::Register(plat::BYTE address, plat::BYTE reg) const {
    std::lock_guard lock(mutex_);
    auto it = devices_.find(address);
    return it == devices_.end() ? 0 : it->second.registers[reg];
}

// Writes directly: it creates the device if needed, ignores the read-only set and does not call
// the write hook.
void SimI2cBus::SetRegister(plat::BYTE address, plat::BYTE reg, plat::WORD value) {
    std::lock_guard lock(mutex_);
    devices_[address].registers[reg] = value;
}

// Affects writes that arrive over the bus: Transfer skips a read-only register without reporting
// an error. The device is created if it is absent.
void SimI2cBus::SetReadOnly(plat::BYTE address, plat::BYTE reg, bool readOnly) {
    std::lock_guard lock(mutex_);
    auto& set = devices_[address].readOnly;
    if (readOnly)
        set.insert(reg);
    else
        set.erase(reg);
}

void SimI2cBus::SetWriteHook(std::function<void(plat::BYTE, plat::BYTE, plat::WORD)> hook) {
    std::lock_guard lock(mutex_);
    writeHook_ = std::move(hook);
}

// The device keeps its registers but stops answering. An absent address is added to the bus, so
// turning the flag off later leaves a working device there.
void SimI2cBus::SetNoAck(plat::BYTE address, bool on) {
    std::lock_guard lock(mutex_);
    devices_[address].noAck = on;
}

// Every transfer times out while this is on. IOCTL_I2C_RESET also turns it off.
void SimI2cBus::SetStuck(bool on) {
    std::lock_guard lock(mutex_);
    stuck_ = on;
}

// Counts whole transfers, not packets. Transfers that fail because of an overlap or a stuck bus do
// not use up the count, and a result of 0 uses it up without forcing a failure.
void SimI2cBus::FailNextTransfers(int count, int result) {
    std::lock_guard lock(mutex_);
    failCount_ = count;
    failResult_ = result;
}

void SimI2cBus::SetLatency(plat::DWORD milliseconds) {
    std::lock_guard lock(mutex_);
    latency_ = milliseconds;
}

void SimI2cBus::SetOpenError(plat::DWORD error) {
    std::lock_guard lock(mutex_);
    openError_ = error;
}

void SimI2cBus::SetRefuseFrequency(bool on) {
    std::lock_guard lock(mutex_);
    refuseFrequency_ = on;
}

void SimI2cBus::SetRefuseMasterMode(bool on) {
    std::lock_guard lock(mutex_);
    refuseMaster_ = on;
}

void SimI2cBus::SetRefuseStateQuery(bool on) {
    std::lock_guard lock(mutex_);
    refuseState_ = on;
}

// Changes only the answer to IOCTL_I2C_IS_MASTER. Transfers do not look at it, and setting master
// mode does not clear it.
void SimI2cBus::SetSlaveState(bool on) {
    std::lock_guard lock(mutex_);
    slave_ = on;
}

void SimI2cBus::SetCloseError(plat::DWORD error) {
    std::lock_guard lock(mutex_);
    closeError_ = error;
}

DWORD SimI2cBus::Open(std::unique_ptr<DriverFile>& file) {
    DWORD error;
    {
        std::lock_guard lock(mutex_);
        error = openError_;
    }
    // A refused open is logged with number 0 and does not advance the counter.
    unsigned open = error == 0 ? static_cast<unsigned>(opens_.fetch_add(1) + 1) : 0;
    Log(Transaction::Kind::Open, open, 0, static_cast<int>(error));
    if (error != 0)
        return error;
    openFiles_.fetch_add(1);
    file = std::make_unique<File>(shared_from_this(), open);
    return 0;
}

void SimI2cBus::Log(Transaction::Kind kind, unsigned open, DWORD code, int result) {
    if (log_ && log_->Recording())
        log_->Add(kind, name_, open, code, nullptr, 0, result, clock_.TickCount());
}

// Each case sets error and breaks to the common end, so refused requests are logged too. The break
// also leaves the scope of the case's lock, so Log runs without mutex_.
DWORD SimI2cBus::IoControl(unsigned open, DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize,
                           DWORD& returned) {
    returned = 0;
    DWORD error = 0;
    switch (code) {
    case IOCTL_I2C_SET_FREQUENCY: {
        plat::DWORD hz = 0;
        if (inSize != sizeof hz) {
            error = plat::ERROR_INVALID_PARAMETER;
            break;
        }
        std::memcpy(&hz, in, sizeof hz);
        std::lock_guard lock(mutex_);
        // A configured refusal comes before the range check. Otherwise 400000 is still accepted,
        // while 0 and 400001 are refused and the old frequency stays.
        if (refuseFrequency_)
            error = ERROR_GEN_FAILURE;
        else if (hz == 0 || hz > 400000)
            error = plat::ERROR_INVALID_PARAMETER;
        else
            frequency_ = hz;
        break;
    }
    case IOCTL_I2C_SET_MASTER_MODE: {
        std::lock_guard lock(mutex_);
        if (refuseMaster_)
            error = ERROR_GEN_FAILURE;
        break;
    }
    case IOCTL_I2C_IS_MASTER: {
        if (outSize < sizeof(plat::DWORD)) {
            error = plat::ERROR_INSUFFICIENT_BUFFER;
            break;
        }
        std::lock_guard lock(mutex_);
        if (refuseState_) {
            error = ERROR_GEN_FAILURE;
            break;
        }
        plat::DWORD state = slave_ ? 0 : 1;
        std::memcpy(out, &state, sizeof state);
        returned = sizeof state;
        break;
    }
    case IOCTL_I2C_TRANSFER: {
        if (inSize != sizeof(I2C_TRANSFER_BLOCK)) {
            error = plat::ERROR_INVALID_PARAMETER;
            break;
        }
        // Only the block itself is copied. Its packets, data and result pointers still refer to
        // the caller's memory, which Transfer fills in directly.
        I2C_TRANSFER_BLOCK block;
        std::memcpy(&block, in, sizeof block);
        error = Transfer(open, block);
        break;
    }
    case IOCTL_I2C_RESET: {
        std::lock_guard lock(mutex_);
        // Register contents and the remaining forced failures survive a reset; only the stuck
        // state and the register pointers go.
        stuck_ = false;
        pointers_.clear();
        resets_.fetch_add(1);
        break;
    }
    default:
        error = ERROR_INVALID_FUNCTION;
        break;
    }
    Log(Transaction::Kind::IoControl, open, code, static_cast<int>(error));
    return error;
}

DWORD SimI2cBus::Transfer(unsigned open, const I2C_TRANSFER_BLOCK& block) {
    if (!block.packets || block.count < 1 || block.count > I2C_MAX_PACKETS)
        return plat::ERROR_INVALID_PARAMETER;
    // All packets are checked before any is run, so a malformed one means that no result is
    // written and no packet is logged.
    for (plat::LONG i = 0; i < block.count; ++i) {
        const I2C_PACKET& p = block.packets[i];
        if ((p.direction != I2C_RW_WRITE && p.direction != I2C_RW_READ) || !p.result || (p.length > 0 && !p.data))
            return plat::ERROR_INVALID_PARAMETER;
    }

    // Counts the transfers now running and uncounts this one on every return. fetch_add gives the
    // earlier count: the first caller sees 0, and a second one arriving meanwhile sees 1 and is
    // marked as overlapping. The first is not disturbed.
    struct InFlight {
        std::atomic<int>& count;
        bool overlapped;
        explicit InFlight(std::atomic<int>& c) : count(c), overlapped(c.fetch_add(1) > 0) {}
        ~InFlight() { count.fetch_sub(1); }
    } flight(inFlight_);
    plat::DWORD latency;
    {
        // The latency is copied so that the sleep happens without the lock, and other threads can
        // still reach the bus during it.
        std::lock_guard lock(mutex_);
        latency = latency_;
    }
    if (latency > 0)
        clock_.Sleep(latency);

    struct Written {
        plat::BYTE address, reg;
        plat::WORD value;
    };
    std::vector<Written> written;
    std::function<void(plat::BYTE, plat::BYTE, plat::WORD)> hook;
    std::vector<Transaction> packetLog;
    bool failed = false;
    {
        std::lock_guard lock(mutex_);
        hook = writeHook_;
        // The first match wins: overlap, then stuck bus, then counted failure. A value of 0 means
        // that nothing is forced.
        int forced = 0;
        if (flight.overlapped) {
            overlaps_.fetch_add(1);
            forced = I2C_RESULT_BUS_BUSY;
        } else if (stuck_) {
            forced = I2C_RESULT_BUS_TIMEOUT;
        } else if (failCount_ > 0) {
            --failCount_;
            forced = failResult_;
        }

        std::map<plat::BYTE, bool> pointerSet;  // per device: register pointer written in this transfer
        // Per device: the first register to write, and the data bytes gathered for it so far.
        std::map<plat::BYTE, std::pair<plat::BYTE, std::vector<plat::BYTE>>> pending;
        auto commit = [&](plat::BYTE address) {
            auto it = pending.find(address);
            if (it == pending.end())
                return;
            Device& device = devices_[address];
            plat::BYTE reg = it->second.first;
            const auto& data = it->second.second;
            // Bytes pair up with the low one first: register 0x10 with bytes 34 12 78 sets 0x10 to
            // 0x1234 and 0x11 to 0x0078. A read-only register is skipped but still uses up its two
            // bytes, and the register number wraps from 0xFF to 0x00.
            for (std::size_t i = 0; i < data.size(); i += 2, ++reg) {
                plat::WORD value = data[i];
                if (i + 1 < data.size())
                    value = static_cast<plat::WORD>(value | (data[i + 1] << 8));
                if (device.readOnly.count(reg))
                    continue;
                device.registers[reg] = value;
                written.push_back({address, reg, value});
            }
            pending.erase(it);
        };

        for (plat::LONG i = 0; i < block.count; ++i) {
            I2C_PACKET& p = block.packets[i];
            Transaction t;
            t.kind = Transaction::Kind::I2cPacket;
            t.device = name_;
            t.open = open;
            t.address = p.address;
            t.direction = p.direction;
            t.tick = clock_.TickCount();
            int result = I2C_RESULT_OK;
            auto device = devices_.find(p.address);
            // After a failure no later packet runs. If the second of three packets goes
            // unacknowledged, the results are OK, NO_ACK and NOT_DONE; a forced result is given to
            // every packet.
            if (failed)
                result = forced != 0 ? forced : I2C_RESULT_NOT_DONE;
            else if (forced != 0)
                result = forced;
            else if (device == devices_.end() || device->second.noAck)
                result = I2C_RESULT_NO_ACK;

            if (result == I2C_RESULT_OK && p.direction == I2C_RW_WRITE) {
                t.bytes.assign(p.data, p.data + p.length);
                std::size_t k = 0;
                // Only the first non-empty write to a device in a transfer carries the pointer. A
                // packet with 05 followed by one with 34 12 writes 0x1234 to register 5.
                if (!pointerSet[p.address] && p.length > 0) {
                    pointers_[p.address] = p.data[0];
                    pointerSet[p.address] = true;
                    k = 1;
                    pending[p.address] = {p.data[0], {}};
                }
                for (; k < p.length; ++k)
                    pending[p.address].second.push_back(p.data[k]);
            } else if (result == I2C_RESULT_OK) {
                // Earlier writes of this transfer are applied first so that the read sees them.
                // They stay applied, and reach the hook, even if a later packet fails.
                commit(p.address);
                // The pointer outlasts the transfer and is not advanced by reading, so a transfer
                // with only a read starts at the register selected last.
                plat::BYTE reg = pointers_[p.address];
                for (plat::WORD k = 0; k < p.length; ++k) {
                    // From pointer 0x10, three bytes are the low and high halves of 0x10 and then
                    // the low half of 0x11.
                    plat::WORD value = device->second.registers[static_cast<plat::BYTE>(reg + k / 2)];
                    p.data[k] = static_cast<plat::BYTE>(k % 2 == 0 ? value & 0xFF : value >> 8);
                }
                t.bytes.assign(p.data, p.data + p.length);
            }
            if (result != I2C_RESULT_OK)
                failed = true;
            *p.result = result;
            t.result = result;
            packetLog.push_back(std::move(t));
        }
        // Writes still held back are dropped if any packet failed. commit erases its entry, so the
        // loop starts again from begin() instead of advancing an iterator that is no longer valid.
        if (!failed)
            for (auto it = pending.begin(); it != pending.end(); it = pending.begin())
                commit(it->first);
    }
    if (log_)
        for (auto& t : packetLog)
            log_->Add(std::move(t));
    // Called without mutex_, so a hook can use the register methods of this bus. The transfer
    // still counts as in flight, and another one started from the hook would be treated as
    // overlapping.
    if (hook)
        for (const auto& w : written)
            hook(w.address, w.reg, w.value);
    return failed ? ERROR_IO_DEVICE : 0;
}

} // namespace dev
