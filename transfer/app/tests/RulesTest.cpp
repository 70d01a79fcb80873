// The button rules and the host's command lines, as tables.
#include "app/ButtonRules.h"
#include "app/HostCommand.h"
#include <gtest/gtest.h>

namespace app {
namespace {

// Two tables of rows are checked against the pure rules behind the dialog. Each button row feeds
// one set of inputs to ComputeButtons and compares the ten resulting flags, and each command row
// does the same for HostArguments. No dialog, registry or process is involved. The rows are filled
// by position, so a field added to or moved in ButtonInputs or ButtonStates shifts the meaning of
// every row.
struct ButtonCase {
    const char* name;
    ButtonInputs in;
    ButtonStates out;
};

// Fields: connected, busy, appRunning, appPolled, profileExists, selectedConnected, hostRunning.
// Out: import, export, settings, importData, exportData, exit, cancel, closeApp, start, profileList.
const ButtonCase kButtonCases[] = {
    {"fresh_dialog", {false, false, false, false, false, false, false},
     {false, false, false, false, false, true, false, false, false, true}},
    {"disconnected_after_poll", {false, false, false, true, false, false, false},
     {false, false, false, false, false, true, false, false, true, true}},
    {"connected_without_profile", {true, false, false, true, false, true, false},
     {true, true, true, false, false, true, false, false, true, true}},
    {"connected_with_profile", {true, false, false, true, true, true, false},
     {true, true, true, true, true, true, false, false, true, true}},
    {"busy", {true, true, false, true, true, true, false},
     {false, false, false, false, false, false, true, false, false, true}},
    {"app_running_selected_connected", {true, false, true, true, true, true, false},
     {false, false, false, false, false, true, false, true, false, true}},
    {"app_running_other_selected", {true, false, true, true, true, false, false},
     {false, false, false, false, false, true, false, true, true, true}},
    {"app_running_while_busy", {true, true, true, true, true, true, false},
     {false, false, false, false, false, false, true, false, false, true}},
    // The poll while the host runs must not give back import, start or another selection.
    {"host_running_connected", {true, false, false, true, true, true, true},
     {false, true, true, false, true, true, false, false, false, false}},
    {"host_running_disconnected", {false, false, false, true, false, false, true},
     {false, false, false, false, false, true, false, false, false, false}},
};

class ButtonRules : public ::testing::TestWithParam<ButtonCase> {};

// Each flag has its own EXPECT, so one wrong row reports all its wrong buttons at once. In the
// "busy" row, for example, only cancel and profileList may come out true, although the same inputs
// without busy allow import, export and start.
TEST_P(ButtonRules, EnableTheButtonsTheStateAllows) {
    const ButtonStates s = ComputeButtons(GetParam().in);
    const ButtonStates& e = GetParam().out;
    EXPECT_EQ(s.importToPc, e.importToPc);
    EXPECT_EQ(s.exportToDevice, e.exportToDevice);
    EXPECT_EQ(s.settings, e.settings);
    EXPECT_EQ(s.importData, e.importData);
    EXPECT_EQ(s.exportData, e.exportData);
    EXPECT_EQ(s.exit, e.exit);
    EXPECT_EQ(s.cancel, e.cancel);
    EXPECT_EQ(s.closeApp, e.closeApp);
    EXPECT_EQ(s.start, e.start);
    EXPECT_EQ(s.profileList, e.profileList);
}

// The row's name becomes part of the test's name, which GoogleTest accepts only when it is unique
// and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, ButtonRules, ::testing::ValuesIn(kButtonCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct CommandCase {
    bool modulePresent;
    bool withInstrument;
    std::vector<std::u16string> arguments;
};

// The two flags act independently: modulePresent picks the first argument, and a false
// withInstrument appends NOHARDWARE at the end. The four rows cover every combination, and
// comparing whole vectors also fixes the order and number of arguments.
TEST(HostCommandLine, ChoosesTheModuleAndTheHardwareSwitch) {
    const CommandCase cases[] = {
        {true, true, {u"QLVA73UI", u"NSER", u"REMOTESERIALPORT"}},
        {true, false, {u"QLVA73UI", u"NSER", u"REMOTESERIALPORT", u"NOHARDWARE"}},
        {false, true, {u"QELBASICPCUI", u"NSER", u"REMOTESERIALPORT"}},
        {false, false, {u"QELBASICPCUI", u"NSER", u"REMOTESERIALPORT", u"NOHARDWARE"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HostArguments(c.modulePresent, c.withInstrument), c.arguments)
            << c.modulePresent << " " << c.withInstrument;
    }
}

} // namespace
} // namespace app
