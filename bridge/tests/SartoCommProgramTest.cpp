// The SartoComm program as a process: it listens where it is told, serves the simulated devices
// and ends cleanly on a termination signal.
#include "TestSupport.h"
#include "WireClient.h"
#include "platform/Module.h"
#include "platform/Text.h"
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <memory>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace bridgetest;

namespace {

// Reads the child's output until a line starting with prefix appears; the rest of that line.
std::string WaitForLine(int fd, const std::string& prefix, int timeoutMs) {
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        // Waits in slices of 100 ms, so the deadline is checked again even while the child prints
        // nothing.
        if (::poll(&p, 1, 100) <= 0) {
            continue;
        }
        char buffer[512];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // End of file or an error means no more output will come, so the wait ends before the
        // deadline with an empty result.
        if (n <= 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
        // Searches all the text gathered so far, since one read may stop in the middle of the
        // line. The line is taken only once its own newline has arrived, so a port number is not
        // cut short.
        const std::size_t at = text.find("\n" + prefix);
        if (at != std::string::npos) {
            const std::size_t end = text.find('\n', at + 1);
            if (end != std::string::npos) {
                return text.substr(at + 1 + prefix.size(), end - at - 1 - prefix.size());
            }
        }
    }
    return {};
}

// The program started on an ephemeral loopback port with the simulated devices; its output pipe
// and the port it prints.
struct Started {
    // The defaults stand for failure: a test goes on only when both child and port are above zero.
    pid_t child = -1;
    int output = -1;
    int port = 0;
};

Started StartProgram() {
    const auto folder = ScratchFolder();
    // The child inherits this environment, so its registry and data go to a scratch folder and it
    // finds no display settings.
    setenv("QUELVA_REGISTRY", (folder / "registry").c_str(), 1);
    setenv("QUELVA_DATA", (folder / "data").c_str(), 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("QT_QPA_PLATFORM");
    const std::string program = plat::ToUtf8(plat::ProgramFolder()) + "/SartoComm";
    Started started;
    int out[2];
    if (::pipe(out) != 0) {
        return started;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // Port 0 lets the system pick a free port, so test runs do not collide. The real number is
    // known only from the line the program prints.
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("--listen"),
                    const_cast<char*>("127.0.0.1:0"), const_cast<char*>("--devices"), const_cast<char*>("sim"),
                    nullptr};
    const int spawned = posix_spawn(&started.child, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // The parent has closed its own write end by now; while it stayed open, the child's exit would
    // not show as end of file in WaitForLine.
    started.output = out[0];
    if (spawned != 0) {
        // posix_spawn leaves the process id unspecified when it fails, so the failure value is put
        // back.
        started.child = -1;
        return started;
    }
    const std::string endpoint = WaitForLine(out[0], "Listening on ", 30000);
    if (endpoint.rfind("127.0.0.1:", 0) == 0) {
        started.port = std::stoi(endpoint.substr(10));
    }
    return started;
}

// The exit status once the program has ended; -1 when it did not end normally.
int ExitStatus(const Started& started) {
    int status = 0;
    // Blocks until the child ends and reaps it. A child killed by the signal itself did not exit
    // normally and gives -1, so a status of 0 after SIGTERM means the program handled the signal
    // and left by itself.
    if (::waitpid(started.child, &status, 0) != started.child || !WIFEXITED(status)) {
        return -1;
    }
    ::close(started.output);
    return WEXITSTATUS(status);
}

} // namespace

TEST(SartoCommProgram, ListensOnTheGivenAddressAndEndsOnASignal) {
    const Started program = StartProgram();
    ASSERT_GT(program.child, 0);
    ASSERT_GT(program.port, 0);
    {
        WireClient usb(ConnectLoopback(program.port));
        // A connection opens with four bytes, the first being the index it wants, and the server
        // answers one byte, 0 for accepted. Commands follow only after that.
        usb.Write({2, 0, 0, 0});
        auto answer = usb.Read(1);
        ASSERT_TRUE(answer);
        EXPECT_EQ((*answer)[0], 0);
        usb.Write(EncodePacket({CmdFlush}));
        EXPECT_TRUE(usb.ReadResponse());
        ::kill(program.child, SIGTERM);
        EXPECT_TRUE(usb.SeesEnd(10000));
    }
    EXPECT_EQ(ExitStatus(program), 0);
}

TEST(SartoCommProgram, ServesAllFourIndexesAndEndsWhenOneOfTheFullSetCloses) {
    const Started program = StartProgram();
    ASSERT_GT(program.child, 0);
    ASSERT_GT(program.port, 0);
    std::vector<std::unique_ptr<WireClient>> clients;
    for (std::uint8_t index = 0; index < 4; ++index) {
        auto client = std::make_unique<WireClient>(ConnectLoopback(program.port));
        client->Write({index, 0, 0, 0});
        auto answer = client->Read(1);
        ASSERT_TRUE(answer);
        EXPECT_EQ((*answer)[0], 0);
        client->Write(EncodePacket({CmdFlush}));
        auto response = client->ReadResponse();
        ASSERT_TRUE(response) << "index " << int(index);
        EXPECT_EQ(response->oCode, 0);
        clients.push_back(std::move(client));
    }
    // The camera connection runs the simulated camera end to end.
    Command hasCamera{CmdSetHasCamera};
    hasCamera.payload = {1};
    hasCamera.count = 1;
    clients[3]->Write(EncodePacket(hasCamera));
    ASSERT_TRUE(clients[3]->ReadResponse());
    clients[3]->Write(EncodePacket({CmdInitializeCamera}));
    auto initialised = clients[3]->ReadResponse();
    ASSERT_TRUE(initialised);
    EXPECT_EQ(initialised->oCode, 0);
    // Closes one connection while all four are being served. The other three must then see their
    // end, and the program must exit with 0 without any signal.
    clients[1]->Close();
    for (std::size_t i : {0u, 2u, 3u}) {
        EXPECT_TRUE(clients[i]->SeesEnd(10000)) << "connection " << i;
    }
    EXPECT_EQ(ExitStatus(program), 0);
}
