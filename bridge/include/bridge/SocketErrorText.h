// The status texts for socket failures, shared by the listener and the port servers.
#pragma once

// The text for a Windows Sockets error code; "Socket error: unknown" for codes without one.
const char16_t* SocketErrorText(int wsaError);
// The same for the calling thread's last socket error.
const char16_t* SocketErrorText();
