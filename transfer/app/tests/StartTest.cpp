// The Start command: the host's command line, the question about another instrument, and the
// dialog while the host runs.
#include "DialogFixture.h"

namespace app::test {
namespace {

using HostStart = DialogFixture;

// Each test prepares a profile, a device serial and a tool folder, presses Start or calls OnStart,
// and then looks at what the started program left in Quelva.args: one argument per line, with the
// working folder last. This helper splits that file into lines. The registry values show which
// folders the host was given, and the scripted prompter shows whether a question was asked. The
// host is a separate process, so its file and its end are waited for, not read at once.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

struct StartCase {
    const char* name;
    bool connected;
    // Set in the rows without a connection too, so there the missing connection alone must lead to
    // NOHARDWARE.
    const char* deviceSerial;
    bool modulePresent;
    int answer;                        // to the question, when one is asked
    bool asks;
    std::vector<std::string> arguments;  // empty: no host started
};

// One fixture serves all rows, so each turn of the loop has to undo what the row before it left.
// The question is expected only when a connected instrument has another serial number than the
// profile: "ab1234" against AB1234 asks nothing, ZZ9999 asks. Yes starts the host with NOHARDWARE,
// and No starts nothing.
TEST_F(HostStart, StartsTheHostWithTheCommandLineForTheCase) {
    const StartCase cases[] = {
        {"same_instrument", true, "AB1234", true, 0, false, {"QLVA73UI", "NSER", "REMOTESERIALPORT"}},
        {"same_instrument_other_case", true, "ab1234", true, 0, false, {"QLVA73UI", "NSER", "REMOTESERIALPORT"}},
        {"no_instrument", false, "AB1234", true, 0, false, {"QLVA73UI", "NSER", "REMOTESERIALPORT", "NOHARDWARE"}},
        {"other_instrument_yes", true, "ZZ9999", true, plat::gui::IDYES, true,
         {"QLVA73UI", "NSER", "REMOTESERIALPORT", "NOHARDWARE"}},
        {"other_instrument_no", true, "ZZ9999", true, plat::gui::IDNO, true, {}},
        {"basic_module_same", true, "AB1234", false, 0, false, {"QELBASICPCUI", "NSER", "REMOTESERIALPORT"}},
        {"basic_module_none", false, "AB1234", false, 0, false,
         {"QELBASICPCUI", "NSER", "REMOTESERIALPORT", "NOHARDWARE"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialog_.reset();
        // A marker value: if it is still there after a refusal, Start did not touch the registry.
        plat::RegSetString(plat::HKEY_CURRENT_USER, u"software\\quelva2", u"RootDirectory", u"untouched");
        // A file left by the previous row would satisfy the wait below before this row's host has
        // written its own.
        fs::remove(tool_ / "Quelva.args");
        if (c.modulePresent) WriteTree(tool_, {{"QuelvaK73UI.ui", "module"}});
        else fs::remove(tool_ / "QuelvaK73UI.ui");
        WriteTree(profiles_ / "AB1234", {{"serial.txt", "AB1234"}, {"Settings/a.dat", "a"}});
        SetDeviceSerial(c.deviceSerial);
        // A new prompter for each row starts with no recorded boxes, so the count below belongs to
        // this row alone. It is installed before the dialog opens.
        prompter_ = std::make_shared<plat::gui::ScriptedPrompter>(plat::gui::IDOK);
        if (c.answer) prompter_->Answer(c.answer);
        plat::gui::SetPrompter(prompter_);
        Open();
        if (c.connected) Connect();
        // Start is disabled in a fresh dialog and becomes available only after the first poll.
        dialog_->OnTimer(kPollTimerId);
        ASSERT_TRUE(Button(IDC_START)->isEnabled());
        Button(IDC_START)->click();
        EXPECT_EQ(prompter_->Boxes().size(), c.asks ? 1u : 0u);
        if (c.arguments.empty()) {
            EXPECT_FALSE(dialog_->IsHostRunning());
            EXPECT_EQ(Registry(u"RootDirectory"), u"untouched");
            continue;
        }
        ASSERT_TRUE(WaitFor([&] { return fs::exists(tool_ / "Quelva.args"); }));
        auto lines = Lines(ReadText(tool_ / "Quelva.args"));
        ASSERT_FALSE(lines.empty());
        // The host must run in the tool's folder. The line is checked and removed first, which
        // leaves just the arguments for comparison with the row.
        EXPECT_EQ(lines.back(), "cwd=" + fs::canonical(tool_).string());
        lines.pop_back();
        EXPECT_EQ(lines, c.arguments);
        EXPECT_TRUE(Registry(u"RootDirectory").ends_with(u"\\Profiles\\AB1234"));
        EXPECT_TRUE(Registry(u"SettingsDirectory").ends_with(u"\\AB1234\\Settings"));
        EXPECT_TRUE(Registry(u"DataDirectory").ends_with(u"\\Profiles\\AB1234"));  // no Data folder
        // The host has to end before the next row resets the dialog and changes the files in the
        // same folder.
        ASSERT_TRUE(WaitFor([&] { return !dialog_->IsHostRunning(); }));
    }
}

TEST_F(HostStart, TheHostInAFolderWithBlanksGetsItsArgumentsWhole) {
    // Blanks, a semicolon and $(x) would be split or expanded if the path went through a shell.
    tool_ = folder_ / "my tools; $(x)";
    fs::create_directories(tool_);
    fs::copy_file(plat::FromU16(plat::ProgramFolder()) / "HostStandIn", tool_ / "Quelva");
    WriteTree(profiles_ / "AB1234", {{"serial.txt", "AB1234"}});
    Open();
    dialog_->OnTimer(kPollTimerId);
    Button(IDC_START)->click();
    ASSERT_TRUE(WaitFor([&] { return fs::exists(tool_ / "Quelva.args"); }));
    // This folder has no QuelvaK73UI.ui, so the basic module is named.
    EXPECT_EQ(Lines(ReadText(tool_ / "Quelva.args"))[0], "QELBASICPCUI");
    ASSERT_TRUE(WaitFor([&] { return !dialog_->IsHostRunning(); }));
}

TEST_F(HostStart, WhileTheHostRunsThePollGivesBackNeitherImportNorStartNorProfileChanges) {
    WriteTree(profiles_ / "AB1234", {{"serial.txt", "AB1234"}});
    SetDeviceSerial("AB1234");
    // Must exist before Start: the host is kept running until this file is removed further down,
    // which gives the test time to poll.
    WriteTree(tool_, {{"Quelva.hold", ""}});
    auto& dialog = Open();
    Connect();
    dialog.OnTimer(kPollTimerId);
    Button(IDC_START)->click();
    ASSERT_TRUE(WaitFor([&] { return fs::exists(tool_ / "Quelva.args"); }));
    EXPECT_TRUE(dialog.IsHostRunning());
    EXPECT_EQ(dialog.StatusText(), u"Hostdesk is running. Please wait");
    EXPECT_FALSE(dialog.IsBusy());
    EXPECT_TRUE(dialog.IsPollTimerActive());
    // The poll recomputes the buttons, and with an instrument connected and a profile present it
    // would enable import and Start again if it ignored the running host. Export stays available.
    dialog.OnTimer(kPollTimerId);
    for (int id : {IDC_IMPORT, IDC_IMPORT_DATA, IDC_START}) EXPECT_FALSE(Button(id)->isEnabled()) << id;
    EXPECT_FALSE(plat::gui::FindControl(&dialog, IDC_PROFILES)->isEnabled());
    EXPECT_TRUE(Button(IDC_EXPORT)->isEnabled());

    fs::remove(tool_ / "Quelva.hold");
    ASSERT_TRUE(WaitFor([&] { return !dialog.IsHostRunning(); }));
    for (int id : {IDC_IMPORT, IDC_IMPORT_DATA, IDC_START}) EXPECT_TRUE(Button(id)->isEnabled()) << id;
    EXPECT_TRUE(plat::gui::FindControl(&dialog, IDC_PROFILES)->isEnabled());
    EXPECT_FALSE(dialog.isMinimized());
}

// Two refusals in one dialog: first the profile folder lacks serial.txt, then the file is there
// but the host program is gone. The second press needs no new poll.
TEST_F(HostStart, RefusesWithoutTheProfilesSerialFileOrAHostProgram) {
    fs::create_directories(profiles_ / "AB1234");
    auto& dialog = Open();
    dialog.OnTimer(kPollTimerId);
    Button(IDC_START)->click();
    EXPECT_EQ(dialog.StatusText(), u"Failed to read serial.txt on pc.");
    EXPECT_FALSE(fs::exists(tool_ / "Quelva.args"));

    WriteTree(profiles_ / "AB1234", {{"serial.txt", "AB1234"}});
    fs::remove(tool_ / "Quelva");
    Button(IDC_START)->click();
    EXPECT_TRUE(dialog.StatusText().starts_with(u"Fail to run Quelva software. Error code = "));
    // The prefix alone would also accept code 0, which would tell the operator nothing about the
    // failure.
    EXPECT_NE(dialog.StatusText(), u"Fail to run Quelva software. Error code = 0");
    EXPECT_FALSE(dialog.IsHostRunning());
}

TEST_F(HostStart, WithNoProfileSelectedNothingStarts) {
    auto& dialog = Open();
    dialog.OnTimer(kPollTimerId);
    // Called directly, so the command's own check is tested whatever state the button is in.
    dialog.OnStart();
    EXPECT_EQ(dialog.StatusText(), u"NO serial number is selected");
}

} // namespace
} // namespace app::test
