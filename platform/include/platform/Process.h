// Starting programs (never through a shell), listing running processes and ending one.
#pragma once
#include "platform/Kernel.h"
#include <string>
#include <vector>

namespace plat {

// Starts program with the given arguments (argv[1..]); no shell is involved. A bare program
// name is looked up in the program's folder, then along PATH. The returned handle is signalled
// when the process ends (GetExitCodeProcess then gives its code: the exit status, the code given
// to TerminateProcess, or 128 + the signal that ended it). Null on failure with GetLastError set
// (ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, 267 for a missing working folder).
PLAT_API HANDLE CreateProcess(std::u16string_view program, const std::vector<std::u16string>& arguments,
                              DWORD* processId = nullptr, std::u16string_view workingFolder = {});
PLAT_API bool GetExitCodeProcess(HANDLE process, DWORD* exitCode);  // STILL_ACTIVE while running
PLAT_API DWORD GetCurrentProcessId();

struct ProcessEntry {
    DWORD processId = 0;
    std::u16string exeFile;  // executable file name without folder
    std::u16string exePath;  // full path where known
};
// A snapshot of the running processes of this machine.
PLAT_API std::vector<ProcessEntry> ListProcesses();
// Ends the process with that id (SIGKILL after SIGTERM grace); false when it cannot.
PLAT_API bool TerminateProcess(DWORD processId, DWORD exitCode);

// The process priority class, best effort.
// Applied as nice values where permitted; an unknown class fails with ERROR_INVALID_PARAMETER.
constexpr DWORD NORMAL_PRIORITY_CLASS = 0x20;
constexpr DWORD IDLE_PRIORITY_CLASS = 0x40;
constexpr DWORD HIGH_PRIORITY_CLASS = 0x80;
constexpr DWORD REALTIME_PRIORITY_CLASS = 0x100;
constexpr DWORD BELOW_NORMAL_PRIORITY_CLASS = 0x4000;
constexpr DWORD ABOVE_NORMAL_PRIORITY_CLASS = 0x8000;
PLAT_API bool SetPriorityClass(DWORD priorityClass);

} // namespace plat
