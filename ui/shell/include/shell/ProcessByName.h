// Finding and ending a running program by its executable name. The name must match exactly
// (ignoring letter case and a ".exe" ending), never as a part of another program's name.
#pragma once
#include "platform/Types.h"
#include <string_view>

plat::DWORD FindProcessByName(std::u16string_view name);
// Ends the first such process with exit code 9; nothing when none runs.
bool TerminateProcessByName(std::u16string_view name);
