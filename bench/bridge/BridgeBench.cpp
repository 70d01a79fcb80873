// Round trips of CmdFlush through the bridge compared with a plain echo server on the same
// loopback (in this process, and whole program against whole program: the SartoComm program on
// the simulated devices against a plain echo program), and camera-sized bulk sends with and
// without the acknowledged chunks.
#include "BenchFolder.h"
#include "BenchProcess.h"
#include "PairRatios.h"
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
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <filesystem>
#include <fstream>
#include <netinet/tcp.h>
#include <sched.h>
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
        // As in the bridge program, which reads no record of the simulated devices' requests.
        devices.Simulation()->Log().SetRecording(false);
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

// QUELVA_BENCH_CPUS="C,S" pins the client (this thread) to CPU C and every server program to CPU S;
// without it, the server programs run wherever this process may.
struct Pinning {
    int client = -1;
    int server = -1;
    static Pinning FromEnvironment() {
        Pinning pin;
        const char* text = std::getenv("QUELVA_BENCH_CPUS");
        if (text == nullptr || std::sscanf(text, "%d,%d", &pin.client, &pin.server) != 2 || pin.client < 0 ||
            pin.server < 0 || pin.client >= CPU_SETSIZE || pin.server >= CPU_SETSIZE)
            return {};
        return pin;
    }
    bool On() const { return client >= 0; }
};

bool PinThisThread(int cpu) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    return ::sched_setaffinity(0, sizeof set, &set) == 0;
}

// A server program started here on the simulated devices and a scratch registry and data folder,
// which prints the loopback port it listens on, with a client connected on port index 2.
class ServerProgram {
public:
    explicit ServerProgram(const std::vector<std::string>& argv) {
        const auto folder = bench::ScratchFolder("bridge_bench");
        setenv("QUELVA_REGISTRY", (folder / "registry").c_str(), 1);
        setenv("QUELVA_DATA", (folder / "data").c_str(), 1);
        for (const char* display : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) unsetenv(display);
        // The program inherits the affinity of the thread that starts it, so all its threads have it.
        const Pinning pin = Pinning::FromEnvironment();
        pinned_ = pin.On() && PinThisThread(pin.server);
        child_ = bench::Spawn(argv, STDOUT_FILENO);
        pinned_ = pinned_ && PinThisThread(pin.client);
        const std::string port = child_.pid > 0 ? bench::LineAfter(child_, "Listening on 127.0.0.1:", 30000) : "";
        fd_ = port.empty() ? -1 : Connect(std::stoi(port));
        const std::uint8_t index[4] = {2, 0, 0, 0};
        std::uint8_t answer = 0xFF;
        if (fd_ >= 0 && (!WriteAll(fd_, index, 4) || !ReadAll(fd_, &answer, 1) || answer != 0)) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~ServerProgram() {
        if (fd_ >= 0) ::close(fd_);
        bench::End(child_);
    }
    bool Connected() const { return fd_ >= 0; }
    // Started on QUELVA_BENCH_CPUS's server CPU, with the client back on its own.
    bool Pinned() const { return pinned_; }
    pid_t Pid() const { return child_.pid; }
    bool RoundTrip() {
        std::uint8_t response[16];
        return WriteAll(fd_, packet_.data(), packet_.size()) && ReadAll(fd_, response, sizeof response);
    }

private:
    bench::Child child_;
    bool pinned_ = false;
    int fd_ = -1;
    const Bytes packet_ = FlushPacket();
};

const std::vector<std::string> kBridgeProgram = {BRIDGE_PROGRAM, "--listen", "127.0.0.1:0", "--devices", "sim"};
const std::vector<std::string> kEchoProgram = {ECHO_PROGRAM};
const std::vector<std::string> kThreadedEchoProgram = {ECHO_PROGRAM, "--on-thread"};

void ProgramRoundTrips(benchmark::State& state, const std::vector<std::string>& argv) {
    ServerProgram server(argv);
    if (!server.Connected()) return state.SkipWithError("the server program did not take the connection");
    for (auto _ : state)
        if (!server.RoundTrip()) {
            state.SkipWithError("connection lost");
            break;
        }
    state.SetItemsProcessed(state.iterations());
}
void BM_BridgeProgramRoundTrip(benchmark::State& state) { ProgramRoundTrips(state, kBridgeProgram); }
// The baseline of the one above.
void BM_EchoProgramRoundTrip(benchmark::State& state) { ProgramRoundTrips(state, kEchoProgram); }
BENCHMARK(BM_BridgeProgramRoundTrip)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_EchoProgramRoundTrip)->UseRealTime()->MinTime(2.0);

// The CPU time all threads of a process have had so far, in microseconds (the scheduler's own
// count, to the nanosecond); negative when it cannot be read.
double ProcessCpuMicros(pid_t pid) {
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    double total = 0;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream in(task.path() / "schedstat");
        double ns = 0;
        if (!(in >> ns)) return -1;
        total += ns / 1000;
    }
    return error ? -1 : total;
}

// Two programs at once, a batch of round trips to each in turn: the microseconds per round trip
// of each and their pair-by-pair ratio (ours over theirs), and each server's CPU time per round
// trip with its ratio.
void PairedPrograms(benchmark::State& state, const std::vector<std::string>& ourArgv, const std::string& ourName,
                    const std::vector<std::string>& theirArgv, const std::string& theirName) {
    constexpr int kBatch = 500;
    ServerProgram ourServer(ourArgv);
    ServerProgram theirServer(theirArgv);
    if (!ourServer.Connected() || !theirServer.Connected())
        return state.SkipWithError("a server program did not take the connection");
    struct Batch {
        double us = -1;
        double cpuUs = -1;
    };
    auto batch = [](ServerProgram& server) {
        Batch result;
        const double cpuStart = ProcessCpuMicros(server.Pid());
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kBatch; ++i)
            if (!server.RoundTrip()) return result;
        result.us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / kBatch;
        const double cpuEnd = ProcessCpuMicros(server.Pid());
        if (cpuStart >= 0 && cpuEnd >= 0) result.cpuUs = (cpuEnd - cpuStart) / kBatch;
        return result;
    };
    std::vector<double> ours, theirs, ourCpu, theirCpu;
    bool oursFirst = true;
    for (auto _ : state) {
        // The pairs start with each program in turn, so that neither always meets the machine as
        // the other left it.
        Batch a, b;
        if (oursFirst) {
            a = batch(ourServer);
            b = batch(theirServer);
        } else {
            b = batch(theirServer);
            a = batch(ourServer);
        }
        oursFirst = !oursFirst;
        if (a.us < 0 || b.us < 0) return state.SkipWithError("connection lost");
        ours.push_back(a.us);
        theirs.push_back(b.us);
        if (a.cpuUs > 0 && b.cpuUs > 0) {
            ourCpu.push_back(a.cpuUs);
            theirCpu.push_back(b.cpuUs);
        }
    }
    if (const Pinning pin = Pinning::FromEnvironment(); ourServer.Pinned() && theirServer.Pinned())
        state.SetLabel("client on CPU " + std::to_string(pin.client) + ", servers on CPU " + std::to_string(pin.server));
    bench::ReportPairs(state, ourName + "_us", ours, theirName + "_us", theirs);
    bench::ReportPairs(state, ourName + "_cpu_us", ourCpu, theirName + "_cpu_us", theirCpu, "cpu_ratio");
}

// The bridge against the plain echo: at most 1 is the goal.
void BM_BridgeOverEchoProgram(benchmark::State& state) {
    PairedPrograms(state, kBridgeProgram, "bridge", kEchoProgram, "echo");
}
BENCHMARK(BM_BridgeOverEchoProgram)->UseRealTime()->Iterations(40);

// What serving the connection on a thread of its own costs, as every server of the bridge does:
// the same echo with its loop on a second thread against the plain one.
void BM_ThreadedEchoOverEchoProgram(benchmark::State& state) {
    PairedPrograms(state, kThreadedEchoProgram, "threaded_echo", kEchoProgram, "echo");
}
BENCHMARK(BM_ThreadedEchoOverEchoProgram)->UseRealTime()->Iterations(40);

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
