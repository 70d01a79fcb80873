// Second process for the platform tests. Modes:
//   args OUTFILE ARG...      writes the working folder and every argument, each ended by a NUL
//   exit CODE                ends with that code
//   mutex NAME READYFILE     holds the named mutex, writes READYFILE, then waits to be ended
//   sleep READYFILE          writes READYFILE and waits to be ended
//   stubborn READYFILE       the same, but ignores SIGTERM
#include "platform/Kernel.h"
#include "platform/Text.h"

#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

void WriteReady(const char* path) { std::ofstream(path) << "ready"; }

[[noreturn]] void WaitToBeEnded() {
    for (;;) ::pause();
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string mode = argv[1];
    if (mode == "args" && argc >= 3) {
        std::ofstream out(argv[2], std::ios::binary);
        char cwd[PATH_MAX];
        out << (::getcwd(cwd, sizeof cwd) ? cwd : "") << '\0';
        for (int i = 3; i < argc; ++i) out << argv[i] << '\0';
        return 0;
    }
    if (mode == "exit" && argc == 3) return std::atoi(argv[2]);
    if (mode == "mutex" && argc == 4) {
        plat::HANDLE mutex = plat::CreateMutex(true, plat::FromUtf8(argv[2]).c_str());
        if (!mutex || plat::GetLastError() == plat::ERROR_ALREADY_EXISTS) return 3;
        WriteReady(argv[3]);
        WaitToBeEnded();
    }
    if (mode == "sleep" && argc == 3) {
        WriteReady(argv[2]);
        WaitToBeEnded();
    }
    if (mode == "stubborn" && argc == 3) {
        ::signal(SIGTERM, SIG_IGN);
        WriteReady(argv[2]);
        WaitToBeEnded();
    }
    return 2;
}
