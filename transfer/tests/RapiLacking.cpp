// A remote-API library that lacks CeFindClose, to check how the wrapper binds a missing function.
#include "platform/Types.h"
#include <atomic>

namespace {
std::atomic<int> g_lastErrorCalls{0};
}

extern "C" {
QUELVA_EXPORT unsigned CeGetLastError() {
    ++g_lastErrorCalls;
    return 1234;
}
QUELVA_EXPORT int RapiLackingLastErrorCalls() { return g_lastErrorCalls; }
}
