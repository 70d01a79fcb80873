// Socket error texts.
#include "bridge/SocketErrorText.h"
#include "platform/Sockets.h"

// Maps a socket error code to a constant text that the caller must not free, with one shared text
// for codes outside the list.
const char16_t* SocketErrorText(int wsaError) {
    switch (wsaError) {
    case plat::WSAEINTR: return u"Socket error: socket was closed";
    case plat::WSAEFAULT: return u"Socket error: no resources";
    case plat::WSAEINVAL: return u"Socket error: invalid parameter";
    case plat::WSAEINPROGRESS: return u"Socket error: blocking call in progress";
    case plat::WSAENOTSOCK: return u"Socket error: not a socket";
    case plat::WSAENETDOWN: return u"Socket error: network failed";
    case plat::WSANOTINITIALISED: return u"Socket error: not initialised";
    default: return u"Socket error: unknown";
    }
}

// Call it right after the failing operation, since a later socket call may replace the error.
const char16_t* SocketErrorText() { return SocketErrorText(plat::WSAGetLastError()); }
