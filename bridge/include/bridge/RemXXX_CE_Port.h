// Base of the remote port servers: one accepted connection, its transmit/receive thread, command
// reception, responses, data sending with the camera's chunked transfer, and the end of the
// connection.
#pragma once
#include "bridge/DebugZones.h"
#include "bridge/RemCmdDataPacket.h"
#include "bridge/RemCommands.h"
#include "platform/Kernel.h"
#include "platform/Sockets.h"
#include <atomic>
#include <cstdint>

class CRemXXX_CE_Port {
public:
    CRemXXX_CE_Port(int portIndex, plat::SOCKET socket);
    // Shuts the sending direction down, waits until the thread has finished and closes the socket.
    virtual ~CRemXXX_CE_Port();
    CRemXXX_CE_Port(const CRemXXX_CE_Port&) = delete;
    CRemXXX_CE_Port& operator=(const CRemXXX_CE_Port&) = delete;

    // Starts the transmit/receive thread; called once the server is fully built, so the thread
    // never sees a half-constructed server. False when the thread cannot be started (the server
    // then counts as finished).
    bool Start(int priority = plat::THREAD_PRIORITY_NORMAL);
    // True once the thread has done its last act.
    bool IsFinished() const { return finished_.load(std::memory_order_acquire); }
    // Ends the connection in both directions so the thread finishes (its closing work included);
    // a hardware request still in progress is cut short.
    void Stop();
    // Shuts the sending direction down and waits until the thread has finished. Every derived
    // destructor calls it first, so the thread never runs on a half-destroyed server.
    void Join();

    int PortIndex() const { return portIndex_; }
    bool ShutterOpen() const { return shutterOpen_.load(); }

    // The server module's debug zones ("RemXXX_CE: ", mask 0xF at start).
    static DebugZones& Zones();

    // Consecutive failed reads allowed before the sending direction is shut down.
    static constexpr int kMaxReadFailures = 10;

protected:
    // The class name in the thread's start and end lines.
    virtual const char16_t* ClassName() const = 0;
    // Handles one received command.
    virtual void HandleCommand(CRemCmdDataPacket& cmd) = 0;
    // False when the command's count is a size to act on rather than the length of a payload
    // that follows the record (the USB read).
    virtual bool CountIsPayload(const CRemCmdDataPacket& /*cmd*/) const { return true; }
    // Work done when the connection ends, before finished is set.
    virtual void OnConnectionEnd() {}
    // Called by Stop (on the stopping thread) after the socket is shut down: ends a hardware
    // wait that would otherwise hold the thread.
    virtual void OnStop() {}

    // Waits for the next command's bytes, receiving what comes into the inbox. A close or failure
    // the receive meets is left to RecvCmd to report, so the result is 0; -1 would be a failed wait.
    int WaitForCommand();
    // Receives one command: a positive count when one was read, 0 when the client closed, negative
    // when a receive failed or the packet was refused.
    int RecvCmd(CRemCmdDataPacket& cmd);
    // Sends a 16-byte response; true when all 16 bytes went out.
    bool SendResponse(const CRemCmdDataPacket& cmd, int oCode, std::uint16_t data);
    // Sends size bytes (chunked on the camera connection above 1332 bytes); size on success, else
    // the failing send's or acknowledgement's result.
    int SendData(const std::uint8_t* buffer, int size);
    // The read-failure limit: a failed read adds one, a good one resets the count; after more than
    // ten in a row, or any while the shutter is open, the sending direction is shut down.
    void NoteRead(bool succeeded);
    // Logs a command this server does not serve (it gets no answer).
    void UnexpectedCommand();
    // Ends the sending direction; the thread goes on receiving until the client closes.
    void ShutdownSending();
    // Formats at most 260 characters and writes them to the event log (id 74, zone 0x40000000);
    // a longer text is dropped.
    static void EventLogPrintf(const char16_t* format, ...);

    plat::SOCKET Socket() const { return socket_; }
    int ConsecutiveFailedReads() const { return failedReads_; }

    std::atomic<bool> shutterOpen_{false};

private:
    static plat::DWORD ThreadEntry(void* self);
    void XmtRcvThread();
    // Holds at least count bytes in the inbox; each receive asks for all the room left, so a
    // command whose bytes are already there takes one. The last receive's result: positive when
    // the bytes are there.
    int FillInbox(int count, const char16_t* what) {
        return Buffered() >= count ? Buffered() : ReceiveIntoInbox(count, what);
    }
    // FillInbox when the inbox holds fewer than count bytes.
    int ReceiveIntoInbox(int count, const char16_t* what);
    int Buffered() const { return inboxEnd_ - inboxStart_; }
    // One byte, from the inbox first; the receive's result.
    int ReceiveByte(std::uint8_t& byte);
    // The camera's acknowledged chunks of a send above one chunk.
    int SendChunked(const std::uint8_t* buffer, int size);
    // The packet's bytes on the read zone.
    void DumpPacket(const std::uint8_t* buffer, int length);
    // One receive that waits as long as it takes; a close or failure the wait met comes first.
    int ReceiveMore(std::uint8_t* buffer, int length);

    const int portIndex_;
    const plat::SOCKET socket_;
    std::atomic<bool> finished_{false};
    plat::HANDLE thread_ = nullptr;
    int failedReads_ = 0;
    bool noDelaySet_ = false;
    // The close (0) or failure the wait's receive met, with its error code, for RecvCmd to report.
    bool waitEnded_ = false;
    int waitResult_ = 0;
    int waitError_ = 0;
    // Bytes received and not yet taken: the rest of a command, or the start of the next one.
    std::uint8_t inbox_[kLengthFieldSize + kMaxPacketLength];
    int inboxStart_ = 0;
    int inboxEnd_ = 0;
};
