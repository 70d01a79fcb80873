// A small module for the loader tests: one export by name, one hidden function, and a call
// into the platform to show that kernel handles work across modules.
#include "platform/Kernel.h"

namespace {
int HiddenHelper() { return 7; }
} // namespace

extern "C" QUELVA_EXPORT int TestModuleAnswer() { return 35 + HiddenHelper(); }

extern "C" int TestModuleNotExported() { return 1; }

extern "C" QUELVA_EXPORT bool TestModuleSetEvent(plat::HANDLE event) { return plat::SetEvent(event); }
