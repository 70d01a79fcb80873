// The remote port server base: the connection's thread, command reception and sending.
#include "bridge/RemXXX_CE_Port.h"
#include "bridge/BulkTransfer.h"
#include "bridge/ByteOrder.h"
#include "bridge/EventLog.h"
#include "bridge/RemResponsePacket.h"
#include "platform/Text.h"
#include "platform/Time.h"
#include <cstdarg>
#include <cstring>
#include <netinet/tcp.h>
#include <string>

namespace {

int Tick() { return static_cast<int>(plat::GetTickCount()); }

// The process-wide reference time of the camera's chunked transfers; 0 until the first one.
std::atomic<plat::DWORD> g_transferReference{0};
std::atomic<bool> g_transferReferenceSet{false};

constexpr plat::DWORD kBadTransferMs = 2000;
constexpr std::size_t kEventLogTextLimit = 260;

} // namespace

DebugZones& CRemXXX_CE_Port::Zones() {
    static DebugZones zones(u"RemXXX_CE: ", ZONE_ERROR | ZONE_WARNING | ZONE_INFO | ZONE_INIT);
    return zones;
}

CRemXXX_CE_Port::CRemXXX_CE_Port(int portIndex, plat::SOCKET socket) : portIndex_(portIndex), socket_(socket) {}

CRemXXX_CE_Port::~CRemXXX_CE_Port() {
    Join();
    if (socket_ != plat::INVALID_SOCKET) {
        plat::CloseSocket(socket_);
    }
}

bool CRemXXX_CE_Port::Start(int priority) {
    thread_ = plat::CreateThread(&CRemXXX_CE_Port::ThreadEntry, this);
    if (thread_ == nullptr) {
        finished_.store(true, std::memory_order_release);
        return false;
    }
    plat::SetThreadPriority(thread_, priority);
    return true;
}

void CRemXXX_CE_Port::Join() {
    if (thread_ == nullptr) {
        return;
    }
    ShutdownSending();
    while (!IsFinished()) {
        plat::Sleep(100);
    }
    plat::WaitForSingleObject(thread_, plat::INFINITE);
    plat::CloseHandle(thread_);
    thread_ = nullptr;
}

void CRemXXX_CE_Port::Stop() {
    if (socket_ != plat::INVALID_SOCKET) {
        plat::Shutdown(socket_, SHUT_RDWR);
    }
    if (!IsFinished()) {
        OnStop();
    }
}

plat::DWORD CRemXXX_CE_Port::ThreadEntry(void* self) {
    static_cast<CRemXXX_CE_Port*>(self)->XmtRcvThread();
    return 0;
}

void CRemXXX_CE_Port::XmtRcvThread() {
    Zones().Print(ZONE_FUNCTION, u"RemXXX_CE: [%d] %s::XmtRcvThread+\r\n", Tick(), ClassName());
    CRemCmdDataPacket cmd;
    for (;;) {
        if (WaitForCommand() == -1) {
            break;
        }
        if (RecvCmd(cmd) <= 0) {
            break;
        }
        HandleCommand(cmd);
        cmd.Clear();
    }
    cmd.Reset();
    OnConnectionEnd();
    Zones().Print(ZONE_ERROR, u"RemXXX_CE: [%d] %s::XmtRcvThread-\r\n", Tick(), ClassName());
    // The client sees the end at once; the socket itself is closed with the server.
    plat::Shutdown(socket_, SHUT_RDWR);
    finished_.store(true, std::memory_order_release);
}

int CRemXXX_CE_Port::WaitForCommand() {
    // A command already received with the one before it needs no wait.
    if (Buffered() > 0) return 0;
    // The wait is the receive itself: a command that comes costs one receive rather than a
    // readiness wait and then a receive. It is not bounded by a receive time-out: a wait that timed
    // out would only be followed by the command's receive, which waits as long as the client takes,
    // and the time-out would cost a kernel timer per command and a wake-up every second of quiet.
    inboxStart_ = inboxEnd_ = 0;
    const int got = plat::Recv(socket_, inbox_, static_cast<int>(sizeof inbox_));
    if (got > 0) {
        if (Zones().IsOn(ZONE_TIMING))
            Zones().Print(ZONE_TIMING, u"RemXXX_CE: [%d] %s RecvCmd sz bytesRead=%d\r\n", Tick(), PortName(portIndex_), got);
        inboxEnd_ = got;
    } else {
        // A close or a failed receive is the command reception's result, logged there.
        waitEnded_ = true;
        waitResult_ = got;
        waitError_ = plat::WSAGetLastError();
    }
    if (portIndex_ == 3 && !noDelaySet_) {
        int on = 1;
        noDelaySet_ = ::setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0;
    }
    return 0;
}

int CRemXXX_CE_Port::ReceiveMore(std::uint8_t* buffer, int length) {
    if (waitEnded_) {
        waitEnded_ = false;
        plat::WSASetLastError(waitError_);
        return waitResult_;
    }
    // Inside a command, and for an acknowledgement, the server waits as long as the client takes.
    return plat::Recv(socket_, buffer, length);
}

int CRemXXX_CE_Port::ReceiveIntoInbox(int count, const char16_t* what) {
    if (inboxStart_ > 0) {
        std::memmove(inbox_, inbox_ + inboxStart_, static_cast<std::size_t>(Buffered()));
        inboxEnd_ -= inboxStart_;
        inboxStart_ = 0;
    }
    int last = 0;
    while (inboxEnd_ < count) {
        last = ReceiveMore(inbox_ + inboxEnd_, static_cast<int>(sizeof inbox_) - inboxEnd_);
        if (Zones().IsOn(ZONE_TIMING))
            Zones().Print(ZONE_TIMING, u"RemXXX_CE: [%d] %s RecvCmd %s bytesRead=%d\r\n", Tick(), PortName(portIndex_),
                      what, last);
        if (last <= 0) return last;
        inboxEnd_ += last;
    }
    return last;
}

int CRemXXX_CE_Port::ReceiveByte(std::uint8_t& byte) {
    if (Buffered() > 0) {
        byte = inbox_[inboxStart_++];
        return 1;
    }
    return ReceiveMore(&byte, 1);
}

// Out of the command loop: the dump's string and its formatting are only built when it is logged.
void CRemXXX_CE_Port::DumpPacket(const std::uint8_t* buffer, int length) {
    std::u16string dump = u"RemXXX_CE: Packet=";
    for (int i = 0; i < length; ++i) {
        dump += plat::Format(u"0x%x ", buffer[i]);
    }
    dump += u"\r\n";
    DebugOutput(u"%s", dump.c_str());
}

int CRemXXX_CE_Port::RecvCmd(CRemCmdDataPacket& cmd) {
    constexpr int kField = static_cast<int>(kLengthFieldSize);
    int last = FillInbox(kField, u"sz");
    int expected = kField;
    int received = Buffered();
    if (last > 0) {
        // Signed 16-bit on the wire; only lengths that hold a record and fit the buffer are served.
        const int length = static_cast<std::int16_t>(byteorder::GetLE16(inbox_ + inboxStart_));
        if (length < static_cast<int>(kCommandRecordSize) || length > static_cast<int>(kMaxPacketLength)) {
            Zones().Print(ZONE_ERROR, u"RemXXX_CE: [%d] Error: %s RecvCmd refused packet length %d\r\n", Tick(),
                          PortName(portIndex_), length);
            inboxStart_ = inboxEnd_ = 0;
            return -1;
        }
        expected = length;
        last = FillInbox(kField + length, u"pkt");
        received = Buffered() - kField;
        if (last > 0) {
            const std::uint8_t* buffer = inbox_ + inboxStart_ + kField;
            inboxStart_ += kField + length;
            if (Zones().IsOn(ZONE_READ)) DumpPacket(buffer, length);
            bool read = cmd.DeserializeRecordOnly(buffer, static_cast<std::size_t>(length));
            if (read && CountIsPayload(cmd)) {
                read = cmd.TakePayload(buffer, static_cast<std::size_t>(length));
            }
            if (read) {
                if (Zones().IsOn(ZONE_STATE))
                    Zones().Print(ZONE_STATE, u"RemXXX_CE: [%d] %s RecvCmd=%s sz=%d\r\n", Tick(), PortName(portIndex_),
                              CommandName(cmd.command), length);
                return length;
            }
            last = -1;
        }
    }
    Zones().Print(ZONE_ERROR, u"RemXXX_CE: [%d] Error: %s RecvCmd %d/%d expectedBytes bytesRead=%d\r\n", Tick(),
                  PortName(portIndex_), received, expected, last);
    return last == 0 ? 0 : (last < 0 ? last : -1);
}

bool CRemXXX_CE_Port::SendResponse(const CRemCmdDataPacket& cmd, int oCode, std::uint16_t data) {
    if (Zones().IsOn(ZONE_STATE))
        Zones().Print(ZONE_STATE, u"RemXXX_CE: %s RecvCmd=%s response oCode=0x%x\r\n", PortName(portIndex_),
                  CommandName(cmd.command), oCode);
    CRemResponsePacket response(static_cast<std::int16_t>(oCode), data);
    std::uint8_t bytes[kResponseRecordSize];
    response.Serialize(bytes, sizeof bytes);
    return SendData(bytes, static_cast<int>(sizeof bytes)) >= static_cast<int>(kResponseRecordSize);
}

int CRemXXX_CE_Port::SendData(const std::uint8_t* buffer, int size) {
    if (Zones().IsOn(ZONE_STATE))
        Zones().Print(ZONE_STATE, u"RemXXX_CE: [%d] %s Send sz=%d\r\n", Tick(), PortName(portIndex_), size);
    if (size < 0) {
        return plat::SOCKET_ERROR;
    }
    if (portIndex_ != 3 || static_cast<std::size_t>(size) <= kChunkSize) {
        return plat::SendAll(socket_, buffer, size) ? size : plat::SOCKET_ERROR;
    }
    return SendChunked(buffer, size);
}

int CRemXXX_CE_Port::SendChunked(const std::uint8_t* buffer, int size) {
    const std::vector<std::size_t> chunks = BulkChunkLengths(static_cast<std::size_t>(size));
    if (!g_transferReferenceSet.exchange(true)) {
        g_transferReference.store(plat::GetTickCount());
    }
    int result = size;
    bool acknowledged = false;
    plat::DWORD lastAck = 0;
    std::size_t offset = 0;
    for (std::size_t chunk : chunks) {
        Zones().Print(ZONE_TIMING, u"RemXXX_CE: [%d] %s chunkSize=%d\r\n", Tick(), PortName(portIndex_),
                      static_cast<int>(chunk));
        // The length field and its chunk go out in one send: the same bytes, one system call.
        std::uint8_t piece[4 + kChunkSize];
        byteorder::PutLE32(piece, static_cast<std::uint32_t>(chunk));
        std::memcpy(piece + 4, buffer + offset, chunk);
        if (!plat::SendAll(socket_, piece, static_cast<int>(4 + chunk))) {
            Zones().Print(ZONE_ERROR, u"RemXXX_CE: [%d] error: sending chunk\r\n", Tick());
            result = plat::SOCKET_ERROR;
            break;
        }
        std::uint8_t ack = 0xFF;
        const int got = ReceiveByte(ack);
        if (got != 1 || ack != 0) {
            Zones().Print(ZONE_ERROR, u"RemXXX_CE: [%d] error: ACK\r\n", Tick());
            result = got == 1 ? -1 : (got == 0 ? 0 : got);
            break;
        }
        acknowledged = true;
        lastAck = plat::GetTickCount();
        const plat::DWORD elapsed = lastAck - g_transferReference.load();
        if (elapsed > kBadTransferMs) {
            Zones().Print(ZONE_ERROR, u"RemXXX_CE: [%d] %s ***Bad send time!!!!\r\n", Tick(), PortName(portIndex_));
            EventLogPrintf(u"%s BAD Transfer %dms\r\n", PortName(portIndex_), static_cast<int>(elapsed));
        }
        offset += chunk;
    }
    if (acknowledged) {
        g_transferReference.store(lastAck);
    }
    return result;
}

void CRemXXX_CE_Port::NoteRead(bool succeeded) {
    if (succeeded) {
        failedReads_ = 0;
        return;
    }
    ++failedReads_;
    if (failedReads_ > kMaxReadFailures || shutterOpen_.load()) {
        ShutdownSending();
    }
}

void CRemXXX_CE_Port::UnexpectedCommand() {
    Zones().Print(ZONE_ERROR, u"RemXXX_CE: Error: unexpected cmd\r\n");
}

void CRemXXX_CE_Port::ShutdownSending() {
    if (socket_ != plat::INVALID_SOCKET) {
        plat::Shutdown(socket_, SHUT_WR);
    }
}

void CRemXXX_CE_Port::EventLogPrintf(const char16_t* format, ...) {
    std::va_list args;
    va_start(args, format);
    const std::u16string text = plat::FormatV(format, args);
    va_end(args);
    if (text.size() > kEventLogTextLimit) {
        return;
    }
    WriteEventLogRecord(74, 0x40000000u, text);
}
