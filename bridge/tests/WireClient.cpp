// The test client of the port-5000 protocol.
#include "WireClient.h"
#include "bridge/ByteOrder.h"
#include "bridge/RemCommands.h"
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace bridgetest {

// Bytes not set here go out as 0. The record's numbers are big-endian, while the length that
// RawPacket puts in front is little-endian.
Bytes EncodePacket(const Command& c) {
    Bytes record(kCommandRecordSize, 0);
    record[0] = 1;
    record[9] = c.command;
    record[10] = c.moduleAddress;
    record[11] = c.registerAddress;
    record[12] = c.attempts;
    byteorder::PutBE16(record.data() + 16, c.word);
    byteorder::PutBE32(record.data() + 20, c.count);
    record.insert(record.end(), c.payload.begin(), c.payload.end());
    // The length counts record and payload but not itself: 10 payload bytes give 34. It is a
    // signed 16-bit field, so a payload may have at most 32743 bytes.
    return RawPacket(static_cast<std::int16_t>(record.size()), record);
}

Bytes RawPacket(std::int16_t length, const Bytes& body) {
    Bytes out(2);
    // The length is not compared with the body, so a test can send a false one: -1 goes out as FF
    // FF.
    byteorder::PutLE16(out.data(), static_cast<std::uint16_t>(length));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

WireClient::~WireClient() { Close(); }

void WireClient::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
        // Makes a later call do nothing, such as the destructor's after an explicit Close().
        fd_ = -1;
    }
}

bool WireClient::Write(const Bytes& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // send() may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer
        // into an error return, where SIGPIPE would end the test program.
        const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool WireClient::WriteInPieces(const Bytes& bytes, std::size_t piece) {
    // piece must be above 0, or the loop never advances. 10 bytes in pieces of 4 go out as 4, 4
    // and 2.
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        const std::size_t n = std::min(piece, bytes.size() - at);
        if (!Write(Bytes(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + n)))) {
            return false;
        }
        // Without a pause the stream could hand several pieces to the reader as one.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

std::optional<Bytes> WireClient::Read(std::size_t n, int timeoutMs) {
    Bytes out(n);
    std::size_t got = 0;
    // One deadline covers the whole read, so bytes trickling in do not extend the time-out.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (got < n) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return std::nullopt;
        }
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            return std::nullopt;
        }
        const ssize_t r = ::recv(fd_, out.data() + got, n - got, 0);
        // 0 means that the peer closed; a partial read is dropped, not returned.
        if (r <= 0) {
            return std::nullopt;
        }
        got += static_cast<std::size_t>(r);
    }
    return out;
}

std::optional<Response> WireClient::ReadResponse(int timeoutMs) {
    auto bytes = Read(kResponseRecordSize, timeoutMs);
    if (!bytes) {
        return std::nullopt;
    }
    Response r;
    r.raw = *bytes;
    r.type = (*bytes)[0];
    r.data = byteorder::GetBE16(bytes->data() + 8);
    // Undo the division form: byte 12 is code / 256 toward zero, byte 13 the low eight bits.
    const int high = static_cast<std::int8_t>((*bytes)[12]);
    const int low = (*bytes)[13];
    // With a negative high byte, rounding toward zero left it one too high unless the low byte is
    // 0: -300 arrives as -1 and 212, and (-1 - 1) * 256 + 212 = -300, while -512 arrives as -2 and
    // 0.
    r.oCode = high >= 0 ? high * 256 + low : (high - (low != 0 ? 1 : 0)) * 256 + low;
    return r;
}

bool WireClient::SeesEnd(int timeoutMs) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) {
        return false;
    }
    std::uint8_t byte;
    // Peeking leaves the stream as it was. Unread data gives 1 and so false, even if the peer has
    // closed behind it; read what is expected first.
    return ::recv(fd_, &byte, 1, MSG_PEEK) == 0;
}

std::pair<int, int> SocketPair() {
    int fds[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        return {-1, -1};
    }
    return {fds[0], fds[1]};
}

} // namespace bridgetest

#include <arpa/inet.h>
#include <netinet/in.h>

namespace bridgetest {

int ConnectLoopback(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    // The caller owns the descriptor; a WireClient made from it closes it.
    return fd;
}

} // namespace bridgetest
