// A test client of the port-5000 protocol over a connected socket: builds command packets,
// writes them whole or in pieces, and reads what the bridge sends back with a time-out.
#pragma once
#include "bridge/RemCmdDataPacket.h"
#include <cstdint>
#include <optional>
#include <vector>

namespace bridgetest {

using Bytes = std::vector<std::uint8_t>;

struct Command {
    Command(std::uint8_t code = 0, std::uint8_t module = 0, std::uint8_t reg = 0, std::uint8_t tries = 0,
            std::uint16_t value = 0, std::uint32_t n = 0, Bytes data = {})
        : command(code), moduleAddress(module), registerAddress(reg), attempts(tries), word(value), count(n),
          payload(std::move(data)) {}
    std::uint8_t command = 0;
    std::uint8_t moduleAddress = 0;
    std::uint8_t registerAddress = 0;
    std::uint8_t attempts = 0;
    std::uint16_t word = 0;
    std::uint32_t count = 0;
    Bytes payload;
};

// The length field, the 24-byte record and the payload; count is taken as given (it may lie).
Bytes EncodePacket(const Command& cmd);
// A length field with any value followed by the given bytes.
Bytes RawPacket(std::int16_t length, const Bytes& body);

struct Response {
    int type = 0;
    std::uint16_t data = 0;
    int oCode = 0;        // the code as the bridge meant it (two's complement of bytes 12-13 undone)
    Bytes raw;
};

class WireClient {
public:
    explicit WireClient(int fd) : fd_(fd) {}
    ~WireClient();
    WireClient(const WireClient&) = delete;
    WireClient& operator=(const WireClient&) = delete;

    int Fd() const { return fd_; }
    bool Write(const Bytes& bytes);
    // Writes the bytes in pieces of at most piece bytes with a short pause between them.
    bool WriteInPieces(const Bytes& bytes, std::size_t piece);
    // Exactly n bytes, or nothing when the peer closed or the time-out passed first.
    std::optional<Bytes> Read(std::size_t n, int timeoutMs = 5000);
    std::optional<Response> ReadResponse(int timeoutMs = 5000);
    // True when the peer has closed (or shut down its sending direction) within the time-out.
    bool SeesEnd(int timeoutMs = 5000);
    void Close();

private:
    int fd_;
};

// A connected pair of stream sockets: first for the server, second for the client.
std::pair<int, int> SocketPair();
// Waits until pred() holds or timeoutMs passes; the final value of pred().
template <class Pred>
bool WaitFor(Pred pred, int timeoutMs = 5000);

} // namespace bridgetest

#include <chrono>
#include <thread>
template <class Pred>
bool bridgetest::WaitFor(Pred pred, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return pred();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

namespace bridgetest {
// A TCP connection to 127.0.0.1:port; -1 on failure.
int ConnectLoopback(int port);
} // namespace bridgetest
