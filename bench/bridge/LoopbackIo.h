// Blocking whole sends and receives on a loopback socket for the bridge's benchmarks.
#pragma once
#include <cstddef>
#include <cstdint>
#include <sys/socket.h>

namespace benchio {

inline bool WriteAll(int fd, const std::uint8_t* data, std::size_t n) {
    while (n > 0) {
        const ssize_t w = ::send(fd, data, n, MSG_NOSIGNAL);
        if (w <= 0) {
            return false;
        }
        data += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

inline bool ReadAll(int fd, std::uint8_t* data, std::size_t n) {
    while (n > 0) {
        const ssize_t r = ::recv(fd, data, n, 0);
        if (r <= 0) {
            return false;
        }
        data += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

} // namespace benchio
