// The USB DPP port: driver lookup and opening, control-block framed transfers, the link's
// command exchange, word writes and the DPP supply switch.
#include "ports/XRFUSBPort.h"
#include "ports/DppFrame.h"
#include "ports/I2CBusPort.h"
#include "ports/PortTimingScope.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "platform/Time.h"
#include <algorithm>
#include <cstring>
#include <new>

namespace {
constexpr const char16_t* kTrace = u"USBPort";
constexpr const char16_t* kActiveDrivers = u"Drivers\\Active";
constexpr std::size_t kMaxKeyName = 260;

// The value goes out low byte first whatever the host's byte order, so 0x12345678 becomes 78 56 34
// 12.
void PutWord32(std::uint8_t* out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}
} // namespace

// The frame buffer is allocated once and shared by all responses. ReadDppResponse assembles each
// answer in it, so two responses must not be read at the same time; within SendCommand,
// commandLock_ sees to that.
CXRFUSBPort::CXRFUSBPort(const PortServices& services) : CXRFPort(services), frame_(kFrameBufferSize) {}

// Close returns at once on a port already closed, and its catch-all keeps exceptions from leaving
// the destructor.
CXRFUSBPort::~CXRFUSBPort() { Close(); }

// Three little-endian words precede the data of a transfer: operation, FIFO address and byte
// count. A count of 6 ends the block with 06 00 00 00.
std::vector<std::uint8_t> CXRFUSBPort::ControlBlock(std::uint32_t operation, std::uint32_t count) {
    std::vector<std::uint8_t> block(12);
    PutWord32(block.data(), operation);
    PutWord32(block.data() + 4, kFifoAddress);
    PutWord32(block.data() + 8, count);
    return block;
}

// The flag decides whether the port stays usable. Once error_ is set, Write and ReadStream refuse
// to work until Open clears it again. Time-outs and interruptions therefore pass false, which lets
// the next attempt use the same open link.
void CXRFUSBPort::Fail(const std::u16string& text, bool setErrorFlag) {
    if (setErrorFlag)
        error_ = true;
    SetLastErrorText(text);
    DebugLog(text);
}

void CXRFUSBPort::DebugLog(const std::u16string& text) {
    if (!debugLog_)
        return;
    PortDiagnostics& d = Diagnostics();
    d.ReportError(kInstrumentId, 15, 0, text);
    plat::SYSTEMTIME now;
    plat::GetLocalTime(&now);
    d.ReportError(kInstrumentId, 15, 0,
                  plat::Format(u"%02u:%02u:%02u:%03u\n", now.wHour, now.wMinute, now.wSecond, now.wMilliseconds));
}

// Arguments go through the ellipsis unchecked, so callers cast DWORD counts and error codes to int
// to match %d in the format.
plat::HRESULT CXRFUSBPort::ReportFormattedError(const char16_t* sourceId, int code, int severity,
                                                const char16_t* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::u16string text = plat::FormatV(format, args);
    va_end(args);
    return Diagnostics().ReportError(sourceId, code, severity, text);
}

// Walks the subkeys of the active driver list and compares each one's Name value with the prefix
// over at most four characters. With prefix "DLH1", a name "dlh1:" is compared over 4 characters
// and matches, the colon being left out.
bool CXRFUSBPort::FindActiveDriver(std::u16string_view prefix) {
    plat::HKEY active = nullptr;
    if (plat::RegOpenKeyEx(plat::HKEY_LOCAL_MACHINE, kActiveDrivers, &active) != 0)
        return false;
    bool found = false;
    std::u16string key;
    // The test of found comes first, so a match ends the walk without another registry call.
    // Otherwise the walk ends when the enumeration reports anything but success. Skipped entries
    // still advance the index, because continue runs the loop's increment.
    for (plat::DWORD i = 0; !found && plat::RegEnumKeyEx(active, i, key) == 0; ++i) {
        if (key.size() > kMaxKeyName)
            continue;
        std::u16string name;
        if (!plat::RegGetString(plat::HKEY_LOCAL_MACHINE, plat::Format(u"%s\\%s", kActiveDrivers, key.c_str()).c_str(),
                                u"Name", name))
            continue;
        // An entry without a name is no driver of ours; device names ignore letter case.
        std::size_t n = std::min<std::size_t>({4, name.size(), prefix.size()});
        found = n > 0 && plat::EqualsNoCase(std::u16string_view(name).substr(0, n), prefix.substr(0, n));
    }
    // Each way out of the loop passes here, so the list key is closed whether or not a driver was
    // found.
    plat::RegCloseKey(active);
    return found;
}

// Opening an open port succeeds without touching the device. ModuleWriteWord already holds
// moduleLock_ when SendCommand reopens the port from within it, so the lock must let its own
// thread enter again.
bool CXRFUSBPort::Open() {
    plat::CriticalSectionLock lock(moduleLock_);
    if (open_)
        return true;
    // Asking the registry first gives a missing device its own message instead of a bare error
    // number from CreateFile.
    if (!FindActiveDriver(u"DLH1")) {
        open_ = false;
        Fail(u"No USB device connected");
        return false;
    }
    dev::HDEVICE device = dev::CreateFile(u"DLH1:");
    if (!device) {
        Fail(plat::Format(u"USBPort DLH open error = %u", plat::GetLastError()));
        return false;
    }
    // PipeReadLimit works out from the same timeouts_ how long a read can last. The device has to
    // run with exactly these values, or the time limit in ReadStream would not hold.
    if (!dev::SetCommTimeouts(device, timeouts_)) {
        // The port counts as closed, so its handle goes too.
        dev::CloseHandle(device);
        Fail(u"USBPort Set time out error");
        return false;
    }
    // The read-back serves the diagnostics alone: if it fails, that is reported and the port still
    // opens.
    dev::COMMTIMEOUTS back;
    if (dev::GetCommTimeouts(device, back)) {
        const std::pair<const char16_t*, plat::DWORD> values[] = {
            {u"ReadIntervalTimeout", back.ReadIntervalTimeout},
            {u"ReadTotalTimeoutMultiplier", back.ReadTotalTimeoutMultiplier},
            {u"ReadTotalTimeoutConstant", back.ReadTotalTimeoutConstant},
            {u"WriteTotalTimeoutMultiplier", back.WriteTotalTimeoutMultiplier},
            {u"WriteTotalTimeoutConstant", back.WriteTotalTimeoutConstant}};
        for (const auto& [name, value] : values)
            ReportFormattedError(kInstrumentId, 10000, 4,
                                 (u"CXRFUSBPort USB " + std::u16string(name) + u" set to %i").c_str(),
                                 static_cast<int>(value));
    } else {
        Diagnostics().ReportError(kInstrumentId, kResultModuleFailed, 1,
                                  u"Failed to read back USB timeouts after setting them.");
    }
    // One device handle serves both directions. Close compares the two members for this reason and
    // closes an equal pair once.
    readHandle_ = device;
    writeHandle_ = device;
    // Clearing the flag here is what lets SendCommand recover from a failed write by closing and
    // reopening the port.
    error_ = false;
    open_ = true;
    return true;
}

bool CXRFUSBPort::Close() {
    try {
        if (!open_)
            return true;
        // open_ drops before the handles are closed, so a ReadStream whose pipe read ends because
        // of the close finds the port closed and does not report a data error.
        open_ = false;
        Diagnostics().DebugOutput(u"CXRFUSBPort::Close\n");
        // Swapping in null takes each handle out of the port before it is closed, so later
        // transfers find no handle and refuse.
        dev::HDEVICE readHandle = readHandle_.exchange(nullptr);
        dev::HDEVICE writeHandle = writeHandle_.exchange(nullptr);
        bool ok = dev::CloseHandle(readHandle);
        // The error code is fetched before the second CloseHandle can replace it. If both closes
        // fail, the code of the first one is reported.
        plat::DWORD error = ok ? 0 : plat::GetLastError();
        if (writeHandle != readHandle && !dev::CloseHandle(writeHandle) && ok) {
            ok = false;
            error = plat::GetLastError();
        }
        if (ok)
            return true;
        error_ = true;
        std::u16string text = plat::Format(u"USBPort Close error %u", error);
        SetLastErrorText(text);
        Diagnostics().ReportError(kInstrumentId, kResultDppReadFailed, 1, text);
        return false;
    } catch (...) {
        return true;
    }
}

// True means that WriteFile succeeded, not that all bytes went out. A short write is reported but
// still returns true, so the caller has to compare written with count.
bool CXRFUSBPort::WritePipe(dev::HDEVICE handle, const std::uint8_t* buffer, int count, plat::DWORD& written) {
    PortTimingScope scope(Diagnostics(), PortClock(), kTrace, 2, u"CXRFUSBPort::WritePipe");
    written = 0;
    Trace(kTrace, 2, u"Calling WriteFile");
    bool ok = dev::WriteFile(handle, buffer, static_cast<plat::DWORD>(count), &written);
    // The code is saved at once and put back at the end, because the tracing and reporting in
    // between may change the thread's last error.
    plat::DWORD error = ok ? 0 : plat::GetLastError();
    Trace(kTrace, 2, u"Returned from WriteFile");
    if (ok && written < static_cast<plat::DWORD>(count))
        ReportFormattedError(kInstrumentId, 10000, 4, u"Failed to complete USB write: %d tried, %d sent", count,
                             static_cast<int>(written));
    if (!ok)
        ReportFormattedError(kInstrumentId, kResultModuleFailed, 0, u"USBPort WritePipe WriteFile failed. Error = %d",
                             static_cast<int>(error));
    plat::SetLastError(error);
    return ok;
}

// As with WritePipe, a short read counts as success, and the caller must look at read. ReadStream
// relies on this to collect an answer that arrives in pieces.
bool CXRFUSBPort::ReadPipe(dev::HDEVICE handle, std::uint8_t* buffer, int count, plat::DWORD& read) {
    PortTimingScope scope(Diagnostics(), PortClock(), kTrace, 2, u"CXRFUSBPort::ReadPipe");
    read = 0;
    Trace(kTrace, 2, u"Calling ReadFile");
    bool ok = dev::ReadFile(handle, buffer, static_cast<plat::DWORD>(count), &read);
    plat::DWORD error = ok ? 0 : plat::GetLastError();
    Trace(kTrace, 2, u"Returned from ReadFile");
    if (ok && read < static_cast<plat::DWORD>(count))
        ReportFormattedError(kInstrumentId, 10000, 4, u"Failed to complete USB read: %d tried, %d sent", count,
                             static_cast<int>(read));
    if (!ok)
        ReportFormattedError(kInstrumentId, kResultModuleFailed, 0, u"USBPort ReadPipe ReadFile failed. Error = %d",
                             static_cast<int>(error));
    plat::SetLastError(error);
    return ok;
}

// Sends a control block announcing the length, then the data. Zero bytes are allowed, even with a
// null buffer: the control block then goes out alone with count 0.
bool CXRFUSBPort::Write(const std::uint8_t* buffer, int count) {
    PortTimingScope scope(Diagnostics(), PortClock(), kTrace, 2, u"CXRFUSBPort::Write");
    dev::HDEVICE handle = writeHandle_;
    if (error_ || !open_ || !handle || count < 0 || (count > 0 && !buffer))
        return false;
    // The link moves 16-bit words: an odd count is completed with a pad byte of our own.
    const int even = (count + 1) & ~1;
    // Rounding up turns 5 into 6 and leaves 6 as it is. The copy is made for odd counts alone,
    // since the caller's buffer has no room for the pad byte. The control block announces the
    // rounded count, pad byte included.
    std::vector<std::uint8_t> padded;
    const std::uint8_t* data = buffer;
    if (even != count) {
        padded.assign(buffer, buffer + count);
        padded.push_back(kPadByte);
        data = padded.data();
    }
    Trace(kTrace, 2, u"Write first call to WritePipe");
    const auto block = ControlBlock(kOpWrite, static_cast<std::uint32_t>(even));
    plat::DWORD written = 0;
    // The control block has to go out in one piece. A short write is not continued here but
    // treated as a failure.
    if (!WritePipe(handle, block.data(), 12, written) || written != 12) {
        Fail(u"USBPort Error writing usbcb for memory set");
        return false;
    }
    int sent = 0;
    // A pipe write may take part of the data. If 4 of 6 bytes went out, the next round offers the
    // remaining 2.
    while (sent < even) {
        Trace(kTrace, 2, u"Write second call to WritePipe");
        if (!WritePipe(handle, data + sent, even - sent, written)) {
            Fail(u"USBPort Error writing data");
            return false;
        }
        if (written == 0) {
            // The device took nothing within its write time-out.
            Fail(u"USBPort Write timed out", false);
            return false;
        }
        sent += static_cast<int>(written);
    }
    return true;
}

// A false result may leave part of the data in the buffer; callers who need to know how much use
// ReadStream.
bool CXRFUSBPort::Read(std::uint8_t* buffer, int count) {
    int received = 0;
    return ReadStream(buffer, count, received);
}

// Requests count bytes with a control block, then gathers them over as many pipe reads as it takes
// within kReadTimeLimitMs. received is valid on failure too: ReadDppResponse uses it to recognise
// a complete frame that is shorter than the requested count.
bool CXRFUSBPort::ReadStream(std::uint8_t* buffer, int count, int& received) {
    PortTimingScope scope(Diagnostics(), PortClock(), kTrace, 2, u"CXRFUSBPort::Read");
    received = 0;
    dev::HDEVICE handle = readHandle_;
    if (error_ || !open_ || !handle || count <= 0 || !buffer)
        return false;
    std::vector<std::uint8_t> block;
    try {
        block = ControlBlock(kOpRead, static_cast<std::uint32_t>(count));
    } catch (const std::bad_alloc&) {
        error_ = true;
        Diagnostics().ReportError(kInstrumentId, kResultDppReadFailed, 1, u"USBPort Read create command buffer failed");
        return false;
    }
    Trace(kTrace, 2, u"Read call to WritePipe");
    plat::DWORD moved = 0;
    if (!WritePipe(handle, block.data(), 12, moved) || moved != 12) {
        Fail(u"USBPort Error writing usbcb for read");
        return false;
    }
    // InterruptRead raises this counter, so a different value later means that it ran during this
    // read. With a counter there is no flag that somebody would have to reset.
    const unsigned interruptions = interruptions_.load();
    const plat::DWORD started = PortClock().TickCount();
    while (received < count) {
        // The unsigned difference survives a wrap of the tick counter: started at 0xFFFFFFF0 and
        // now at 0x10 gives 0x20, which is 32 ms.
        const plat::DWORD elapsed = PortClock().TickCount() - started;
        // Each request is cut to what the device's own time-outs can finish in the time left. Zero
        // means that not even one byte fits any more.
        const int ask = elapsed < kReadTimeLimitMs ? PipeReadLimit(kReadTimeLimitMs - elapsed, count - received) : 0;
        if (ask == 0) {
            Fail(u"USBPort Read timed out", false);
            return false;
        }
        Trace(kTrace, 2, u"Read call to ReadPipe");
        bool ok = ReadPipe(handle, buffer + received, ask, moved);
        // This test must come before the one of ok: a close during the read can make it fail, and
        // that should not set the error flag.
        if (!open_) {
            DebugLog(u"USBPort Closed, Can not read");
            return false;
        }
        if (!ok) {
            Fail(u"USBPort Error reading data");
            return false;
        }
        // The bytes of the interrupted pipe read are not added to received, which keeps the count
        // from before it.
        if (interruptions_.load() != interruptions) {
            Fail(u"USBPort Read interrupted", false);
            return false;
        }
        if (moved == 0) {
            // Nothing came within the read time-out: the device has no more to say.
            Fail(u"USBPort Read timed out", false);
            return false;
        }
        // The clamp keeps received from passing count, so the offset into the caller's buffer
        // stays within it.
        received += static_cast<int>(std::min<plat::DWORD>(moved, static_cast<plat::DWORD>(count - received)));
    }
    return true;
}

// A read of n bytes may last the fixed time-out plus n times the time per byte; this solves for
// the largest n that fits. With 1000 ms left, 100 fixed and 2 per byte, (1000 - 100) / 2 allows
// 450 bytes, or fewer if fewer are missing.
int CXRFUSBPort::PipeReadLimit(plat::DWORD leftMs, int missing) const {
    const plat::DWORD perByte = timeouts_.ReadTotalTimeoutMultiplier;
    const plat::DWORD fixed = timeouts_.ReadTotalTimeoutConstant;
    // Without a time per byte the length makes no difference to the duration, so it is all or
    // nothing. This also avoids a division by zero.
    if (perByte == 0)
        return fixed <= leftMs ? missing : 0;
    // With 100 fixed and 2 per byte, 101 ms left gives 0 and 102 ms gives 1 byte. The test also
    // keeps the unsigned subtraction below from wrapping.
    if (leftMs < fixed + perByte)
        return 0;
    return static_cast<int>(std::min<plat::DWORD>((leftMs - fixed) / perByte, static_cast<plat::DWORD>(missing)));
}

// The counter goes up before the purge, so a read that the purge ends already finds it changed. No
// lock is taken here, because SendCommand holds commandLock_ for as long as its read waits.
void CXRFUSBPort::InterruptRead() {
    interruptions_.fetch_add(1);
    dev::HDEVICE handle = readHandle_;
    if (open_ && handle)
        dev::PurgeComm(handle, dev::PURGE_RXABORT);
}

// Returns true even when the port is closed or in error and nothing was purged, so the result says
// nothing about the input.
bool CXRFUSBPort::FlushInput() {
    dev::HDEVICE handle = readHandle_;
    if (open_ && !error_ && handle)
        dev::PurgeComm(handle, dev::PURGE_RXCLEAR);
    return true;
}

// The frame goes out in a single Write, because each Write adds its own control block and pads odd
// lengths. A start byte sent on its own would put a pad byte into the middle of the frame.
bool CXRFUSBPort::WriteDppFrame(const std::uint8_t* payload, int length) {
    if (!payload || length < 1)
        return false;
    const auto frame = DppFrame::Build(payload, length);
    return Write(frame.data(), static_cast<int>(frame.size()));
}

// responseLength goes in as the number of data bytes expected and comes back as the number stored.
// It stays unchanged if the read fails before the data is copied. A false result can still leave
// data in response, which the caller must not use.
bool CXRFUSBPort::ReadDppResponse(const std::uint8_t* sentPayload, std::uint8_t* response, int& responseLength) {
    const int expected = responseLength;
    if (!sentPayload || expected < 0 || expected > kMaxExpected || (expected > 0 && !response))
        return false;
    std::uint8_t* frame = frame_.data();
    int got = 0;
    // An incomplete read is not a failure yet. With 5 data bytes expected, 10 are requested; a
    // frame declaring 1 data byte stops after 6, yet it is whole and passes.
    const bool complete = ReadStream(frame, expected + DppFrame::kOverhead, got);
    if (got < DppFrame::kOverhead) {
        RecordErrorDetail(plat::Format(u"Command header error(%i),newbuf[0]:%i", 1, got > 0 ? frame[0] : 0));
        return false;
    }
    // A wrong start byte leaves the input unpurged here; SendCommand flushes before each of its
    // rounds.
    if (frame[0] != DppFrame::kStart) {
        if (DetailOn()) {
            plat::SYSTEMTIME now;
            plat::GetLocalTime(&now);
            // The byte is logged as a signed number, so 0xC1 appears as -63.
            Diagnostics().AppendSerialLog(plat::Format(
                u"%02u/%02u/%04u %02u:%02u:%02u,,,,,Command header error(%i),%i\n", now.wMonth, now.wDay, now.wYear,
                now.wHour, now.wMinute, now.wSecond, 1, static_cast<int>(static_cast<std::int8_t>(frame[0]))));
        }
        return false;
    }
    // The checksum is the byte after the declared data: read the rest of a frame longer than
    // expected (as far as the frame buffer holds it), refuse one that stopped short.
    const int declared = frame[2] | frame[3] << 8;
    const int total = declared + DppFrame::kOverhead;
    // This has to be settled before the next read, which writes up to total bytes into the frame
    // buffer.
    if (total > kFrameBufferSize) {
        FlushInput();
        return false;
    }
    // With 2 bytes expected and 5 declared, the first read brings 7 of 10 bytes and this one the
    // other 3. It is skipped if the first read already came up short, as the device then had
    // nothing more to send.
    if (got < total) {
        int more = 0;
        if (!complete || !ReadStream(frame + got, total - got, more)) {
            FlushInput();
            return false;
        }
        got += more;
    }
    const int kept = std::min(declared, expected);
    if (kept > 0)
        std::memcpy(response, frame + DppFrame::kHeaderSize, static_cast<std::size_t>(kept));
    responseLength = kept;
    const std::uint8_t echo = frame[1];
    // The answer must repeat the command byte that was sent, and a command in the refused range
    // fails even when it matches.
    if (echo != sentPayload[0] || DppFrame::IsRefusedCommand(echo)) {
        RecordErrorDetail(plat::Format(u"Read error(%i),newbuf[1]:%i", 2, echo));
        FlushInput();
        return false;
    }
    // The sum covers the command, the two length bytes and all declared data, also the part that
    // did not fit the caller's expectation. For 1B 11 00 00 0A it is 1B xor 11, which is 0A.
    if (DppFrame::Checksum(frame + 1, 3 + declared) != frame[DppFrame::kHeaderSize + declared]) {
        RecordErrorDetail(plat::Format(u"Checksum Error(%i),\n", 6));
        FlushInput();
        return false;
    }
    return true;
}

// Tries the exchange up to tries times. If the last round could not write, the port is reopened
// for one more attempt; if it wrote but got no valid answer, late input is drained and the
// exchange fails.
bool CXRFUSBPort::SendCommand(const std::uint8_t* payload, int length, std::uint8_t* response, int& responseLength,
                              int tries) {
    PortTimingScope scope(Diagnostics(), PortClock(), kTrace, 4, u"CXRFUSBPort::SendCommand");
    plat::CriticalSectionLock lock(commandLock_);
    counting_ = tries != 0;
    // A tries value of 0 still makes one round, but with counting_ cleared.
    const int rounds = tries == 0 ? 1 : tries;
    const int expected = responseLength;
    FlushInput();

    bool wrote = true;
    int made = 0;
    for (int i = 0; i < rounds; ++i) {
        ++made;
        // Purging before each round keeps a late answer to the previous round from being taken for
        // the answer to this one.
        FlushInput();
        wrote = WriteDppFrame(payload, length);
        bool read = false;
        if (wrote) {
            // ReadDppResponse overwrites the length, so each read must start again from the
            // caller's expectation.
            responseLength = expected;
            read = ReadDppResponse(payload, response, responseLength);
        }
        if (wrote && read) {
            if (made > 1 && DetailOn())
                Diagnostics().TraceWrite(
                    u"XRFUSBPort", 1,
                    plat::Format(u"CXRFUSBPort::SendCommand First try failed. Max_Retries:%i,nTries:%i,Command "
                                 u"number:%i,Module:%i,Address:%i\n",
                                 tries, made, length > 0 ? payload[0] : 0, length > 3 ? payload[3] : 0,
                                 length > 4 ? payload[4] : 0));
            return FinishExchange(true);
        }
        PortClock().Sleep(5);
    }

    // wrote holds the outcome of the last round. The two reads below do not send the command again
    // and their results are ignored: they take a late answer off the link, and the exchange fails
    // in any case.
    if (wrote) {
        DebugLog(u"USBPort SendCommand Receive failed. Retry.");
        FlushInput();
        for (int i = 0; i < 2; ++i) {
            if (!open_) {
                DebugLog(u"USBPort Closed, Can not SendCommand");
                return false;
            }
            responseLength = expected;
            ReadDppResponse(payload, response, responseLength);
        }
        return FinishExchange(false);
    }
    DebugLog(u"USBPort SendCommand Send & Receive failed");
    if (!open_) {
        DebugLog(u"USBPort Closed, Can not SendCommand");
        return false;
    }
    // A failed write may have set error_, which blocks all further transfers; reopening clears it.
    // The result of Open needs no test here, because Write refuses on a port that did not open.
    Close();
    PortClock().Sleep(50);
    Open();
    FlushInput();
    bool ok = WriteDppFrame(payload, length);
    if (ok) {
        responseLength = expected;
        ok = ReadDppResponse(payload, response, responseLength);
    }
    return FinishExchange(ok);
}

// The expected length is 0, so a valid answer frame is the whole acknowledgement; any data in it
// is checked but not copied. moduleLock_ is held throughout and SendCommand takes commandLock_
// inside it.
int CXRFUSBPort::ModuleWriteWord(int module, int reg, std::uint16_t value, int tries) {
    plat::CriticalSectionLock lock(moduleLock_);
    const auto payload = WriteWordPayload(module, reg, value);
    Trace(kTrace, 4, u"Sending command: ModuleWriteWord");
    std::uint8_t response[8] = {};
    int length = 0;
    return SendCommand(payload.data(), static_cast<int>(payload.size()), response, length, tries) ? kResultOk
                                                                                          : kResultModuleFailed;
}

// The byte calls move nothing over this link. They return 1, and the reading ones zero their
// output so that no stale value is left in it.
int CXRFUSBPort::ModuleReadByte(int, int, std::uint8_t& value) {
    value = 0;
    return 1;
}

int CXRFUSBPort::ModuleWriteByte(int, int, std::uint8_t) { return 1; }

int CXRFUSBPort::ModuleReadBytes(int, std::uint8_t* buffer, int count) {
    if (buffer && count > 0)
        std::memset(buffer, 0, static_cast<std::size_t>(count));
    return 1;
}

// The supply is switched over I2C, not over the USB link, so this works with the USB port closed.
// dppPower_ records the requested state before the outcome is known.
bool CXRFUSBPort::SetDppPower(bool on) {
    I2CBusPort supply(Services());
    int result;
    {
        // The lock covers the I2C exchange and ends with this block, so other module calls are not
        // held up during the 2.5 second wait below.
        plat::CriticalSectionLock lock(moduleLock_);
        dppPower_ = on;
        if (supply.Open(u"I2C2:") != 0) {
            DebugLog(u"Open I2C2 Failed\n");
            return false;
        }
        result = supply.ModuleWriteWord(I2CBusPort::kPsmModule, 0x2F, on ? 8 : 16, 10);
        if (result != kResultOk) {
            Diagnostics().DebugOutput(u"CXRFUSBPort: DPP power control failed!\n\r");
            DebugLog(u"Send Reset DPP failed Failed. I2C2 error\n");
        }
        supply.Close();
    }
    if (on) {
        Diagnostics().DebugOutput(u"CXRFUSBPort: DPP power turned on!!!\n\r");
        PortClock().Sleep(2500);
    } else {
        Diagnostics().DebugOutput(u"CXRFUSBPort: DPP power turned off!\n\r");
    }
    return result == kResultOk;
}
