// Round trips of CmdFlush through the bridge compared with a plain echo server on the same
// loopback, and camera-sized bulk sends with and without the acknowledged chunks.
#include "LoopbackIo.h"
#include "bridge/ByteOrder.h"
#include "bridge/DebugZones.h"
#include "bridge/RemXXX_CE_Port.h"
#include "bridge/SartoCommDlg.h"
#include "devices/HandheldDevices.h"
#include "platform/Registry.h"
#include "platform/Sockets.h"
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <netinet/tcp.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

void Quiet(std::u16string_view) {}

using benchio::ReadAll;
using benchio::WriteAll;

int Connect(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

// A loopback listener on an ephemeral port; Accept() takes one connection.
struct Listener {
    int fd = -1;
    int port = 0;
    Listener() {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd, 4);
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~Listener() { ::close(fd); }
    int Accept() { return ::accept(fd, nullptr, nullptr); }
};

Bytes FlushPacket() {
    Bytes p(26, 0);
    p[0] = 24;
    p[2] = 1;
    p[11] = 2;  // CmdFlush
    return p;
}

// The bridge with the simulated devices, serving one USB connection.
void BM_BridgeCmdFlushRoundTrip(benchmark::State& state) {
    SetDebugSink(&Quiet);
    const auto folder = std::filesystem::temp_directory_path() / ("bridge_bench." + std::to_string(::getpid()));
    setenv("QUELVA_REGISTRY", (folder / "registry").c_str(), 1);
    plat::RegistryReload();
    plat::WSAStartup();
    {
        dev::HandheldDevices devices(dev::HandheldDevices::Kind::Simulated);
        devices.Install();
        StatusModel status;
        BridgeOptions options;
        options.listenAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        options.listenAddress.sin_port = 0;
        CSartoCommDlg dlg(status, options);
        dlg.StartAcceptThread();
        while (status.StatusText() != u"Waiting for connection") {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        const int fd = Connect(dlg.ListeningPort());
        const std::uint8_t index[4] = {2, 0, 0, 0};
        std::uint8_t answer = 0xFF;
        WriteAll(fd, index, 4);
        ReadAll(fd, &answer, 1);
        const Bytes packet = FlushPacket();
        std::uint8_t response[16];
        for (auto _ : state) {
            if (!WriteAll(fd, packet.data(), packet.size()) || !ReadAll(fd, response, sizeof response)) {
                state.SkipWithError("connection lost");
                break;
            }
        }
        state.SetItemsProcessed(state.iterations());
        ::close(fd);
    }
    plat::WSACleanup();
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_BridgeCmdFlushRoundTrip)->UseRealTime();

// The same bytes against a plain echo server thread that answers 16 bytes per 26.
void BM_PlainEchoRoundTrip(benchmark::State& state) {
    Listener listener;
    std::thread server([&] {
        const int fd = listener.Accept();
        std::uint8_t in[26];
        std::uint8_t out[16] = {3};
        while (ReadAll(fd, in, sizeof in) && WriteAll(fd, out, sizeof out)) {
        }
        ::close(fd);
    });
    const int fd = Connect(listener.port);
    const Bytes packet = FlushPacket();
    std::uint8_t response[16];
    for (auto _ : state) {
        if (!WriteAll(fd, packet.data(), packet.size()) || !ReadAll(fd, response, sizeof response)) {
            state.SkipWithError("connection lost");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    ::close(fd);
    server.join();
}
BENCHMARK(BM_PlainEchoRoundTrip)->UseRealTime();

// Sends a frame of count bytes for every read command, as the camera server sends its pictures.
class FrameServer final : public CRemXXX_CE_Port {
public:
    using CRemXXX_CE_Port::CRemXXX_CE_Port;
    ~FrameServer() override { Join(); }

protected:
    const char16_t* ClassName() const override { return u"CFrameServer"; }
    bool CountIsPayload(const CRemCmdDataPacket&) const override { return false; }
    void HandleCommand(CRemCmdDataPacket& cmd) override {
        Bytes frame(cmd.count, 0x5A);
        SendData(frame.data(), static_cast<int>(frame.size()));
    }
};

// Camera-sized sends: index 3 chunks them with an acknowledgement per 1332 bytes; index 2 sends
// the same bytes in one piece.
void BulkSend(benchmark::State& state, int portIndex) {
    SetDebugSink(&Quiet);
    plat::WSAStartup();
    const std::size_t size = static_cast<std::size_t>(state.range(0));
    {
        Listener listener;
        const int client = Connect(listener.port);
        FrameServer server(portIndex, listener.Accept());
        server.Start();
        Bytes packet = FlushPacket();
        packet[11] = 0;
        byteorder::PutBE32(packet.data() + 22, static_cast<std::uint32_t>(size));
        Bytes data(size);
        for (auto _ : state) {
            WriteAll(client, packet.data(), packet.size());
            if (portIndex == 3 && size > 1332) {
                std::size_t got = 0;
                while (got < size) {
                    std::uint8_t field[4];
                    ReadAll(client, field, 4);
                    const std::size_t n = byteorder::GetLE32(field);
                    ReadAll(client, data.data() + got, n);
                    got += n;
                    const std::uint8_t ack = 0;
                    WriteAll(client, &ack, 1);
                }
            } else {
                ReadAll(client, data.data(), size);
            }
        }
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
        ::close(client);
    }
    plat::WSACleanup();
}
void BM_CameraChunkedSend(benchmark::State& state) { BulkSend(state, 3); }
void BM_PlainBulkSend(benchmark::State& state) { BulkSend(state, 2); }
// A 320 x 240 preview frame at 16 and 24 bits, and a snapshot-sized file.
BENCHMARK(BM_CameraChunkedSend)->Arg(153600)->Arg(230400)->Arg(1000000)->UseRealTime();
BENCHMARK(BM_PlainBulkSend)->Arg(153600)->Arg(230400)->Arg(1000000)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
