// Preview frames through the camera connection (server, camera object, capture graph, renderer and
// simulated camera) against a plain loopback exchange of the same acknowledged pieces, and the time
// of one snapshot.
#include "LoopbackIo.h"
#include "bridge/ByteOrder.h"
#include "bridge/DebugZones.h"
#include "bridge/HandheldFiles.h"
#include "bridge/KeptService.h"
#include "bridge/RemCommands.h"
#include "bridge/ServiceClient.h"
#include "camera/EngineAccess.h"
#include "camera/RemCamera_CE_Port.h"
#include "devices/SimCamera.h"
#include "platform/Files.h"
#include "platform/Registry.h"
#include "platform/Sockets.h"
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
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

// Without this, Nagle's algorithm could hold back a small write, such as the one-byte
// acknowledgement, until earlier data is confirmed, and the timings would show that wait. Both
// ends need it, since each one sends.
void NoDelay(int fd) {
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// A connected pair on 127.0.0.1: first the server's end, second the client's.
std::pair<int, int> LoopbackPair() {
    // The port in the address stays 0, so bind picks a free one. getsockname then writes the
    // chosen port into the same variable, which connect uses as its target.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listener, 1);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    // The kernel completes this connect through the listen backlog before accept is called, so one
    // thread can make both ends without blocking itself.
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    ::connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a);
    const int server = ::accept(listener, nullptr, nullptr);
    ::close(listener);
    NoDelay(client);
    NoDelay(server);
    return {server, client};
}

// A command is a 26-byte header and then the payload. The little-endian word at 0 counts
// everything after itself, while the payload's own length at 22 is big-endian. A payload of one
// byte gives 27 bytes in all, with 25 at offset 0 and 1 at offset 22. The 16-bit word limits a
// payload to 65511 bytes.
Bytes Command(std::uint8_t code, const Bytes& payload = {}) {
    Bytes p(26 + payload.size(), 0);
    byteorder::PutLE16(p.data(), static_cast<std::uint16_t>(24 + payload.size()));
    p[2] = 1;
    p[11] = code;
    byteorder::PutBE32(p.data() + 22, static_cast<std::uint32_t>(payload.size()));
    for (std::size_t i = 0; i < payload.size(); ++i) {
        p[26 + i] = payload[i];
    }
    return p;
}

// Reads a response and, when it is 0, the size word and the pieces, acknowledging each chunk.
bool ReadTransfer(int fd, Bytes& into) {
    std::uint8_t response[16];
    // Only bytes 12 and 13 decide. When either is set, nothing more is read and the caller's
    // buffer keeps what it had.
    if (!ReadAll(fd, response, sizeof response) || response[12] != 0 || response[13] != 0) {
        return false;
    }
    std::uint8_t word[4];
    if (!ReadAll(fd, word, 4)) {
        return false;
    }
    const std::size_t size = byteorder::GetLE32(word);
    into.resize(size);
    // Up to 1332 bytes come in one run, with neither a length word nor an acknowledgement. Reading
    // a length here would take the first four data bytes for it.
    if (size <= 1332) {
        return ReadAll(fd, into.data(), size);
    }
    for (std::size_t got = 0; got < size;) {
        if (!ReadAll(fd, word, 4)) {
            return false;
        }
        const std::size_t n = byteorder::GetLE32(word);
        // A zero length would never move the loop on, and one reaching past the announced size
        // would write beyond the buffer, so both end the transfer as failed.
        if (n == 0 || got + n > size || !ReadAll(fd, into.data() + got, n)) {
            return false;
        }
        got += n;
        // The sender waits for this byte before its next piece, so leaving it out would stall both
        // ends.
        const std::uint8_t ack = 0;
        WriteAll(fd, &ack, 1);
    }
    return true;
}

// The environment of the camera: its own registry and picture folder, no measuring services.
void PrepareOnce() {
    // The benchmark library may call a benchmark function several times while it settles the
    // iteration count. The static initializer makes the setup run on the first call only.
    static const bool prepared = [] {
        // Setting the variable to anything, even an empty string, leaves the debug output as it
        // is.
        if (std::getenv("CAMERA_BENCH_TRACE") == nullptr) {
            SetDebugSink(&Quiet);
        }
        const auto root = std::filesystem::temp_directory_path() / ("camera_bench." + std::to_string(::getpid()));
        std::filesystem::create_directories(root / "pictures");
        // The order matters: the variable is set before the registry is reloaded, and the picture
        // folder is written only after that, so that it lands in this run's own registry.
        setenv("QUELVA_REGISTRY", (root / "registry").c_str(), 1);
        plat::RegistryReload();
        plat::RegSetString(plat::HKEY_LOCAL_MACHINE, handheld::kInstallationKey, u"DataDirectory",
                           plat::ToU16(root / "pictures"));
        handheld::ForgetFolders();
        plat::WSAStartup();
        dshow::RegisterCaptureClasses();
        handheld::SetEngineModuleSource([]() -> QelEngineModule* { return nullptr; });
        handheld::EventHubService().SetCreator([]() -> QelObject* { return nullptr; });
        // One simulated camera is shared by all connections of the run. Being static, it outlives
        // each of them.
        static auto camera = std::make_shared<dev::SimCamera>();
        dev::RegisterCameraDriver(dev::SimCamera::kName, camera);
        return true;
    }();
    (void)prepared;
}

// A camera connection that is previewing.
struct CameraConnection {
    // The server has to be started before the first command, because Answer blocks until a
    // response comes. Each command goes out only after the one before it was answered.
    CameraConnection() {
        auto [serverFd, clientFd] = LoopbackPair();
        client = clientFd;
        server = std::make_unique<CRemCamera_CE_Port>(kPortCamera, serverFd);
        server->Start(CRemCamera_CE_Port::kThreadPriority);
        Answer(Command(CmdSetHasCamera, {1}));
        Answer(Command(CmdInitializeCamera));
        Answer(Command(CmdStartPreview));
    }
    // Closing the client's end first lets the server's end see the connection finish before its
    // object is destroyed.
    ~CameraConnection() {
        ::close(client);
        server.reset();
    }
    // The content of the response is ignored, but all 16 bytes must be taken off the stream, or
    // the next ReadTransfer would start in the middle of an old response.
    void Answer(const Bytes& command) {
        std::uint8_t response[16];
        WriteAll(client, command.data(), command.size());
        ReadAll(client, response, sizeof response);
    }
    int client = -1;
    std::unique_ptr<CRemCamera_CE_Port> server;
};

// Repeats one command of the previewing camera connection and reads its transfer; the bytes of the
// last one.
Bytes RepeatTransfers(benchmark::State& state, std::uint8_t command) {
    PrepareOnce();
    CameraConnection connection;
    const Bytes request = Command(command);
    // The buffer lives across the iterations, so from the second transfer of the same size on,
    // resize neither allocates nor clears it within the timing.
    Bytes bytes;
    for (auto _ : state) {
        WriteAll(connection.client, request.data(), request.size());
        if (!ReadTransfer(connection.client, bytes)) {
            state.SkipWithError("no transfer");
            break;
        }
    }
    return bytes;
}

void BM_CameraPreviewFrames(benchmark::State& state) {
    // 320 x 240 pixels at 3 bytes each make 230400. Only the size of the last frame is checked,
    // after the timed loop.
    if (RepeatTransfers(state, CmdGetPreviewFrame).size() != 230400) {
        state.SkipWithError("not a whole picture");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CameraPreviewFrames)->UseRealTime();

// The same exchange without the bridge: a request, a response, the size word and the pieces of a
// 230400-byte frame (1296, then 172 of 1332), each sent with its length word in one write and
// acknowledged, as the bridge sends them.
void BM_LoopbackAcknowledgedPieces(benchmark::State& state) {
    auto [serverFd, clientFd] = LoopbackPair();
    std::thread peer([fd = serverFd] {
        Bytes frame(230400, 0x5A);
        std::uint8_t request[26];
        while (ReadAll(fd, request, sizeof request)) {
            // The 16-byte response and the size word at offset 16 go out together. Bytes 12 and 13
            // stay 0, which ReadTransfer needs to go on to the pieces.
            std::uint8_t head[20] = {};
            head[1] = 3;
            byteorder::PutLE32(head + 16, 230400);
            if (!WriteAll(fd, head, sizeof head)) {
                break;
            }
            std::size_t offset = 0;
            // Only the first piece has 1296 bytes. 1296 + 172 x 1332 is exactly 230400, so the
            // last piece ends at the frame's end and memcpy never reads past it. Another frame
            // size would need another first piece.
            for (std::size_t piece = 1296; offset < frame.size(); piece = 1332) {
                std::uint8_t out[4 + 1332];
                byteorder::PutLE32(out, static_cast<std::uint32_t>(piece));
                std::memcpy(out + 4, frame.data() + offset, piece);
                std::uint8_t ack = 1;
                if (!WriteAll(fd, out, 4 + piece) || !ReadAll(fd, &ack, 1)) {
                    return;
                }
                offset += piece;
            }
        }
    });
    const Bytes request = Command(CmdGetPreviewFrame);
    Bytes frame;
    for (auto _ : state) {
        WriteAll(clientFd, request.data(), request.size());
        if (!ReadTransfer(clientFd, frame)) {
            state.SkipWithError("no frame");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    ::shutdown(clientFd, SHUT_RDWR);
    // The shutdown makes the peer's waiting ReadAll fail, which ends its loop and lets the join
    // return. The descriptors are closed only afterwards, so the peer never uses a closed one.
    peer.join();
    ::close(clientFd);
    ::close(serverFd);
}
// Wall time is the measure, because the peer works on another thread whose CPU time is not counted
// in this one's.
BENCHMARK(BM_LoopbackAcknowledgedPieces)->UseRealTime();

void BM_CameraSnapshot(benchmark::State& state) {
    // The counter holds the size of the last snapshot. The time of an iteration covers the
    // command, the response and the whole acknowledged transfer.
    state.counters["bytes"] = static_cast<double>(RepeatTransfers(state, CmdTakeSnapshot).size());
}
BENCHMARK(BM_CameraSnapshot)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
