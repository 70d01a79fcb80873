// Command-line switches of the host.
#include "host/HostSwitches.h"
#include "interfaces/QelSystemControl.h"
#include "platform/Text.h"

#include <vector>

namespace host {
namespace {

// Turns the command line into a HostSwitches value: the line is cut into tokens, and each is tried
// against the rules from left to right. Plain flags only add up, while the UI choice and the
// NSER/NCLI pair follow the last token that sets them. Tokens are views into the caller's text,
// which must stay alive during the parse; repeated spaces give no empty tokens.
std::vector<std::u16string_view> Tokens(std::u16string_view line) {
    std::vector<std::u16string_view> tokens;
    std::size_t pos = 0;
    while (pos < line.size()) {
        const std::size_t start = line.find_first_not_of(u' ', pos);
        if (start == std::u16string_view::npos) break;
        std::size_t end = line.find(u' ', start);
        if (end == std::u16string_view::npos) end = line.size();
        tokens.push_back(line.substr(start, end - start));
        pos = end;
    }
    return tokens;
}

bool Is(std::u16string_view token, std::u16string_view name) { return plat::EqualsNoCase(token, name); }
bool StartsWith(std::u16string_view token, std::u16string_view prefix) {
    return token.size() >= prefix.size() && plat::EqualsNoCase(token.substr(0, prefix.size()), prefix);
}

struct UiSwitch {
    const char16_t* name;
    int choice;
};
// The choices are keys for LookupUi, and 5 must stay equal to kAnalyserUiChoice, which
// ContinueWithUi compares against.
constexpr UiSwitch kUiSwitches[] = {
    {u"QELMDIUI", 1}, {u"QELPPCUI", 2},     {u"QELMBUI", 3},     {u"QLVA73UI", 5},
    {u"QELBASICPCUI", 7}, {u"VEZIROR", 6}, {u"QELKITERZUI", 4},
};

} // namespace

HostSwitches ParseCommandLine(std::u16string_view commandLine) {
    HostSwitches result;
    // Every rule is tried on every token: a token may match more than one.
    for (std::u16string_view token : Tokens(commandLine)) {
        if (Is(token, u"DEBUG")) result.flags |= kSwitchDebug;
        if (Is(token, u"SIM")) result.flags |= kSwitchSim;
        if (Is(token, u"TEST")) result.flags |= kSwitchTest;
        // Only the start of the token counts; the rest is dropped. Each of the pair clears the
        // other, so "NSER NCLI" leaves just kSwitchNcli set.
        if (StartsWith(token, u"NSER")) {
            result.flags |= kSwitchNser;
            result.flags &= ~static_cast<std::uint32_t>(kSwitchNcli);
        }
        if (StartsWith(token, u"NCLI")) {
            result.flags |= kSwitchNcli;
            result.flags &= ~static_cast<std::uint32_t>(kSwitchNser);
        }
        // A later name overwrites an earlier one: "QELMBUI VEZIROR" sets 3, then 6.
        for (const UiSwitch& ui : kUiSwitches)
            if (Is(token, ui.name)) result.uiChoice = ui.choice;
        if (Is(token, u"HIDEUI")) result.hideUi = true;
        if (Is(token, u"NOHARDWARE")) result.flags |= kSwitchNoHardware;
    }
    return result;
}

} // namespace host
