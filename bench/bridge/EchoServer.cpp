// The yardstick of the bridge's command round trips as a process of its own: a plain blocking
// echo server on a loopback port. It takes the bridge's 4-byte port index (answering one byte),
// then answers 16 bytes to every 26-byte command, one connection after another, until a signal.
// With --on-thread it does all that on a second thread while the first waits for it.
#include "LoopbackIo.h"
#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

int Serve() {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener, 4) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length) != 0)
        return 1;
    std::printf("Listening on 127.0.0.1:%d\n", ntohs(a.sin_port));
    std::fflush(stdout);
    for (;;) {
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd < 0) return 1;
        int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        std::uint8_t index[4];
        const std::uint8_t accepted = 0;
        std::uint8_t in[26];
        std::uint8_t out[16] = {3};
        if (benchio::ReadAll(fd, index, sizeof index) && benchio::WriteAll(fd, &accepted, 1))
            while (benchio::ReadAll(fd, in, sizeof in) && benchio::WriteAll(fd, out, sizeof out)) {
            }
        ::close(fd);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--on-thread") == 0) {
        int result = 0;
        std::thread server([&result] { result = Serve(); });
        server.join();
        return result;
    }
    return Serve();
}
