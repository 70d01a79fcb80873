// The bridge's port to one of the handheld's I2C buses ("I2C2:", "I2C3:") through the bus
// driver: 16-bit and 8-bit register access and a plain multi-byte read as I2C transfers, with
// retries, error lines, a bus reset when both packets of an attempt report -13, and counters.
#pragma once
#include "devices/DeviceManager.h"
#include "ports/XRFPort.h"
#include <atomic>
#include <string>

class I2CBusPort : public CXRFPort {
public:
    static constexpr plat::DWORD kFrequency = 90000;
    static constexpr int kPsmModule = 0x12;
    static constexpr plat::DWORD kPsmDelayMs = 1500;

    explicit I2CBusPort(const PortServices& services = {});
    ~I2CBusPort() override;

    // 0 when opened, else the system error code.
    plat::DWORD OpenDevice(plat::DWORD frequency, std::u16string_view name);
    // Opens "I2C2:"; the result becomes the last error.
    bool Open() override;
    // Opens the named bus; the last error is not touched.
    plat::DWORD Open(std::u16string_view name);
    bool Close() override;
    void Reset();

    bool Read(std::uint8_t*, int) override { return false; }
    bool Write(const std::uint8_t*, int) override { return false; }
    bool FlushInput() override { return true; }

    int ModuleWriteWord(int module, int reg, std::uint16_t value, int tries) override;
    int ModuleReadWord(int module, int reg, std::uint16_t& word, int tries) override;
    int ModuleWriteByte(int module, int reg, std::uint8_t value) override;
    int ModuleReadByte(int module, int reg, std::uint8_t& value) override;
    int ModuleReadBytes(int module, std::uint8_t* buffer, int count) override;

    void ReportI2CError(const char16_t* text, int first, int second, int module, int reg);

    struct Counters {
        int writeFirstAttempts = 0;
        int readFirstAttempts = 0;
        int writeFailures = 0;
        int readFailures = 0;
        int readRetries = 0;
        int writeRetries = 0;
        int resets = 0;
    };
    Counters GetCounters() const;
    plat::DWORD LastError() const { return lastError_.load(); }
    std::pair<int, int> LastReadResults() const { return {lastRead_[0].load(), lastRead_[1].load()}; }
    std::pair<int, int> LastWriteResults() const { return {lastWrite_[0].load(), lastWrite_[1].load()}; }
    const std::u16string& DeviceName() const { return name_; }

private:
    // One transfer of up to two packets to the module; true when the driver completed it.
    bool Transfer(int module, const std::uint8_t* first, int firstLength, std::uint8_t firstDirection,
                  std::uint8_t* second, int secondLength, std::uint8_t secondDirection, int results[2]);
    void NotePsmAccess(int module, const char16_t* operation);
    void ZeroCounters();
    int Attempts(int tries) const { return tries < 1 ? 1 : tries; }

    std::atomic<plat::DWORD> lastError_{0};
    dev::HDEVICE handle_ = nullptr;
    std::atomic<int> lastRead_[2] = {0, 0};
    std::atomic<int> lastWrite_[2] = {0, 0};
    plat::DWORD frequency_ = kFrequency;
    std::u16string name_;
    std::uint16_t retryPauseMs_ = 10;
    std::uint16_t byteAttempts_ = 0;
    std::atomic<int> writeFirst_{0}, readFirst_{0}, writeFailures_{0}, readFailures_{0}, readRetries_{0},
        writeRetries_{0};
    std::atomic<int> resets_{0};
    std::atomic<plat::DWORD> lastPsmAccess_;
};
