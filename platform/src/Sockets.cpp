// POSIX sockets with the Windows Sockets conventions: counted start-up, WSA error codes in the
// thread's last error, close-on-exec sockets and no SIGPIPE on a closed peer.
#include "platform/Sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace plat {

namespace {

// Runs POSIX socket calls behind Windows-style return values and error codes. Functions that check
// Started() refuse to work until WSAStartup has raised the shared count, and again once WSACleanup
// has brought it back to zero, so sockets must be closed before the last clean-up. When a system
// call fails, its errno goes through WsaErrorFromErrno into the thread's last error, and the
// caller gets SOCKET_ERROR, INVALID_SOCKET or false.
std::atomic<int> g_startups{0};

bool Started() {
    if (g_startups.load() > 0) return true;
    WSASetLastError(WSANOTINITIALISED);
    return false;
}

// Must run straight after the failing call, since another library call in between may overwrite
// errno. The constant result lets callers fail in a single return expression.
int FailFromErrno() {
    WSASetLastError(WsaErrorFromErrno(errno));
    return SOCKET_ERROR;
}

// A descriptor whose flags can't be read counts as blocking.
bool IsNonBlocking(SOCKET s) {
    const int flags = ::fcntl(s, F_GETFL);
    return flags >= 0 && (flags & O_NONBLOCK) != 0;
}

// A receive or send time-out shows as EAGAIN on a blocking socket; Windows calls it a time-out.
int FailTransfer(SOCKET s, int flags) {
    // Copied first because the fcntl inside IsNonBlocking can overwrite errno.
    const int err = errno;
    // With MSG_DONTWAIT or a non-blocking socket no time-out was involved, so EAGAIN falls through
    // and becomes WSAEWOULDBLOCK.
    if ((err == EAGAIN || err == EWOULDBLOCK) && !(flags & MSG_DONTWAIT) && !IsNonBlocking(s)) {
        WSASetLastError(WSAETIMEDOUT);
        return SOCKET_ERROR;
    }
    WSASetLastError(WsaErrorFromErrno(err));
    return SOCKET_ERROR;
}

int SetTimeout(SOCKET s, int option, DWORD milliseconds) {
    if (!Started()) return SOCKET_ERROR;
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(milliseconds / 1000);
    // The remainder keeps tv_usec below one million: 1500 ms gives 1 s and 500000 us. Zero in both
    // fields means no time-out.
    tv.tv_usec = static_cast<suseconds_t>((milliseconds % 1000) * 1000);
    return ::setsockopt(s, SOL_SOCKET, option, &tv, sizeof tv) == 0 ? 0 : FailFromErrno();
}

// The transfers are the system calls themselves: the C library's recv and send are cancellation
// points, which in a threaded program cost two atomic updates of the thread's state each call, and
// no thread here is ever cancelled.
ssize_t RawRecv(SOCKET s, void* buffer, int length, int flags) {
    // syscall() returns -1 and sets errno as the library wrapper would, so the callers' EINTR
    // checks still work. Callers must refuse a negative length first, as the cast would make it
    // enormous.
    return ::syscall(SYS_recvfrom, s, buffer, static_cast<std::size_t>(length), flags, nullptr, nullptr);
}
// MSG_NOSIGNAL turns a write to a closed peer into EPIPE, which is then reported as WSAECONNRESET.
ssize_t RawSend(SOCKET s, const void* buffer, int length, int flags) {
    return ::syscall(SYS_sendto, s, buffer, static_cast<std::size_t>(length), flags | MSG_NOSIGNAL, nullptr, 0);
}

bool ParsePort(const std::string& text, in_port_t& port) {
    // Five digits can't overflow value, whose largest result is 99999; "65536" gets past this test
    // and is refused by the range check below. The port is written only on success.
    if (text.empty() || text.size() > 5) return false;
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value > 65535) return false;
    port = static_cast<in_port_t>(value);
    return true;
}

} // namespace

int WSAStartup() {
    ++g_startups;
    return 0;
}

int WSACleanup() {
    int current = g_startups.load();
    // Lowers the count only from a positive value. A failed exchange reloads current, so if two
    // threads race for a count of 1, one takes it to 0 and the other sees 0 and stops.
    while (current > 0 && !g_startups.compare_exchange_weak(current, current - 1)) {
    }
    // After a successful exchange current still holds the old count, so a positive value means
    // this call did the lowering.
    if (current > 0) return 0;
    WSASetLastError(WSANOTINITIALISED);
    return SOCKET_ERROR;
}

// Windows keeps one last error for both; so do we.
int WSAGetLastError() { return static_cast<int>(GetLastError()); }
void WSASetLastError(int error) { SetLastError(static_cast<DWORD>(error)); }

int WsaErrorFromErrno(int err) {
    switch (err) {
    case 0: return 0;
    case EINTR: return WSAEINTR;
    case EBADF:
    case ENOTSOCK: return WSAENOTSOCK;
    case EACCES:
    case EPERM: return WSAEACCES;
    case EFAULT: return WSAEFAULT;
    case EINVAL: return WSAEINVAL;
    case EMFILE:
    case ENFILE: return WSAEMFILE;
    // EWOULDBLOCK has the same value on Linux, so a label of its own would be a duplicate case.
    case EAGAIN: return WSAEWOULDBLOCK;
    case EINPROGRESS: return WSAEINPROGRESS;
    case EALREADY: return WSAEALREADY;
    case EDESTADDRREQ: return WSAEDESTADDRREQ;
    case EMSGSIZE: return WSAEMSGSIZE;
    case EPROTOTYPE: return WSAEPROTOTYPE;
    case ENOPROTOOPT: return WSAENOPROTOOPT;
    case EPROTONOSUPPORT: return WSAEPROTONOSUPPORT;
    case EOPNOTSUPP: return WSAEOPNOTSUPP;
    case EAFNOSUPPORT: return WSAEAFNOSUPPORT;
    case EADDRINUSE: return WSAEADDRINUSE;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case ENETDOWN: return WSAENETDOWN;
    case ENETUNREACH: return WSAENETUNREACH;
    case ECONNABORTED: return WSAECONNABORTED;
    case ECONNRESET:
    case EPIPE: return WSAECONNRESET;
    case ENOBUFS:
    case ENOMEM: return WSAENOBUFS;
    case EISCONN: return WSAEISCONN;
    case ENOTCONN: return WSAENOTCONN;
    case ESHUTDOWN: return WSAESHUTDOWN;
    case ETIMEDOUT: return WSAETIMEDOUT;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case EHOSTUNREACH: return WSAEHOSTUNREACH;
    default: return WSAEINVAL;
    }
}

SOCKET Socket(int family, int type, int protocol) {
    if (!Started()) return INVALID_SOCKET;
    // Setting close-on-exec at creation leaves no gap in which another thread could fork and exec
    // with the descriptor open.
    const SOCKET s = ::socket(family, type | SOCK_CLOEXEC, protocol);
    if (s < 0) {
        FailFromErrno();
        return INVALID_SOCKET;
    }
    return s;
}

int Bind(SOCKET s, const sockaddr* address, socklen_t length) {
    if (!Started()) return SOCKET_ERROR;
    return ::bind(s, address, length) == 0 ? 0 : FailFromErrno();
}

int Listen(SOCKET s, int backlog) {
    if (!Started()) return SOCKET_ERROR;
    return ::listen(s, backlog) == 0 ? 0 : FailFromErrno();
}

SOCKET Accept(SOCKET s, sockaddr* address, socklen_t* length) {
    if (!Started()) return INVALID_SOCKET;
    // As on Windows, the accepted socket inherits the listener's blocking mode.
    const int flags = SOCK_CLOEXEC | (IsNonBlocking(s) ? SOCK_NONBLOCK : 0);
    SOCKET accepted;
    do {
        // Linux doesn't pass O_NONBLOCK on from the listener, so the mode has to be requested
        // here.
        accepted = ::accept4(s, address, length, flags);
    } while (accepted < 0 && errno == EINTR);
    if (accepted < 0) {
        FailFromErrno();
        return INVALID_SOCKET;
    }
    return accepted;
}

int Connect(SOCKET s, const sockaddr* address, socklen_t length) {
    if (!Started()) return SOCKET_ERROR;
    // Not repeated on EINTR, unlike the transfers: the attempt carries on in the kernel, and a
    // second call would report EALREADY.
    if (::connect(s, address, length) == 0) return 0;
    if (errno == EINPROGRESS && IsNonBlocking(s)) {
        WSASetLastError(WSAEWOULDBLOCK);  // what a non-blocking connect reports on Windows
        return SOCKET_ERROR;
    }
    return FailFromErrno();
}

int Recv(SOCKET s, void* buffer, int length, int flags) {
    if (!Started()) return SOCKET_ERROR;
    if (length < 0) {
        WSASetLastError(WSAEINVAL);
        return SOCKET_ERROR;
    }
    ssize_t n;
    do {
        n = RawRecv(s, buffer, length, flags);
    } while (n < 0 && errno == EINTR);
    // Zero means the peer closed in an orderly way, or that length was zero. The cast is lossless
    // because n never exceeds length.
    return n < 0 ? FailTransfer(s, flags) : static_cast<int>(n);
}

// May accept fewer bytes than asked and returns that number; SendAll is the one that loops.
int Send(SOCKET s, const void* buffer, int length, int flags) {
    if (!Started()) return SOCKET_ERROR;
    if (length < 0) {
        WSASetLastError(WSAEINVAL);
        return SOCKET_ERROR;
    }
    ssize_t n;
    do {
        n = RawSend(s, buffer, length, flags);
    } while (n < 0 && errno == EINTR);
    return n < 0 ? FailTransfer(s, flags) : static_cast<int>(n);
}

// On false some bytes may already have gone out, and the number isn't reported. A zero length
// succeeds without start-up and without touching the socket.
bool SendAll(SOCKET s, const void* buffer, int length) {
    if (length < 0) {
        WSASetLastError(WSAEINVAL);
        return false;
    }
    if (length > 0 && !Started()) return false;
    const char* bytes = static_cast<const char*>(buffer);
    int sent = 0;
    while (sent < length) {
        // Resumes after what was accepted: if 6 of 10 bytes went, the next call offers 4 from
        // offset 6.
        const ssize_t n = RawSend(s, bytes + sent, length - sent, 0);
        if (n >= 0) {
            sent += static_cast<int>(n);
        } else if (errno != EINTR) {
            FailTransfer(s, 0);
            return false;
        }
    }
    return true;
}

int Shutdown(SOCKET s, int how) {
    if (!Started()) return SOCKET_ERROR;
    return ::shutdown(s, how) == 0 ? 0 : FailFromErrno();
}

int CloseSocket(SOCKET s) {
    if (!Started()) return SOCKET_ERROR;
    // Not retried on EINTR: Linux has already released the descriptor, and its number may by then
    // belong to another thread's file.
    return ::close(s) == 0 ? 0 : FailFromErrno();
}

int SetReceiveTimeout(SOCKET s, DWORD milliseconds) { return SetTimeout(s, SO_RCVTIMEO, milliseconds); }

int SetSendTimeout(SOCKET s, DWORD milliseconds) { return SetTimeout(s, SO_SNDTIMEO, milliseconds); }

int SetReuseAddress(SOCKET s, bool on) {
    if (!Started()) return SOCKET_ERROR;
    const int value = on ? 1 : 0;
    return ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &value, sizeof value) == 0 ? 0 : FailFromErrno();
}

int SetNonBlocking(SOCKET s, bool on) {
    if (!Started()) return SOCKET_ERROR;
    const int flags = ::fcntl(s, F_GETFL);
    if (flags < 0) return FailFromErrno();
    // Starts from the current flags so that the other status flags survive.
    const int wanted = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return ::fcntl(s, F_SETFL, wanted) == 0 ? 0 : FailFromErrno();
}

int SetNoDelay(SOCKET s, bool on) {
    if (!Started()) return SOCKET_ERROR;
    const int value = on ? 1 : 0;
    return ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &value, sizeof value) == 0 ? 0 : FailFromErrno();
}

int WaitReadable(SOCKET s, DWORD milliseconds) {
    if (!Started()) return SOCKET_ERROR;
    pollfd entry{s, POLLIN, 0};
    // INFINITE is tested first because it would otherwise be capped as a large number. Poll waits
    // forever on -1; 3000000000 ms is cut to 2147483647.
    const int timeout = milliseconds == INFINITE ? -1
                        : milliseconds > static_cast<DWORD>(INT32_MAX) ? INT32_MAX
                                                                       : static_cast<int>(milliseconds);
    int ready;
    do {
        ready = ::poll(&entry, 1, timeout);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) return FailFromErrno();
    if (ready == 0) return 0;
    // Poll reports a descriptor that isn't open through revents and still counts it as ready.
    if (entry.revents & POLLNVAL) {
        WSASetLastError(WSAENOTSOCK);
        return SOCKET_ERROR;
    }
    return 1;  // data, an orderly close or an error: a receive will not block
}

bool ParseEndpoint(const char* text, sockaddr_in& out) {
    if (!text) return false;
    const std::string all(text);
    const auto colon = all.rfind(':');
    const std::string host = colon == std::string::npos ? std::string() : all.substr(0, colon);
    const std::string port = colon == std::string::npos ? all : all.substr(colon + 1);
    sockaddr_in result{};
    result.sin_family = AF_INET;
    in_port_t number = 0;
    if (!ParsePort(port, number)) return false;
    result.sin_port = htons(number);
    if (host.empty()) {
        result.sin_addr.s_addr = htonl(INADDR_ANY);
    } else if (::inet_pton(AF_INET, host.c_str(), &result.sin_addr) != 1) {
        return false;
    }
    out = result;
    return true;
}

// Tells the caller which port the system picked after a bind to port 0. A result of 0 can also
// mean an unbound socket or another address family; only a failed getsockname sets the last error.
int LocalPort(SOCKET s) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        FailFromErrno();
        return 0;
    }
    if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
    return 0;
}

} // namespace plat
