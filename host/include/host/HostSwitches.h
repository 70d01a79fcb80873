// The host's command-line switches: the flags handed to the UI component and to the system start,
// the UI choice and the hide flag.
#pragma once
#include <cstdint>
#include <string_view>

namespace host {

struct HostSwitches {
    std::uint32_t flags = 0;
    // 0 none (the built-in dialog UI), 1 to 7 a row of the UI table.
    int uiChoice = 0;
    bool hideUi = false;
};

// Tokens are cut at spaces and matched without regard to letter case; unknown tokens are ignored.
HostSwitches ParseCommandLine(std::u16string_view commandLine);

} // namespace host
