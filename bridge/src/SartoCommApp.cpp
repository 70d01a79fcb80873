// The bridge program's command line and its version record.
#include "bridge/SartoCommApp.h"
#include "bridge/HandheldFiles.h"
#include "common/Folders.h"
#include "platform/Sockets.h"
#include "platform/Text.h"

#ifndef SARTOCOMM_VERSION_MAJOR
// Only the major number is tested, so a build that sets it has to set the other three as well.
// With none set the version is 0.0.0.0.
#define SARTOCOMM_VERSION_MAJOR 0
#define SARTOCOMM_VERSION_MINOR 0
#define SARTOCOMM_VERSION_PATCH 0
#define SARTOCOMM_VERSION_TWEAK 0
#endif

// Turns the program's arguments into options, and keeps the build's four version numbers as dotted
// text in the registry. Parsing stops at the first bad argument with the error filled in, while
// options read before it stay in the result, so a caller has to look at the error first. An option
// that comes last without its value falls through to the unknown-argument case. RecordVersion and
// ReadVersion meet only through the shared key and value name.
CSartoCommApp::CommandLine CSartoCommApp::ParseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine line;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (argument == "--help" || argument == "-h") {
            line.help = true;
        } else if (argument == "--listen" && hasValue) {
            sockaddr_in address{};
            if (!plat::ParseEndpoint(arguments[++i].c_str(), address)) {
                line.error = "--listen needs ADDRESS:PORT, for example 127.0.0.1:5000";
                return line;
            }
            line.options.listenAddress = address;
        } else if (argument == "--devices" && hasValue) {
            const std::string kind = arguments[++i];
            if (kind != "sim" && kind != "hw") {
                line.error = "--devices is sim or hw";
                return line;
            }
            line.devices = kind;
        } else {
            line.error = "unknown argument: " + argument;
            return line;
        }
    }
    return line;
}

const char* CSartoCommApp::Usage() {
    return "Usage: SartoComm [--listen ADDRESS:PORT] [--devices sim|hw]\n"
           "  --listen   address and port to serve (default: all interfaces, port 5000)\n"
           "  --devices  simulated devices or this machine's drivers (default: hw where present, else sim)\n"
           "The port-5000 protocol has no authentication: restrict it to a trusted address.\n";
}

std::u16string CSartoCommApp::CommVersionText(std::uint32_t mostSignificant, std::uint32_t leastSignificant) {
    return plat::Format(u"%u.%u.%u.%u", mostSignificant >> 16, mostSignificant & 0xFFFF, leastSignificant >> 16,
                        leastSignificant & 0xFFFF);
}

void CSartoCommApp::FileVersion(std::uint32_t& mostSignificant, std::uint32_t& leastSignificant) {
    mostSignificant = (std::uint32_t{SARTOCOMM_VERSION_MAJOR} << 16) | SARTOCOMM_VERSION_MINOR;
    leastSignificant = (std::uint32_t{SARTOCOMM_VERSION_PATCH} << 16) | SARTOCOMM_VERSION_TWEAK;
}

bool CSartoCommApp::RecordVersion() {
    std::uint32_t ms = 0;
    std::uint32_t ls = 0;
    FileVersion(ms, ls);
    return handheld::WriteRegistryString(plat::HKEY_LOCAL_MACHINE, handheld::kInstallationKey, u"CommVersion",
                                         CommVersionText(ms, ls), true);
}

std::u16string CSartoCommApp::ReadVersion() {
    std::u16string version;
    // A failed read yields an empty text, whatever the call left in the variable.
    if (!ReadRegistryString(plat::HKEY_LOCAL_MACHINE, handheld::kInstallationKey, u"CommVersion", version)) {
        version.clear();
    }
    return version;
}
