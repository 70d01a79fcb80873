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
#include <string>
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
        if (::poll(&p, 1, 100) <= 0) {
            continue;
        }
        char buffer[512];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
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

} // namespace

TEST(SartoCommProgram, ListensOnTheGivenAddressAndEndsOnASignal) {
    const auto folder = ScratchFolder();
    setenv("QUELVA_REGISTRY", (folder / "registry").c_str(), 1);
    setenv("QUELVA_DATA", (folder / "data").c_str(), 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("QT_QPA_PLATFORM");
    const std::string program = plat::ToUtf8(plat::ProgramFolder()) + "/SartoComm";
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("--listen"),
                    const_cast<char*>("127.0.0.1:0"), const_cast<char*>("--devices"), const_cast<char*>("sim"),
                    nullptr};
    pid_t child = -1;
    ASSERT_EQ(posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);

    const std::string endpoint = WaitForLine(out[0], "Listening on ", 30000);
    ASSERT_FALSE(endpoint.empty());
    ASSERT_EQ(endpoint.rfind("127.0.0.1:", 0), 0u) << endpoint;
    const int port = std::stoi(endpoint.substr(10));
    {
        WireClient usb(ConnectLoopback(port));
        usb.Write({2, 0, 0, 0});
        auto answer = usb.Read(1);
        ASSERT_TRUE(answer);
        EXPECT_EQ((*answer)[0], 0);
        usb.Write(EncodePacket({CmdFlush}));
        EXPECT_TRUE(usb.ReadResponse());
        ::kill(child, SIGTERM);
        EXPECT_TRUE(usb.SeesEnd(10000));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ::close(out[0]);
}
