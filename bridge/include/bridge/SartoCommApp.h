// Start-up of the bridge program: its version in the registry ("CommVersion") and the options
// of the Linux build (--listen ADDRESS:PORT, --devices sim|hw).
#pragma once
#include "bridge/SartoCommDlg.h"
#include <optional>
#include <string>
#include <vector>

class CSartoCommApp {
public:
    struct CommandLine {
        BridgeOptions options;
        std::optional<std::string> devices;  // "sim" or "hw"; unset: hw where present, else sim
        bool help = false;
        std::string error;  // set when the arguments are not understood
    };

    // Reads the program's arguments (without the program name).
    static CommandLine ParseCommandLine(const std::vector<std::string>& arguments);
    static const char* Usage();

    // "a.b.c.d" from the most and least significant halves of the program's file version.
    static std::u16string CommVersionText(std::uint32_t mostSignificant, std::uint32_t leastSignificant);
    // The program's version as its file carries it.
    static void FileVersion(std::uint32_t& mostSignificant, std::uint32_t& leastSignificant);
    // Writes "CommVersion" under HKEY_LOCAL_MACHINE software\quelva2, flushed.
    static bool RecordVersion();
    // The "CommVersion" text, empty when missing.
    static std::u16string ReadVersion();
};
