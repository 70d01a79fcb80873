// Feeds arbitrary bytes to the command reception of a port server, as a client would send them,
// and to every record reader.
#include "bridge/RemCmdDataPacket.h"
#include "bridge/RemDataPacket.h"
#include "bridge/RemResponsePacket.h"
#include "bridge/RemXXX_CE_Port.h"
#include "bridge/DebugZones.h"
#include "platform/Sockets.h"
#include <cstdint>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// Receives on the caller's thread; the USB rule (a read's count is a size) is applied for command 0.
class FuzzServer final : public CRemXXX_CE_Port {
public:
    using CRemXXX_CE_Port::CRemXXX_CE_Port;
    // Makes the base's reception callable from the harness, one command per call.
    int Receive(CRemCmdDataPacket& cmd) { return RecvCmd(cmd); }

protected:
    const char16_t* ClassName() const override { return u"CFuzzServer"; }
    void HandleCommand(CRemCmdDataPacket&) override {}
    bool CountIsPayload(const CRemCmdDataPacket& cmd) const override { return cmd.command != 0; }
};

// Swallows the debug lines, so they are still produced but not printed.
void Quiet(std::u16string_view) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A static initialiser runs once per process, while the fuzzer calls this function for every
    // input.
    static const bool started = [] {
        plat::WSAStartup();
        SetDebugSink(&Quiet);
        CRemXXX_CE_Port::Zones().SetMask(0xFFFF);
        return true;
    }();
    (void)started;
    // Keeps an input well below the socket buffers requested further down, because all of it is
    // sent before anything is read.
    if (size > 60000) {
        return 0;
    }

    CRemCmdDataPacket cmd;
    cmd.Deserialize(data, size);
    cmd.DeserializeRecordOnly(data, size);
    CRemResponsePacket response;
    response.Deserialize(data, size);
    std::vector<std::uint8_t> target(size);
    // The record gets a capacity of the input less 12 bytes, and 0 for shorter inputs: 20 bytes
    // give 8, 5 bytes give 0. The target holds the full input size, so it is never smaller than
    // that capacity.
    CRemDataPacket record(static_cast<int>(size >= 12 ? size - 12 : 0), target.data());
    record.Deserialize(data, size);

    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) {
        return 0;
    }
    int buffer = 1 << 20;
    ::setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    ::setsockopt(fds[0], SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    std::size_t sent = 0;
    // A send may take only part of the data, so it repeats from where it stopped. MSG_NOSIGNAL
    // turns a closed peer into an error return instead of a signal.
    while (sent < size) {
        const ssize_t n = ::send(fds[1], data + sent, size - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            break;
        }
        sent += static_cast<std::size_t>(n);
    }
    ::shutdown(fds[1], SHUT_WR);
    {
        FuzzServer server(2, fds[0]);
        CRemCmdDataPacket received;
        // The sending side is already shut down, so reception meets the end of the data instead of
        // waiting for more. The limit bounds the commands taken from one input.
        for (int i = 0; i < 10000 && server.Receive(received) > 0; ++i) {
            // The rule under test: a payload exceeds neither the announced count nor
            // kMaxPacketLength. The trap ends the process, which the fuzzer records as a crash.
            if (received.PayloadSize() > received.count || received.PayloadSize() > kMaxPacketLength) {
                __builtin_trap();
            }
            received.Reset();
        }
    }
    ::close(fds[1]);
    return 0;
}
