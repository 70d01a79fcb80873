// The module-wide spectrum view flags; lost at exit, never stored.
#include "display/SpectrumDisplayFlags.h"
#include <atomic>

namespace {
std::atomic<bool> g_cursorReadout{true};
std::atomic<bool> g_lineIdentify{false};
} // namespace

void SetSpectrumCursorReadout(bool on) { g_cursorReadout = on; }
bool SpectrumCursorReadout() { return g_cursorReadout; }
void SetSpectrumLineIdentify(bool on) { g_lineIdentify = on; }
bool SpectrumLineIdentify() { return g_lineIdentify; }
