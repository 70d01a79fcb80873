// The bridge's port to the DPP over the handheld's USB link: the stream driver "DLH1:", found
// among the loaded drivers, with a 12-byte control block ahead of every raw transfer, the framed
// command exchange with the link's own retry, drain and reconnect rules, and the DPP supply
// switched through the power supply module on "I2C2:".
#pragma once
#include "devices/DeviceManager.h"
#include "ports/XRFPort.h"
#include <cstdarg>
#include <string>
#include <vector>

class CXRFUSBPort : public CXRFPort {
public:
    static constexpr const char16_t* kInstrumentId = u"{E0D30871-F0DB-4c3b-8141-43C9229580CA}";
    static constexpr std::uint32_t kOpRead = 5;
    static constexpr std::uint32_t kOpWrite = 6;
    static constexpr std::uint32_t kFifoAddress = 0xFF90207Cu;
    static constexpr int kFrameBufferSize = 8200;
    static constexpr int kMaxExpected = kFrameBufferSize - 5;
    // The byte that completes an odd-length write.
    static constexpr std::uint8_t kPadByte = 0x00;
    // A raw read gives up this long after it began, whatever its count: the driver's own wait
    // grows by 50 ms a byte, so a silent DPP would hold a read of 10000 bytes for minutes.
    static constexpr plat::DWORD kReadTimeLimitMs = 3000;

    explicit CXRFUSBPort(const PortServices& services = {});
    ~CXRFUSBPort() override;

    bool Open() override;
    bool Close() override;
    bool Read(std::uint8_t* buffer, int count) override;
    bool Write(const std::uint8_t* buffer, int count) override;
    bool FlushInput() override;
    // Aborts the driver's pending read; the read in progress ends with nothing more.
    void InterruptRead() override;

    int ModuleWriteWord(int module, int reg, std::uint16_t value, int tries) override;
    int ModuleReadByte(int module, int reg, std::uint8_t& value) override;
    int ModuleWriteByte(int module, int reg, std::uint8_t value) override;
    int ModuleReadBytes(int module, std::uint8_t* buffer, int count) override;

    bool SendCommand(const std::uint8_t* payload, int length, std::uint8_t* response, int& responseLength,
                     int tries) override;
    void SetDebugLog(bool on) override { debugLog_ = on; }
    bool SetDppPower(bool on) override;
    bool WriteDppFrame(const std::uint8_t* payload, int length) override;
    bool ReadDppResponse(const std::uint8_t* sentPayload, std::uint8_t* response, int& responseLength) override;

    bool WritePipe(dev::HDEVICE handle, const std::uint8_t* buffer, int count, plat::DWORD& written);
    bool ReadPipe(dev::HDEVICE handle, std::uint8_t* buffer, int count, plat::DWORD& read);
    void DebugLog(const std::u16string& text);
    bool FindActiveDriver(std::u16string_view prefix);
    plat::HRESULT ReportFormattedError(const char16_t* sourceId, int code, int severity, const char16_t* format, ...);

    bool DppPowerState() const { return dppPower_.load(); }
    dev::COMMTIMEOUTS Timeouts() const { return timeouts_; }

    // The control block ahead of a transfer: operation, FIFO address, byte count (little-endian).
    static std::vector<std::uint8_t> ControlBlock(std::uint32_t operation, std::uint32_t count);

private:
    // Reads up to count bytes after one control block; stops early when a pipe read brings
    // nothing (the device's time-out has passed). True only when all count bytes came.
    bool ReadStream(std::uint8_t* buffer, int count, int& received);
    void Fail(const std::u16string& text, bool setErrorFlag = true);
    // The most a pipe read may ask for so that the driver's wait ends within the time left;
    // 0 when not even one byte fits.
    int PipeReadLimit(plat::DWORD leftMs, int missing) const;

    std::atomic<bool> debugLog_{false};
    std::atomic<bool> dppPower_{true};
    dev::COMMTIMEOUTS timeouts_{500, 50, 500, 50, 500};
    std::atomic<dev::HDEVICE> readHandle_{nullptr};
    std::atomic<dev::HDEVICE> writeHandle_{nullptr};
    std::vector<std::uint8_t> frame_;
    // Counts interruptions, so a read sees one that came while it ran.
    std::atomic<unsigned> interruptions_{0};
};
