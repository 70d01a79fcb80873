// The base of the bridge's hardware ports (the USB link to the DPP and the I2C buses): open and
// close, raw transfers, module register access and the DPP command exchange with its tries,
// drains and reconnection. Module operations return 0, -998 (not done) or, for the verified
// write, 6 (the read-back never matched); the others return true for success.
#pragma once
#include "bridge/RemCommands.h"
#include "platform/Kernel.h"
#include "ports/PortServices.h"
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

class CXRFPort {
public:
    static constexpr int kWordNeverMatched = 6;
    // The base reader keeps at most this many data bytes of a frame.
    static constexpr int kBaseReaderData = 300;

    explicit CXRFPort(const PortServices& services = {});
    virtual ~CXRFPort();
    CXRFPort(const CXRFPort&) = delete;
    CXRFPort& operator=(const CXRFPort&) = delete;

    // Every port answers the runtime class of the base.
    const char16_t* GetRuntimeClassName() const { return u"CXRFPort"; }

    virtual bool Open() = 0;
    virtual bool Close() = 0;
    virtual bool Read(std::uint8_t* buffer, int count) = 0;
    virtual bool Write(const std::uint8_t* buffer, int count) = 0;
    virtual bool FlushInput() = 0;
    // Ends a raw read in progress at once (its connection or the program is ending); a port
    // without long reads has nothing to end.
    virtual void InterruptRead() {}

    virtual int ModuleReadWord(int module, int reg, std::uint16_t& word, int tries);
    virtual int ModuleWriteWord(int module, int reg, std::uint16_t value, int tries);
    virtual int WriteWordVerified(int module, int reg, std::uint16_t value);
    virtual int WriteWordTwice(int module, int reg, std::uint16_t value, int pauseMs);
    virtual int ModuleReadByte(int module, int reg, std::uint8_t& value) = 0;
    virtual int ModuleWriteByte(int module, int reg, std::uint8_t value) = 0;
    virtual int ModuleReadBytes(int module, std::uint8_t* buffer, int count) = 0;

    // payload: command, 16-bit length, data. responseLength: on entry the data bytes expected
    // (the buffer holds that many), on return the bytes received.
    virtual bool SendCommand(const std::uint8_t* payload, int length, std::uint8_t* response, int& responseLength,
                             int tries);
    virtual bool DoCommand(const std::uint8_t* payload, int length, std::uint8_t* response, int& responseLength,
                           int tries);
    virtual void SetDebugLog(bool) {}
    virtual bool SetDppPower(bool) { return true; }
    virtual bool WriteDppFrame(const std::uint8_t* payload, int length);
    // The request that writes one 16-bit module register (low byte first).
    static std::array<std::uint8_t, 8> WriteWordPayload(int module, int reg, std::uint16_t value);
    virtual bool ReadDppResponse(const std::uint8_t* sentPayload, std::uint8_t* response, int& responseLength);

    bool IsOpen() const { return open_.load(); }
    bool HasError() const { return error_.load(); }
    std::u16string LastErrorText() const;
    int ConsecutiveFailures() const { return failures_.load(); }
    bool IsConnected() const { return connected_.load(); }

    // The error-detail switch (off unless set): first-try and lost-link lines on "XRFPort" and
    // the readers' failure texts, which ErrorDetail() returns.
    void SetErrorDetail(bool on) { errorDetail_.store(on); }
    std::u16string ErrorDetail() const;

protected:
    PortDiagnostics& Diagnostics() const;
    dev::Clock& PortClock() const;
    const PortServices& Services() const { return services_; }
    void SetLastErrorText(std::u16string text);
    void RecordErrorDetail(std::u16string text);
    bool DetailOn() const { return errorDetail_.load() && counting_.load(); }
    // Ends an exchange: resets the failure count on success, counts (and beeps every 1000th
    // failure in a row) when counting.
    bool FinishExchange(bool ok);
    void Trace(std::u16string_view category, int level, std::u16string_view text);

    std::atomic<bool> open_{false};
    std::atomic<bool> error_{false};
    plat::CriticalSection moduleLock_;
    plat::CriticalSection commandLock_;
    std::atomic<bool> errorDetail_{false};
    std::atomic<bool> counting_{false};
    std::atomic<int> failures_{0};
    std::atomic<bool> connected_{false};

private:
    PortServices services_;
    mutable std::mutex textMutex_;
    std::u16string lastErrorText_;
    std::u16string errorDetailText_;
};
