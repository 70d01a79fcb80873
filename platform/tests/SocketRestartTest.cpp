// A signal that interrupts a blocked receive or send does not end it: the transfer is restarted
// and the caller gets its bytes, as a Windows caller expects.
#include "platform/Sockets.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace plat {
namespace {

std::atomic<int> g_interruptions{0};

void CountInterruption(int) { g_interruptions.fetch_add(1); }

// A connected loopback pair and SIGUSR1 caught without SA_RESTART, so a blocked system call the
// signal meets returns EINTR to its caller.
class InterruptedTransfer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(WSAStartup(), 0);
        struct sigaction action {};
        action.sa_handler = CountInterruption;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous_), 0);
        g_interruptions = 0;
        listener_ = Socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        ASSERT_TRUE(ParseEndpoint("127.0.0.1:0", address));
        ASSERT_EQ(Bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(Listen(listener_, 1), 0);
        ASSERT_TRUE(ParseEndpoint(("127.0.0.1:" + std::to_string(LocalPort(listener_))).c_str(), address));
        client_ = Socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_EQ(Connect(client_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        server_ = Accept(listener_, nullptr, nullptr);
        ASSERT_NE(server_, INVALID_SOCKET);
    }
    void TearDown() override {
        for (SOCKET s : {server_, client_, listener_})
            if (s != INVALID_SOCKET) CloseSocket(s);
        ::sigaction(SIGUSR1, &previous_, nullptr);
        WSACleanup();
    }
    // Signals the thread while its transfer goes on, until it has taken count signals (bounded).
    template <class Ended>
    static int Interrupt(pthread_t thread, int count, Ended ended) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (g_interruptions.load() < count && !ended() && std::chrono::steady_clock::now() < until) {
            ::pthread_kill(thread, SIGUSR1);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return g_interruptions.load();
    }

    SOCKET listener_ = INVALID_SOCKET;
    SOCKET client_ = INVALID_SOCKET;
    SOCKET server_ = INVALID_SOCKET;
    struct sigaction previous_ {};
};

TEST_F(InterruptedTransfer, AReceiveWaitsOnThroughSignalsForItsBytes) {
    char received[6] = {};
    std::atomic<int> result{-2};
    std::thread receiver([&] { result = Recv(server_, received, sizeof received); });
    const int taken = Interrupt(receiver.native_handle(), 5, [&] { return result.load() != -2; });
    EXPECT_EQ(result.load(), -2) << "the receive ended on a signal";
    EXPECT_TRUE(SendAll(client_, "bytes", 6));
    receiver.join();
    EXPECT_EQ(taken, 5);
    EXPECT_EQ(result.load(), 6);
    EXPECT_STREQ(received, "bytes");
}

TEST_F(InterruptedTransfer, ASendOfMoreThanTheBuffersHoldGoesOutWholeThroughSignals) {
    // Far more than the loopback buffers hold, so the sender blocks until the peer reads; a signal
    // that meets it with nothing sent in that call fails the call itself.
    std::vector<char> sent(8 * 1024 * 1024);
    for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>(i * 131 + i / 4099);
    std::atomic<int> outcome{-1};
    std::thread sender([&] { outcome = SendAll(client_, sent.data(), static_cast<int>(sent.size())) ? 1 : 0; });
    const int taken = Interrupt(sender.native_handle(), 5, [&] { return outcome.load() != -1; });
    EXPECT_EQ(outcome.load(), -1) << "the send ended before the peer read";
    std::vector<char> received;
    std::vector<char> buffer(65536);
    while (received.size() < sent.size()) {
        const int n = Recv(server_, buffer.data(), static_cast<int>(buffer.size()));
        if (n <= 0) break;
        received.insert(received.end(), buffer.begin(), buffer.begin() + n);
    }
    sender.join();
    EXPECT_EQ(taken, 5);
    EXPECT_EQ(outcome.load(), 1);
    EXPECT_EQ(received.size(), sent.size());
    EXPECT_TRUE(received == sent);
}

} // namespace
} // namespace plat
