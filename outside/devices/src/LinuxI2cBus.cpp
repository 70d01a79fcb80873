// The i2c-dev backend of the I2C bus driver.
#include "devices/LinuxI2cBus.h"
#include "devices/I2cDriver.h"
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

namespace dev {

namespace {
// Maps the handheld's I2C bus names to Linux i2c-dev nodes and serves the driver control codes on
// them. InstallHandheldBuses registers a LinuxI2cBus for each node that exists, Open turns one
// into a File, and File passes transfer blocks to the kernel.
struct BusNode {
    const char16_t* name;
    const char* variable;
    const char* fallback;
};
constexpr BusNode kBuses[] = {{u"I2C2:", "QUELVA_I2C2_DEVICE", "/dev/i2c-1"},
                              {u"I2C3:", "QUELVA_I2C3_DEVICE", "/dev/i2c-2"}};

// An empty variable counts as unset, so the fallback path is used for both.
std::string NodePath(const BusNode& bus) {
    const char* value = std::getenv(bus.variable);
    return value && *value ? value : bus.fallback;
}

int PacketResult(int error) {
    return error == ETIMEDOUT || error == EAGAIN ? I2C_RESULT_BUS_TIMEOUT : I2C_RESULT_NO_ACK;
}

class File : public DriverFile {
public:
    explicit File(int fd) : fd_(fd) {}
    // Acts only if Close has not run, as Close leaves fd_ at -1.
    ~File() override {
        if (fd_ >= 0)
            ::close(fd_);
    }
    DWORD IoControl(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD& returned) override {
        returned = 0;
        switch (code) {
        case IOCTL_I2C_SET_FREQUENCY:
            // The size is checked but the frequency is not applied to the bus.
            return inSize == sizeof(plat::DWORD) ? 0 : plat::ERROR_INVALID_PARAMETER;
        case IOCTL_I2C_SET_MASTER_MODE:
        case IOCTL_I2C_RESET:
            return 0;
        case IOCTL_I2C_IS_MASTER: {
            if (outSize < sizeof(plat::DWORD))
                return plat::ERROR_INSUFFICIENT_BUFFER;
            plat::DWORD master = 1;
            std::memcpy(out, &master, sizeof master);
            returned = sizeof master;
            return 0;
        }
        case IOCTL_I2C_TRANSFER: {
            if (inSize != sizeof(I2C_TRANSFER_BLOCK))
                return plat::ERROR_INVALID_PARAMETER;
            I2C_TRANSFER_BLOCK block;
            // Copied because the input is an untyped buffer that may not be aligned for the block.
            std::memcpy(&block, in, sizeof block);
            return Transfer(block);
        }
        default:
            return ERROR_INVALID_FUNCTION;
        }
    }
    DWORD Close() override {
        int fd = fd_;
        // Reset before closing, so that the destructor cannot close the same descriptor again.
        fd_ = -1;
        return ::close(fd) == 0 ? 0 : plat::Win32ErrorFromErrno(errno);
    }

private:
    // Sends the packets in one I2C_RDWR call, which joins them without a stop in between, as a
    // register write followed by a read needs. Every packet is checked before the bus is touched.
    DWORD Transfer(const I2C_TRANSFER_BLOCK& block) {
        if (!block.packets || block.count < 1 || block.count > I2C_MAX_PACKETS)
            return plat::ERROR_INVALID_PARAMETER;
        std::vector<i2c_msg> messages(static_cast<std::size_t>(block.count));
        for (plat::LONG i = 0; i < block.count; ++i) {
            const I2C_PACKET& p = block.packets[i];
            if ((p.direction != I2C_RW_WRITE && p.direction != I2C_RW_READ) || !p.result || (p.length > 0 && !p.data))
                return plat::ERROR_INVALID_PARAMETER;
            messages[static_cast<std::size_t>(i)] = i2c_msg{
                p.address, static_cast<__u16>(p.direction == I2C_RW_READ ? I2C_M_RD : 0), p.length, p.data};
        }
        i2c_rdwr_ioctl_data data{messages.data(), static_cast<__u32>(messages.size())};
        // errno is saved at once, before later calls can overwrite it.
        int error = ::ioctl(fd_, I2C_RDWR, &data) < 0 ? errno : 0;
        // The kernel gives one outcome for the whole batch, so each packet receives the same
        // result, even if only one of them failed.
        for (plat::LONG i = 0; i < block.count; ++i)
            *block.packets[i].result = error == 0 ? I2C_RESULT_OK : PacketResult(error);
        return error == 0 ? 0 : plat::Win32ErrorFromErrno(error);
    }

    int fd_;
};
} // namespace

DWORD LinuxI2cBus::Open(std::unique_ptr<DriverFile>& file) {
    int fd = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return plat::Win32ErrorFromErrno(errno);
    file = std::make_unique<File>(fd);
    return 0;
}

int LinuxI2cBus::InstallHandheldBuses() {
    int installed = 0;
    for (const auto& bus : kBuses) {
        std::string path = NodePath(bus);
        // F_OK tests existence only; missing permissions show up later, in Open.
        if (::access(path.c_str(), F_OK) == 0 &&
            DeviceManager::Instance().Register(bus.name, std::make_shared<LinuxI2cBus>(path)))
            ++installed;
    }
    return installed;
}

// Goes through both names, whether or not each was registered.
void LinuxI2cBus::UninstallHandheldBuses() {
    for (const auto& bus : kBuses)
        DeviceManager::Instance().Unregister(bus.name);
}

bool LinuxI2cBus::HandheldBusesPresent() {
    for (const auto& bus : kBuses)
        if (::access(NodePath(bus).c_str(), F_OK) == 0)
            return true;
    return false;
}

} // namespace dev
