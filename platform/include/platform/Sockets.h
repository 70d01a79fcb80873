// A thin layer over POSIX sockets that reports failures with the WSA codes and never raises
// SIGPIPE.
#pragma once
#include "platform/Kernel.h"
#include "platform/Types.h"
#include <netinet/in.h>
#include <sys/socket.h>

namespace plat {

using SOCKET = int;
constexpr SOCKET INVALID_SOCKET = -1;
constexpr int SOCKET_ERROR = -1;

constexpr int WSAEINTR = 10004;
constexpr int WSAEBADF = 10009;
constexpr int WSAEACCES = 10013;
constexpr int WSAEFAULT = 10014;
constexpr int WSAEINVAL = 10022;
constexpr int WSAEMFILE = 10024;
constexpr int WSAEWOULDBLOCK = 10035;
constexpr int WSAEINPROGRESS = 10036;
constexpr int WSAEALREADY = 10037;
constexpr int WSAENOTSOCK = 10038;
constexpr int WSAEDESTADDRREQ = 10039;
constexpr int WSAEMSGSIZE = 10040;
constexpr int WSAEPROTOTYPE = 10041;
constexpr int WSAENOPROTOOPT = 10042;
constexpr int WSAEPROTONOSUPPORT = 10043;
constexpr int WSAEOPNOTSUPP = 10045;
constexpr int WSAEAFNOSUPPORT = 10047;
constexpr int WSAEADDRINUSE = 10048;
constexpr int WSAEADDRNOTAVAIL = 10049;
constexpr int WSAENETDOWN = 10050;
constexpr int WSAENETUNREACH = 10051;
constexpr int WSAECONNABORTED = 10053;
constexpr int WSAECONNRESET = 10054;
constexpr int WSAENOBUFS = 10055;
constexpr int WSAEISCONN = 10056;
constexpr int WSAENOTCONN = 10057;
constexpr int WSAESHUTDOWN = 10058;
constexpr int WSAETIMEDOUT = 10060;
constexpr int WSAECONNREFUSED = 10061;
constexpr int WSAEHOSTUNREACH = 10065;
constexpr int WSANOTINITIALISED = 10093;

// WSAGetLastError is the thread's GetLastError, as on Windows.
// Counted start-up: calls before WSAStartup (or after the last WSACleanup) fail with
// WSANOTINITIALISED, as on Windows.
PLAT_API int WSAStartup();
PLAT_API int WSACleanup();
PLAT_API int WSAGetLastError();
PLAT_API void WSASetLastError(int error);
PLAT_API int WsaErrorFromErrno(int err);

PLAT_API SOCKET Socket(int family, int type, int protocol);
PLAT_API int Bind(SOCKET s, const sockaddr* address, socklen_t length);
PLAT_API int Listen(SOCKET s, int backlog);
PLAT_API SOCKET Accept(SOCKET s, sockaddr* address, socklen_t* length);
PLAT_API int Connect(SOCKET s, const sockaddr* address, socklen_t length);
// Bytes moved, 0 on orderly close (recv), SOCKET_ERROR with WSAGetLastError set. A receive or
// send time-out on a blocking socket fails with WSAETIMEDOUT; interrupted calls are restarted.
PLAT_API int Recv(SOCKET s, void* buffer, int length, int flags = 0);
PLAT_API int Send(SOCKET s, const void* buffer, int length, int flags = 0);
// Sends all bytes or fails.
PLAT_API bool SendAll(SOCKET s, const void* buffer, int length);
PLAT_API int Shutdown(SOCKET s, int how);
PLAT_API int CloseSocket(SOCKET s);
PLAT_API int SetReceiveTimeout(SOCKET s, DWORD milliseconds);  // 0: none
PLAT_API int SetSendTimeout(SOCKET s, DWORD milliseconds);
PLAT_API int SetReuseAddress(SOCKET s, bool on);
// Non-blocking mode (ioctlsocket FIONBIO): calls that would block fail with WSAEWOULDBLOCK.
PLAT_API int SetNonBlocking(SOCKET s, bool on);
// TCP_NODELAY: no coalescing of small sends.
PLAT_API int SetNoDelay(SOCKET s, bool on);
// Waits until s is readable; 1 ready, 0 time-out, SOCKET_ERROR on failure.
// INFINITE waits without time-out.
PLAT_API int WaitReadable(SOCKET s, DWORD milliseconds);
// "127.0.0.1:5000", "0.0.0.0:0", ":5000" or "5000" into an IPv4 address; false when malformed.
PLAT_API bool ParseEndpoint(const char* text, sockaddr_in& out);
// The port a bound socket got (for ephemeral ports), 0 on failure.
PLAT_API int LocalPort(SOCKET s);

} // namespace plat
