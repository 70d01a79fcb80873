// Sockets with the Windows Sockets conventions: counted start-up, WSA error codes, no SIGPIPE.
#include "platform/Sockets.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <signal.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

namespace plat {
namespace {

// Checks the socket layer over real loopback TCP connections: return values, the last error code
// and the data that arrives. The fixture balances one WSAStartup with one WSACleanup and closes
// the sockets handed to Keep, while Listener and ConnectTo build the two ends that Accept joins.
// The start-up count belongs to the whole process, so the start-up test runs without the fixture
// and first brings the count to zero.
class SocketsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(WSAStartup(), 0); }
    void TearDown() override {
        // Sockets are closed before the cleanup, while the start-up still counts.
        for (SOCKET s : open_) CloseSocket(s);
        WSACleanup();
    }
    // Hands the socket straight back, so it can wrap a call in place. An invalid socket is
    // returned but not recorded, which leaves the check to the caller.
    SOCKET Keep(SOCKET s) {
        if (s != INVALID_SOCKET) open_.push_back(s);
        return s;
    }
    // A listener on an ephemeral loopback port.
    SOCKET Listener(int& port) {
        SOCKET s = Keep(Socket(AF_INET, SOCK_STREAM, 0));
        sockaddr_in address{};
        EXPECT_TRUE(ParseEndpoint("127.0.0.1:0", address));
        EXPECT_EQ(Bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(Listen(s, 4), 0);
        // Binding to port 0 lets the system choose, so the real number is known only after the
        // bind.
        port = LocalPort(s);
        return s;
    }
    // The system completes the connection from the listener's queue, so this returns before Accept
    // is called and one thread can play both ends.
    SOCKET ConnectTo(int port) {
        SOCKET s = Keep(Socket(AF_INET, SOCK_STREAM, 0));
        sockaddr_in address{};
        EXPECT_TRUE(ParseEndpoint(("127.0.0.1:" + std::to_string(port)).c_str(), address));
        EXPECT_EQ(Connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << WSAGetLastError();
        return s;
    }
    std::vector<SOCKET> open_;
};

TEST(SocketStartup, CallsFailUntilStartedAndAfterTheLastCleanup) {
    // Uses up start-ups still counted from earlier, until the cleanup itself fails. The test then
    // begins at zero whatever ran before it.
    while (WSACleanup() == 0) {
    }
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
    EXPECT_EQ(Socket(AF_INET, SOCK_STREAM, 0), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);

    // The count goes from 0 to 2, then to 1 after the first cleanup and back to 0 after the
    // second. Sockets can be made only while it is above zero.
    ASSERT_EQ(WSAStartup(), 0);
    ASSERT_EQ(WSAStartup(), 0);
    EXPECT_EQ(WSACleanup(), 0);
    SOCKET s = Socket(AF_INET, SOCK_STREAM, 0);  // one start-up still counts
    ASSERT_NE(s, INVALID_SOCKET);
    EXPECT_EQ(CloseSocket(s), 0);
    EXPECT_EQ(WSACleanup(), 0);
    EXPECT_EQ(Socket(AF_INET, SOCK_STREAM, 0), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
    // A cleanup too many reports an error.
    EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
}

TEST(SocketErrors, ErrnoMapsToTheWsaCodes) {
    const struct {
        int err;
        int wsa;
    } cases[] = {
        {EINTR, 10004},       {EFAULT, 10014},       {EINVAL, 10022},       {EINPROGRESS, 10036},
        {ENOTSOCK, 10038},    {EBADF, 10038},        {ENETDOWN, 10050},     {EAGAIN, WSAEWOULDBLOCK},
        {EADDRINUSE, 10048},  {ECONNRESET, 10054},   {EPIPE, 10054},        {ETIMEDOUT, 10060},
        {ECONNREFUSED, 10061}, {ENOTCONN, 10057},    {EMFILE, 10024},       {0, 0},
    };
    // The mapping is not one to one: ENOTSOCK and EBADF both give 10038, ECONNRESET and EPIPE both
    // give 10054. Zero stays zero.
    for (const auto& c : cases) EXPECT_EQ(WsaErrorFromErrno(c.err), c.wsa) << std::strerror(c.err);
}

TEST_F(SocketsTest, FailingCallsReportWsaCodes) {
    EXPECT_EQ(Send(987654, "x", 1), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);

    int port = 0;
    SOCKET listener = Listener(port);
    ASSERT_NE(port, 0);
    SOCKET second = Keep(Socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in address{};
    ParseEndpoint(("127.0.0.1:" + std::to_string(port)).c_str(), address);
    EXPECT_EQ(Bind(second, reinterpret_cast<sockaddr*>(&address), sizeof address), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEADDRINUSE);

    CloseSocket(listener);
    // The listener was closed by hand, so it must leave the list or TearDown would close it again.
    // It is the first entry because it was the first socket kept.
    open_.erase(open_.begin());
    SOCKET client = Keep(Socket(AF_INET, SOCK_STREAM, 0));
    // The address still names the port the listener has just given up, so the connection is
    // refused.
    EXPECT_EQ(Connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAECONNREFUSED);
}

TEST_F(SocketsTest, SendToAClosedPeerFailsWithoutSigpipe) {
    ::signal(SIGPIPE, SIG_DFL);  // a raised SIGPIPE would end this test program
    int port = 0;
    SOCKET listener = Listener(port);
    SOCKET client = ConnectTo(port);
    SOCKET server = Accept(listener, nullptr, nullptr);
    ASSERT_NE(server, INVALID_SOCKET);
    // This socket is closed here and was therefore not handed to Keep.
    ASSERT_EQ(CloseSocket(server), 0);

    const std::vector<char> block(64 * 1024, 'x');
    int result = 0;
    // The first sends can still succeed, because the client learns of the close only when the peer
    // answers with a reset. The loop allows up to 100 blocks of 64 KiB before it gives up.
    for (int i = 0; i < 100 && result != SOCKET_ERROR; ++i) result = Send(client, block.data(), int(block.size()));
    EXPECT_EQ(result, SOCKET_ERROR);
    // The system may report a reset or a broken pipe here, and both map to this one code.
    EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);
    EXPECT_FALSE(SendAll(client, block.data(), int(block.size())));
}

TEST_F(SocketsTest, DataArrivesWholeAndReadinessAndTimeOutsAreReported) {
    int port = 0;
    SOCKET listener = Listener(port);
    SOCKET client = ConnectTo(port);
    SOCKET server = Keep(Accept(listener, nullptr, nullptr));
    ASSERT_NE(server, INVALID_SOCKET);
    for (SOCKET s : {listener, client, server}) EXPECT_TRUE(::fcntl(s, F_GETFD) & FD_CLOEXEC);

    // A wait of zero only polls, and nothing has been sent yet.
    EXPECT_EQ(WaitReadable(server, 0), 0);
    ASSERT_EQ(SetReceiveTimeout(server, 50), 0);
    char byte = 0;
    EXPECT_EQ(Recv(server, &byte, 1), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAETIMEDOUT);

    std::vector<char> sent(3 * 1024 * 1024);
    // The pattern changes with the position, so lost or swapped pieces show up. Index 10, for
    // example, gives 310 + 1 = 311, of which the low byte 55 is kept.
    for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = char(i * 31 + i / 7);
    // The sender needs its own thread: SendAll may block until the peer reads, and the reading
    // happens in this thread.
    std::thread sender([&] { EXPECT_TRUE(SendAll(client, sent.data(), int(sent.size()))); });
    ASSERT_EQ(WaitReadable(server, 10000), 1);
    // Zero removes the 50 ms limit, which could otherwise end the transfer during a pause of the
    // sender.
    ASSERT_EQ(SetReceiveTimeout(server, 0), 0);
    std::vector<char> received;
    char buffer[65536];
    while (received.size() < sent.size()) {
        // One call returns whatever part has arrived, so the loop collects until the full size is
        // reached.
        const int n = Recv(server, buffer, sizeof buffer);
        ASSERT_GT(n, 0);
        received.insert(received.end(), buffer, buffer + n);
    }
    sender.join();
    EXPECT_EQ(received, sent);

    // Closes only the sending direction. The server then sees the end of the data as a read of 0
    // bytes.
    EXPECT_EQ(Shutdown(client, SHUT_WR), 0);
    EXPECT_EQ(WaitReadable(server, 10000), 1);  // an orderly close is readable
    EXPECT_EQ(Recv(server, buffer, sizeof buffer), 0);
}

TEST_F(SocketsTest, NonBlockingListenerReportsWouldBlockAndPassesItsModeOn) {
    int port = 0;
    SOCKET listener = Listener(port);
    ASSERT_EQ(SetNonBlocking(listener, true), 0);
    EXPECT_EQ(Accept(listener, nullptr, nullptr), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);

    ConnectTo(port);
    // Accept would fail at once if no connection were queued, so the test waits for one first.
    ASSERT_EQ(WaitReadable(listener, 10000), 1);
    SOCKET server = Keep(Accept(listener, nullptr, nullptr));
    ASSERT_NE(server, INVALID_SOCKET);
    char byte;
    // The accepted socket takes over the listener's non-blocking mode, as on Windows. Plain accept
    // on Linux does not pass that mode on.
    EXPECT_EQ(Recv(server, &byte, 1), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);  // not a time-out: the socket does not block
    ASSERT_EQ(SetNonBlocking(server, false), 0);
    EXPECT_EQ(SetNoDelay(server, true), 0);
    EXPECT_EQ(SetReuseAddress(listener, true), 0);
}

TEST(Endpoints, TextFormsAreParsedStrictly) {
    const struct {
        const char* text;
        bool ok;
        const char* address;
        int port;
    } cases[] = {
        {"127.0.0.1:5000", true, "127.0.0.1", 5000}, {"0.0.0.0:0", true, "0.0.0.0", 0},
        {":5000", true, "0.0.0.0", 5000},            {"5000", true, "0.0.0.0", 5000},
        {"10.1.2.3:65535", true, "10.1.2.3", 65535}, {"127.0.0.1:65536", false, "", 0},
        {"127.0.0.1:", false, "", 0},                {"127.0.0.1", false, "", 0},
        {"localhost:80", false, "", 0},              {"1.2.3:80", false, "", 0},
        {"127.0.0.1:-1", false, "", 0},              {"127.0.0.1:80x", false, "", 0},
        {"", false, "", 0},                          {"127.0.0.1:000080", false, "", 0},
    };
    for (const auto& c : cases) {
        sockaddr_in out{};
        // A known port is planted first, so that a rejected text can be shown to leave the output
        // as it was.
        out.sin_port = htons(1234);
        EXPECT_EQ(ParseEndpoint(c.text, out), c.ok) << c.text;
        if (!c.ok) {
            EXPECT_EQ(ntohs(out.sin_port), 1234) << c.text;  // left alone
            continue;
        }
        char text[INET_ADDRSTRLEN];
        // Converting the address back to text checks its byte order as well as its digits.
        EXPECT_STREQ(inet_ntop(AF_INET, &out.sin_addr, text, sizeof text), c.address) << c.text;
        EXPECT_EQ(ntohs(out.sin_port), c.port) << c.text;
        EXPECT_EQ(out.sin_family, AF_INET);
    }
    sockaddr_in unused{};
    EXPECT_FALSE(ParseEndpoint(nullptr, unused));
}

} // namespace
} // namespace plat
