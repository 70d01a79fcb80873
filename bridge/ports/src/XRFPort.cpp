// The port base: the DPP command exchange, the module defaults as DPP commands and the frame
// writer and reader that ports without their own use.
#include "ports/XRFPort.h"
#include "ports/DppFrame.h"
#include "platform/Text.h"
#include <algorithm>
#include <cstring>

namespace {
// A payload byte for the detail lines; short payloads (the probe has four) print 0.
int PayloadByte(const std::uint8_t* payload, int length, int index) {
    return payload && index < length ? payload[index] : 0;
}
} // namespace

CXRFPort::CXRFPort(const PortServices& services) : services_(services) {}

CXRFPort::~CXRFPort() = default;

PortDiagnostics& CXRFPort::Diagnostics() const {
    // Resolved on each call, so a default installed after the port was built still takes effect.
    return services_.diagnostics ? *services_.diagnostics : DefaultPortDiagnostics();
}

dev::Clock& CXRFPort::PortClock() const { return services_.clock ? *services_.clock : dev::SystemClock(); }

std::u16string CXRFPort::LastErrorText() const {
    std::lock_guard lock(textMutex_);
    return lastErrorText_;
}

void CXRFPort::SetLastErrorText(std::u16string text) {
    std::lock_guard lock(textMutex_);
    lastErrorText_ = std::move(text);
}

std::u16string CXRFPort::ErrorDetail() const {
    std::lock_guard lock(textMutex_);
    return errorDetailText_;
}

void CXRFPort::RecordErrorDetail(std::u16string text) {
    // DetailOn also needs counting_, so an exchange sent with tries 0 leaves the recorded detail
    // unchanged.
    if (!DetailOn())
        return;
    if (text.size() > 255)
        text.resize(255);
    std::lock_guard lock(textMutex_);
    errorDetailText_ = std::move(text);
}

void CXRFPort::Trace(std::u16string_view category, int level, std::u16string_view text) {
    PortDiagnostics& d = Diagnostics();
    if (d.IsTraceEnabled(category, level))
        d.LogTraceLine(category, level, text, -1);
}

bool CXRFPort::FinishExchange(bool ok) {
    // A success marks the link connected even when the exchange was not counting, so a probe with
    // tries 0 can restore the state. A failed probe changes neither the count nor the state.
    if (ok) {
        failures_.store(0);
        connected_.store(true);
        return true;
    }
    if (counting_.load()) {
        // fetch_add returns the old value, hence the + 1: the beep comes at failure 1000, 2000 and
        // so on, and a success in between starts again from zero.
        int count = failures_.fetch_add(1) + 1;
        connected_.store(false);
        if (count % 1000 == 0)
            Diagnostics().Beep();
    }
    return false;
}

bool CXRFPort::DoCommand(const std::uint8_t* payload, int length, std::uint8_t* response, int& responseLength,
                         int tries) {
    return SendCommand(payload, length, response, responseLength, tries);
}

// Writes the request and reads the answer until both succeed in the same round. When the rounds
// are used up, the last round decides: if its write worked, late answers are drained and the
// command fails; if neither direction worked, the port is reopened for one more exchange. A failed
// write with a good read gets neither treatment and fails.
bool CXRFPort::SendCommand(const std::uint8_t* payload, int length, std::uint8_t* response, int& responseLength,
                           int tries) {
    plat::CriticalSectionLock lock(commandLock_);
    // Set under the lock and before any read, because the readers' detail texts and FinishExchange
    // depend on it. Tries 0 means one uncounted round.
    counting_.store(tries != 0);
    const int rounds = tries == 0 ? 1 : tries;
    // Every read attempt expects what the caller asked for, not what the last attempt left.
    const int expected = responseLength;
    if (!FlushInput())
        return false;

    bool wrote = true;
    bool read = false;
    int made = 0;
    for (int i = 0; i < rounds; ++i) {
        ++made;
        wrote = WriteDppFrame(payload, length);
        responseLength = expected;
        // Read even after a failed write, since the choice of recovery below needs the outcome of
        // both directions.
        read = ReadDppResponse(payload, response, responseLength);
        if (wrote && read) {
            if (made > 1 && DetailOn())
                Diagnostics().TraceWrite(
                    u"XRFPort", 1,
                    plat::Format(u"CXRFPort::SendCommand First try failed. Max_Retries:%i,nTries:%i,Command "
                                 u"number:%i,Module:%i,Address:%i\n",
                                 tries, made, PayloadByte(payload, length, 0), PayloadByte(payload, length, 3),
                                 PayloadByte(payload, length, 4)));
            return FinishExchange(true);
        }
    }

    bool ok = false;
    if (wrote) {
        // The DPP took the request but its answer went wrong: drop whatever it still sends.
        FlushInput();
        // The results are ignored and ok stays false, so even a valid late answer does not make
        // the command succeed. These reads use the caller's buffer, so response and responseLength
        // mean nothing after a failure.
        for (int i = 0; i < 10; ++i) {
            responseLength = expected;
            ReadDppResponse(payload, response, responseLength);
        }
    } else if (!read) {
        // Neither direction works: reconnect and send once more.
        Close();
        PortClock().Sleep(50);
        Open();
        FlushInput();
        bool again = WriteDppFrame(payload, length);
        responseLength = expected;
        // The read stands first so that it runs even when the repeated write failed; && would skip
        // it the other way round.
        ok = ReadDppResponse(payload, response, responseLength) && again;
    }
    // connected_ still holds the state before this exchange, as FinishExchange updates it
    // afterwards. The line therefore marks the loss of a working link and is not repeated while
    // the link stays down.
    if (!ok && connected_.load() && DetailOn())
        Diagnostics().TraceWrite(
            u"XRFPort", 1,
            plat::Format(u"CXRFPort::SendCommand Com was lost. Max_Retries:%i,Command number:%i,Module:%i,Address:%i\n",
                         tries, PayloadByte(payload, length, 0), PayloadByte(payload, length, 3),
                         PayloadByte(payload, length, 4)));
    return FinishExchange(ok);
}

// The second and third bytes are the data length, 5, low byte first, and count what follows them.
// Module 0x51, register 0x10 and value 0x1234 end the payload with 0x50, 0x10, 0x02, 0x34, 0x12;
// the mask clears the module's lowest bit.
std::array<std::uint8_t, 8> CXRFPort::WriteWordPayload(int module, int reg, std::uint16_t value) {
    return {DppFrame::kModuleWriteWord,
            0x05,
            0x00,
            static_cast<std::uint8_t>(module & 0xFE),
            static_cast<std::uint8_t>(reg & 0xFF),
            0x02,
            static_cast<std::uint8_t>(value & 0xFF),
            static_cast<std::uint8_t>(value >> 8)};
}

int CXRFPort::ModuleWriteWord(int module, int reg, std::uint16_t value, int tries) {
    // Lock order: moduleLock_ first, then commandLock_ inside SendCommand. Taking them the other
    // way round elsewhere could deadlock.
    plat::CriticalSectionLock lock(moduleLock_);
    const auto payload = WriteWordPayload(module, reg, value);
    Trace(u"USBPort", 4, u"Sending command: Module Write Word");
    std::uint8_t response[8] = {};
    // No data is expected back; the base reader still reads any that come, for the checksum, but
    // copies none.
    int length = 0;
    return DoCommand(payload.data(), static_cast<int>(payload.size()), response, length, tries) ? kResultOk
                                                                                          : kResultModuleFailed;
}

int CXRFPort::ModuleReadWord(int module, int reg, std::uint16_t& word, int tries) {
    plat::CriticalSectionLock lock(moduleLock_);
    const std::uint8_t payload[6] = {DppFrame::kModuleReadWord,
                                     0x03,
                                     0x00,
                                     static_cast<std::uint8_t>(module & 0xFE),
                                     static_cast<std::uint8_t>(reg & 0xFF),
                                     0x02};
    Trace(u"USBPort", 4, u"Sending command: Module Read Word");
    std::uint8_t response[8] = {};
    // Five data bytes are asked for, and the word is in the last two, low byte first. On return
    // the variable holds the number received.
    int length = 5;
    // An answer without the two word bytes carries no word.
    if (!DoCommand(payload, 6, response, length, tries) || length < 5)
        return kResultModuleFailed;
    word = static_cast<std::uint16_t>(response[3] | response[4] << 8);
    return kResultOk;
}

// Up to three rounds of write, 20 ms pause and read-back. A failed transfer ends the call at once
// with its own code; kWordNeverMatched means that every transfer worked but the value differed
// each time.
int CXRFPort::WriteWordVerified(int module, int reg, std::uint16_t value) {
    // Held over all rounds so that no other module access of this port falls between write and
    // read-back. The calls below lock it again on the same thread, so the lock must be re-entrant.
    plat::CriticalSectionLock lock(moduleLock_);
    for (int round = 0; round < 3; ++round) {
        int result = ModuleWriteWord(module, reg, value, 10);
        if (result != kResultOk)
            return result;
        PortClock().Sleep(20);
        std::uint16_t readBack = 0;
        result = ModuleReadWord(module, reg, readBack, 10);
        if (result != kResultOk)
            return result;
        if (readBack == value)
            return kResultOk;
    }
    return kWordNeverMatched;
}

// Holds no lock across the two writes, so another thread's access can fall between them.
int CXRFPort::WriteWordTwice(int module, int reg, std::uint16_t value, int pauseMs) {
    for (int i = 0; i < 2; ++i) {
        int result = ModuleWriteWord(module, reg, value, 10);
        if (result != kResultOk)
            return result;
        // The pause follows the second write too; a negative one counts as 0.
        PortClock().Sleep(static_cast<plat::DWORD>(std::max(pauseMs, 0)));
    }
    return kResultOk;
}

bool CXRFPort::WriteDppFrame(const std::uint8_t* payload, int length) {
    if (!payload || length < 1)
        return false;
    const std::uint8_t start = DppFrame::kStart;
    const std::uint8_t checksum = DppFrame::Checksum(payload, length);
    // Sent in three raw writes; the first that fails ends the frame, and the later parts are not
    // sent.
    return Write(&start, 1) && Write(payload, length) && Write(&checksum, 1);
}

// Reads start byte, three header bytes (command echo and 16-bit length), data and checksum in
// turn. Failures after the arguments are accepted flush the input, so that the rest of a bad frame
// is not taken for the start of the next one.
bool CXRFPort::ReadDppResponse(const std::uint8_t* sentPayload, std::uint8_t* response, int& responseLength) {
    const int expected = responseLength;
    if (!sentPayload || expected < 0 || (expected > 0 && !response))
        return false;
    std::uint8_t start = 0;
    if (!Read(&start, 1)) {
        FlushInput();
        PortClock().Sleep(2);
        return false;
    }
    if (start != DppFrame::kStart) {
        RecordErrorDetail(plat::Format(u"Command header error(%i),buf[0]:%i", 1, start));
        FlushInput();
        return false;
    }
    std::uint8_t header[3] = {};
    if (!Read(header, 3)) {
        RecordErrorDetail(plat::Format(u"Read error(%i),buf[1]:%i", 2, header[0]));
        FlushInput();
        return false;
    }
    // The whole 16-bit length counts; a frame longer than the reader's buffer is refused, so
    // neither the buffer overflows nor a data byte is taken for the checksum.
    const int declared = header[1] | header[2] << 8;
    // Length bytes 0x2C, 0x01 make 300 and still fit; 0x2D, 0x01 make 301 and are refused.
    if (declared > kBaseReaderData) {
        RecordErrorDetail(plat::Format(u"Read error(%i)\n", 5));
        FlushInput();
        return false;
    }
    std::uint8_t data[kBaseReaderData];
    if (declared > 0) {
        if (!Read(data, declared)) {
            RecordErrorDetail(plat::Format(u"Read error(%i)\n", 5));
            FlushInput();
            return false;
        }
        // With 8 bytes declared and 5 expected, 5 are copied and reported, while all 8 are read
        // and enter the checksum. The copy precedes the echo and checksum tests, so response may
        // have changed even when the result is false.
        const int kept = std::min(declared, expected);
        if (kept > 0)
            std::memcpy(response, data, static_cast<std::size_t>(kept));
    }
    responseLength = std::min(declared, expected);
    const std::uint8_t echo = header[0];
    // The answer must repeat the command that was sent. On a mismatch the checksum byte is still
    // unread, and the flush removes it.
    if (echo != sentPayload[0] || DppFrame::IsRefusedCommand(echo)) {
        RecordErrorDetail(plat::Format(u"Unexpected message: cmd sent:%2.2x received:%2.2x len:%2.2x", sentPayload[0],
                                       echo, declared));
        FlushInput();
        return false;
    }
    std::uint8_t checksum = 0;
    if (!Read(&checksum, 1)) {
        RecordErrorDetail(plat::Format(u"Read error(%i)", 3));
        FlushInput();
        return false;
    }
    // Checksum brings in the start byte as its seed; the loop carries the same XOR on over the
    // data.
    std::uint8_t sum = DppFrame::Checksum(header, 3);
    for (int i = 0; i < declared; ++i)
        sum ^= data[i];
    if (sum != checksum) {
        RecordErrorDetail(plat::Format(u"Checksum Error(%i),\n", 6));
        FlushInput();
        return false;
    }
    return true;
}
