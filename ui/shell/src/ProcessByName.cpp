// Ending a program by its executable name.
#include "shell/ProcessByName.h"
#include "platform/Process.h"
#include "platform/Text.h"

namespace {

// Finds a running program by name, ignoring case and an .exe ending on either side, and ends the
// first match.
std::u16string_view WithoutExe(std::u16string_view name) {
    if (name.size() > 4 && plat::EqualsNoCase(name.substr(name.size() - 4), u".exe")) name.remove_suffix(4);
    return name;
}

} // namespace

plat::DWORD FindProcessByName(std::u16string_view name) {
    const std::u16string_view wanted = WithoutExe(name);
    // An empty name would otherwise match a process entry whose name is empty.
    if (wanted.empty()) return 0;
    for (const plat::ProcessEntry& entry : plat::ListProcesses())
        if (plat::EqualsNoCase(WithoutExe(entry.exeFile), wanted)) return entry.processId;
    return 0;
}

bool TerminateProcessByName(std::u16string_view name) {
    const plat::DWORD pid = FindProcessByName(name);
    // 0 stands for not found and must not reach TerminateProcess.
    return pid != 0 && plat::TerminateProcess(pid, 9);
}
