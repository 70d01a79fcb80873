// The transfer tool's dialog driven by its buttons against the simulated handheld.
#include "DialogFixture.h"
#include "EngineRun.h"
#include "app/TransferToolStrings.h"
#include "platform/gui/LayoutAuditTesting.h"
#include <QDir>

namespace app::test {
namespace {

// Drives the dialog through its buttons and its poll, then compares status text, registry values
// and the files on both sides. Most tests write the handheld's files first, then call Open and
// Connect, since the serial number is shown once the connection is made. Transfers run on after
// the click, so tests wait for the busy flag to drop before they look at results, while refusals
// can be read at once. This tree is the handheld's profile that the transfers start from; it has
// no serial.txt, which tests add in the form they need.
const Tree kHandheldProfile = {
    {"Settings/QuelvaAB1234.sdf", "settings db"},
    {"Settings/Regions.dat", "regions"},
    {"Settings/Lib/Steel.grd", "grade"},
    {"Data/QuelvaDataAB1234.sdf", "results db"},
    {"config.fkf", "config"},
};

using ProfileDialog = DialogFixture;

TEST_F(ProfileDialog, ListsOnlySixCharacterSerialFoldersAndSelectsTheFirst) {
    // Just two of these pass: "AB123" and "AB12345" have five and seven characters, and the other
    // two contain dots. "CD5678" below has a fitting name but is a file. The folders are made with
    // ZZ0002 first, so the expected order comes from the list.
    for (const char* name : {"ZZ0002", "AB1234", "AB123", "AB12345", ".B1234", "AB..12"}) fs::create_directories(profiles_ / name);
    WriteTree(profiles_, {{"CD5678", "a file, not a profile"}});
    auto& dialog = Open();
    auto* list = plat::gui::FindControl<QListWidget>(&dialog, IDC_PROFILES);
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), "AB1234");
    EXPECT_EQ(list->item(1)->text(), "ZZ0002");
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_EQ(dialog.StatusText(), LoadTransferToolString(kStringNotConnected));
}

TEST_F(ProfileDialog, IsItsTemplatesSizeInUnitsOfTheTemplatesFont) {
    // 478 x 334 units of "MS Shell Dlg" 8, whatever font the controls draw with.
    EXPECT_EQ(Open().size(), QSize(717, 543));
}

TEST_F(ProfileDialog, EveryControlCanBeReadAndReachedAtItsTemplatesSize) {
    auto& dialog = Open();
    EXPECT_TRUE(plat::gui::LaysOutCleanly(dialog, dialog.size()));
    // Its size is fixed: on either screen it keeps it, and reads as well.
    for (const QSize size : {plat::gui::kDesktopWindowSize, plat::gui::kTouchWindowSize})
        EXPECT_TRUE(plat::gui::LaysOutCleanly(dialog, size));
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots");
    // mkpath also succeeds when the folder is already there, so repeated runs pass.
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(dialog.grab().save(folder + QStringLiteral("/transfer-tool.png")));
}

TEST_F(ProfileDialog, ImportsAndExportsAProfileThroughItsButtonsWithBackups) {
    WriteTree(DeviceProfile(), kHandheldProfile);
    // The line end is trimmed for the label but stays in the file: the imported serial.txt is
    // compared below with these same bytes.
    SetDeviceSerial(Utf16File(u"AB1234\r\n"));
    auto& dialog = Open();
    Connect();
    EXPECT_EQ(Text(IDC_CONNECTED_SN), u"AB1234");
    // Both handheld programs reached the handheld at the connection.
    EXPECT_TRUE(ReadText(DevicePrograms() / "SartoComm.exe") == ReadText(tool_ / "SartoComm"));
    // Compared inside EXPECT_TRUE, so a failure does not print two whole program files.
    EXPECT_TRUE(ReadText(DevicePrograms() / "CloseNimbo.exe") == ReadText(tool_ / "CloseNimbo"));
    EXPECT_EQ(dialog.StatusText(), LoadTransferToolString(kStringConnected));
    EXPECT_TRUE(Button(IDC_IMPORT)->isEnabled());
    EXPECT_FALSE(Button(IDC_IMPORT_DATA)->isEnabled());  // no profile on the PC yet

    PressAndWait(IDC_IMPORT);
    EXPECT_EQ(dialog.StatusText(), u"Import completed successfully");
    const fs::path profile = profiles_ / "AB1234";
    Tree expected = kHandheldProfile;
    expected["serial.txt"] = Utf16File(u"AB1234\r\n");
    // Compares whole trees, so a leftover or extra file in the profile fails the test as well as a
    // missing one.
    EXPECT_EQ(ReadTree(profile), expected);
    // Two parents up from the profiles folder is the common data folder; from there on the tool
    // writes backslashes.
    EXPECT_EQ(Registry(u"RootDirectory"), U(profiles_.parent_path().parent_path()) + u"\\Quelva Systems\\Profiles\\AB1234");
    EXPECT_EQ(Registry(u"SettingsDirectory"), Registry(u"RootDirectory") + u"\\Settings");
    EXPECT_EQ(Registry(u"DataDirectory"), Registry(u"RootDirectory") + u"\\Data");
    EXPECT_EQ(Registry(u"ExeDirectory"), plat::GetCurrentDirectory());
    auto* list = plat::gui::FindControl<QListWidget>(&dialog, IDC_PROFILES);
    // The profile did not exist when the dialog opened, so an entry here shows that the list was
    // filled again after the import.
    ASSERT_NE(list->currentItem(), nullptr);
    EXPECT_EQ(list->currentItem()->text(), "AB1234");
    EXPECT_TRUE(dialog.IsPollTimerActive());

    // A second import keeps the first one as a dated backup beside the profile.
    WriteTree(DeviceProfile(), {{"Settings/Regions.dat", "regions v2"}});
    PressAndWait(IDC_IMPORT);
    EXPECT_EQ(dialog.StatusText(), u"Import completed successfully");
    EXPECT_EQ(ReadText(profile / "Settings" / "Regions.dat"), "regions v2");
    const auto pcBackups = Siblings(profile, "_Backup");
    // One backup after two imports: the first import found no profile on the PC to keep.
    ASSERT_EQ(pcBackups.size(), 1u);
    EXPECT_EQ(ReadText(pcBackups[0] / "Settings" / "Regions.dat"), "regions");

    // Export sends the PC's profile back; the handheld's old profile becomes its backup.
    WriteTree(profile, {{"Settings/Regions.dat", "regions from pc"}});
    EXPECT_TRUE(Button(IDC_EXPORT)->isEnabled());
    PressAndWait(IDC_EXPORT);
    EXPECT_EQ(dialog.StatusText(), u"Export completed successfully");
    EXPECT_EQ(ReadText(DeviceProfile() / "Settings" / "Regions.dat"), "regions from pc");
    const auto deviceBackups = Siblings(DeviceProfile(), "_Backup");
    ASSERT_EQ(deviceBackups.size(), 1u);
    // "regions v2" is what the handheld held just before the export, so the backup was taken from
    // that state.
    EXPECT_EQ(ReadText(deviceBackups[0] / "Settings" / "Regions.dat"), "regions v2");
}

TEST_F(ProfileDialog, CancellingAnImportKeepsTheOldProfileAndWritesNoFolders) {
    WriteTree(DeviceProfile(), kHandheldProfile);
    // 24 << 20 is 25,165,824 bytes, enough copying for the cancel to arrive while the import still
    // runs.
    WriteTree(DeviceProfile(), {{"Data/QuelvaDataAB1234.sdf", std::string(24 << 20, 'x')}});
    SetDeviceSerial("AB1234");
    WriteTree(profiles_ / "AB1234", {{"Settings/Regions.dat", "old"}});
    auto& dialog = Open();
    Connect();
    // Clicked directly, since PressAndWait would return only after the run had ended.
    Button(IDC_IMPORT)->click();
    EXPECT_TRUE(dialog.IsBusy());
    EXPECT_FALSE(Button(IDC_EXIT)->isEnabled());
    Button(IDC_CANCEL)->click();
    // The button goes off at once, although the run is still winding down; a second press has
    // nothing to do.
    EXPECT_FALSE(Button(IDC_CANCEL)->isEnabled());
    ASSERT_TRUE(WaitFor([&] { return !dialog.IsBusy(); }));
    EXPECT_EQ(dialog.StatusText(), u"Import cancelled by user");
    EXPECT_EQ(ReadText(profiles_ / "AB1234" / "Settings" / "Regions.dat"), "old");
    // The folders for the host are written after a successful import, so a cancelled one leaves
    // the value empty.
    EXPECT_EQ(Registry(u"RootDirectory"), u"");
    EXPECT_TRUE(Button(IDC_EXIT)->isEnabled());
}

TEST_F(ProfileDialog, AFailedImportReportsItsStatusAndPointsTheHostNowhere) {
    WriteTree(DeviceProfile(), kHandheldProfile);
    // The file name comes to 204 characters, and this one file is enough to fail the whole import.
    WriteTree(DeviceProfile(), {{"Settings/" + std::string(200, 'n') + ".dat", "too long for the PC"}});
    SetDeviceSerial("AB1234");
    auto& dialog = Open();
    Connect();
    PressAndWait(IDC_IMPORT);
    EXPECT_EQ(dialog.StatusText(), u"Import failed: a path is too long (status 111)");
    EXPECT_EQ(Registry(u"RootDirectory"), u"");
    // config.fkf could have been copied by itself, but no part of a failed import may appear in
    // the profile.
    EXPECT_FALSE(fs::exists(profiles_ / "AB1234" / "config.fkf"));
}

TEST_F(ProfileDialog, ReadsThePcSerialFileInEitherEncodingAndNamesWhatIsWrong) {
    struct Case {
        const char* name;
        std::optional<std::string> bytes;
        bool ok;
        const char16_t* text;
        const char16_t* status;  // null: left as it was
    };
    // The odd case is FF FE 41 00 42, so its second character lacks its high byte; the length 5 is
    // given because the text contains a zero. The oversized case has 5000 bytes against the limit
    // of 4096, though its letters would decode. The first case shows that spaces and the line end
    // are trimmed.
    const Case cases[] = {
        {"utf16", Utf16File(u" AB1234\r\n"), true, u"AB1234", nullptr},
        {"ansi", std::string("AB1234"), true, u"AB1234", nullptr},
        {"missing", std::nullopt, false, u"kept", u"Failed to open serial.txt."},
        {"empty", std::string(), false, u"kept", u"serial.txt is empty."},
        {"odd utf16", std::string("\xFF\xFE" "A\0B", 5), false, u"kept", u"serial.txt is damaged."},
        {"oversized", std::string(5000, 'A'), false, u"kept", u"serial.txt is damaged."},
    };
    auto& dialog = Open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the file of the case before, so that the "missing" case really finds none.
        fs::remove(folder_ / "serial.txt");
        if (c.bytes) WriteTree(folder_, {{"serial.txt", *c.bytes}});
        dialog.OnTimer(0);  // not the poll: changes nothing
        const std::u16string before = dialog.StatusText();
        // A failed read must leave the caller's text alone, which "kept" makes visible.
        std::u16string text = u"kept";
        EXPECT_EQ(dialog.ReadPcSerialFile(U(folder_) + u"\\serial.txt", text), c.ok);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(dialog.StatusText(), c.status ? std::u16string(c.status) : before);
    }
}

TEST_F(ProfileDialog, ImportDataOnlyMergesIntoTheProfilesDataFolder) {
    WriteTree(DeviceProfile(), kHandheldProfile);
    SetDeviceSerial("AB1234");
    // One file exists on both sides and one on the PC alone: the first is replaced, the second
    // survives. A full import would have put the old profile aside instead.
    WriteTree(profiles_ / "AB1234", {{"Data/QuelvaDataAB1234.sdf", "old"}, {"Data/Report.csv", "kept"}});
    auto& dialog = Open();
    Connect();
    PressAndWait(IDC_IMPORT_DATA);
    EXPECT_EQ(dialog.StatusText(), u"Import completed successfully");
    EXPECT_EQ(ReadText(profiles_ / "AB1234" / "Data" / "QuelvaDataAB1234.sdf"), "results db");
    EXPECT_EQ(ReadText(profiles_ / "AB1234" / "Data" / "Report.csv"), "kept");
}

// One run that must be refused. A null profile or serial file is not created at all, which differs
// from an empty one.
struct RefusalCase {
    const char* name;
    const char* pcProfile;       // the only profile on the PC, or none
    const char* serialFile;      // the handheld's serial.txt, or none
    int button;
    const char16_t* status;
};

TEST_F(ProfileDialog, RunsRefuseWithoutAValidMatchingSerialNumber) {
    // " AB123 " is seven characters as stored but five once trimmed. "AB\\123" and "../../" have
    // the right length of six, so they are refused for their characters, which would otherwise
    // lead to another folder.
    const RefusalCase cases[] = {
        {"export_without_profiles", nullptr, "AB1234", IDC_EXPORT, u"NO SN is selected"},
        {"export_without_serial_file", "AB1234", nullptr, IDC_EXPORT, u"Connected SN is empty."},
        {"export_five_characters", "AB1234", " AB123 ", IDC_EXPORT, u"Connected SN is wrong."},
        {"export_separator", "AB1234", "AB\\123", IDC_EXPORT, u"Connected SN is wrong."},
        {"export_other_instrument", "ZZ9999", "AB1234", IDC_EXPORT, u"Export SN does not match the connected SN."},
        {"import_five_characters", "AB1234", "AB123", IDC_IMPORT, u"Connected SN is wrong."},
        {"import_parent_folder", nullptr, "../../", IDC_IMPORT, u"Connected SN is wrong."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The dialog of the case before is closed before its folders are removed.
        dialog_.reset();
        fs::remove_all(profiles_);
        fs::create_directories(profiles_);
        fs::remove_all(DeviceProfile());
        WriteTree(DeviceProfile(), kHandheldProfile);
        if (c.pcProfile) WriteTree(profiles_ / c.pcProfile, {{"serial.txt", c.pcProfile}});
        if (c.serialFile) SetDeviceSerial(c.serialFile);
        Open();
        Connect();
        // A disabled button ignores click(), so the expected status also shows that the button was
        // enabled. The refusal comes within the click, and no wait is needed.
        Button(c.button)->click();
        EXPECT_EQ(dialog_->StatusText(), c.status);
        EXPECT_FALSE(dialog_->IsBusy());
        // Nothing was written outside the profiles folder, nor a profile made.
        EXPECT_FALSE(fs::exists(profiles_ / "AB123"));
        EXPECT_EQ(Registry(u"RootDirectory"), u"");
    }
}

TEST_F(ProfileDialog, ExportAcceptsTheSelectedProfileInAnotherLetterCase) {
    // The folder and its serial file are in small letters, the handheld's in capitals; both
    // normalize to "AB1234".
    WriteTree(profiles_ / "ab1234", {{"serial.txt", "ab1234"}, {"Regions.dat", "regions"}});
    SetDeviceSerial("AB1234");
    auto& dialog = Open();
    Connect();
    // One comparison everywhere: the selected profile counts as the connected one.
    EXPECT_TRUE(dialog.IsSelectedProfileConnected());
    PressAndWait(IDC_EXPORT);
    EXPECT_EQ(dialog.StatusText(), u"Export completed successfully");
    // The file lay at the top of the PC's profile, and the export places it in Settings.
    EXPECT_EQ(ReadText(DeviceProfile() / "Settings" / "Regions.dat"), "regions");
}

TEST_F(ProfileDialog, DisconnectingClearsTheSerialNumberAndDisablesTransfers) {
    WriteTree(profiles_ / "AB1234", {{"serial.txt", "AB1234"}});
    SetDeviceSerial("AB1234");
    auto& dialog = Open();
    Connect();
    // Enabled because the profile folder exists on the PC, which makes the check after the
    // disconnection meaningful.
    EXPECT_TRUE(Button(IDC_IMPORT_DATA)->isEnabled());
    Disconnect();
    EXPECT_EQ(Text(IDC_CONNECTED_SN), u"");
    EXPECT_EQ(dialog.StatusText(), LoadTransferToolString(kStringNotConnected));
    for (int id : {IDC_IMPORT, IDC_EXPORT, IDC_IMPORT_DATA, IDC_EXPORT_DATA}) EXPECT_FALSE(Button(id)->isEnabled()) << id;
}

TEST_F(ProfileDialog, ConnectionManagerReportsTheDeviceFolderAppearingAndGoing) {
    fs::remove_all(device_);
    DialogOptions options;
    options.toolFolder = U(tool_) + u"/";
    // Built by hand rather than with Open, which switches this watch off.
    options.connectionWatchMs = 20;
    dialog_ = std::make_unique<CProfileManagerDlg>(library_, options);
    ASSERT_TRUE(dialog_->OnInitDialog());
    EXPECT_FALSE(dialog_->IsConnected());
    // Folder and serial file are both written before the wait runs any events, so the dialog finds
    // the number when it handles the connection.
    fs::create_directories(DeviceProfile());
    SetDeviceSerial("AB1234");
    ASSERT_TRUE(WaitFor([&] { return dialog_->IsConnected(); }));
    EXPECT_EQ(Text(IDC_CONNECTED_SN), u"AB1234");
    fs::remove_all(device_);
    ASSERT_TRUE(WaitFor([&] { return !dialog_->IsConnected(); }));
    EXPECT_EQ(Text(IDC_CONNECTED_SN), u"");
}

// The handheld programs are replaced when their version texts, sizes or checksums differ.
TEST_F(ProfileDialog, DeploysHandheldProgramsByVersion) {
    struct Case {
        const char* name;
        // nullopt leaves the program off the handheld.
        std::optional<std::string> onDevice;
        bool replaced;
    };
    const std::string pc = ReadText(tool_ / "SartoComm");
    const Case cases[] = {
        {"same_copy_left_alone", pc, false},
        {"same_version_other_build_replaced", ProgramWithVersion("3.1.0.7", "other build"), true},
        {"older_version_replaced", ProgramWithVersion("3.1.0.6"), true},
        {"newer_version_replaced", ProgramWithVersion("3.2.0.0"), true},
        {"no_version_replaced", std::string("no version block"), true},
        {"missing_copied", std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialog_.reset();
        fs::remove_all(DevicePrograms());
        fs::create_directories(DevicePrograms());
        if (c.onDevice) WriteTree(DevicePrograms(), {{"SartoComm.exe", *c.onDevice}});
        // The closing program is already the same on both sides, so the case turns on "SartoComm"
        // alone.
        WriteTree(DevicePrograms(), {{"CloseNimbo.exe", ReadText(tool_ / "CloseNimbo")}});
        SetDeviceSerial("AB1234");
        Open();
        Connect();
        // onDevice is read just where nothing is replaced; the missing case has replaced set and
        // never touches the empty optional.
        EXPECT_TRUE(ReadText(DevicePrograms() / "SartoComm.exe") == (c.replaced ? pc : *c.onDevice));
        // The handheld's copy is fetched under this name for the comparison and must not be left
        // in the tool folder.
        EXPECT_FALSE(fs::exists(tool_ / "SartoComm1.exe"));
        EXPECT_FALSE(fs::exists(tool_ / "CloseNimbo1.exe"));
        EXPECT_EQ(dialog_->StatusText(), LoadTransferToolString(kStringConnected));
    }
}

TEST_F(ProfileDialog, PollFindsTheAnalyserProgramByItsWholeTitleInAnyCase) {
    // Case does not matter but the whole title does, so "Quelva software 2.1" is not found.
    const std::pair<const char*, bool> cases[] = {
        {"QUELVA SOFTWARE\n", true}, {"quelva\n", true}, {"Corvath NDT\n", true},
        {"Quelva software 2.1\n", false}, {"Notes\nDesktop\n", false}, {"", false},
    };
    SetDeviceSerial("AB1234");
    auto& dialog = Open();
    Connect();
    for (const auto& [windows, running] : cases) {
        SCOPED_TRACE(windows);
        WriteDeviceWindows(windows);
        // Calls the poll's handler directly instead of waiting for the timer's 5000 ms.
        dialog.OnTimer(kPollTimerId);
        EXPECT_EQ(dialog.IsDeviceAppRunning(), running);
        EXPECT_EQ(Button(IDC_CLOSE_APP)->isEnabled(), running);
        EXPECT_EQ(Button(IDC_IMPORT)->isEnabled(), !running);
        if (running) {
            EXPECT_EQ(dialog.StatusText(), u"Quelva software is running on the device, click button to close it.");
        }
    }
}

TEST_F(ProfileDialog, CloseCommandReportsWhetherTheAnalyserProgramEnded) {
    // The number is how many milliseconds the window takes to quit: 800 falls within the dialog's
    // wait, 4000 outlasts it, and -1 never ends.
    const std::pair<const char*, const char16_t*> cases[] = {
        {"Quelva software\t800\n", u"Quelva app on device was closed."},
        {"Quelva software\t4000\n", u"Failed to close Quelva app on device."},
        {"Quelva software\t-1\n", u"Failed to close Quelva app on device."},
    };
    SetDeviceSerial("AB1234");
    auto& dialog = Open();
    Connect();
    for (const auto& [windows, status] : cases) {
        SCOPED_TRACE(windows);
        WriteDeviceWindows(windows);
        // The close button is enabled by a poll that finds the program, so the poll must come
        // before the click.
        dialog.OnTimer(kPollTimerId);
        ASSERT_TRUE(Button(IDC_CLOSE_APP)->isEnabled());
        Button(IDC_CLOSE_APP)->click();
        EXPECT_EQ(dialog.StatusText(), status);
    }
}

TEST_F(ProfileDialog, CloseCommandCopiesTheClosingProgramFirstWhenTheHandheldLacksIt) {
    SetDeviceSerial("AB1234");
    auto& dialog = Open();
    Connect();
    // Removed after Connect, because connecting would copy the program back.
    fs::remove(DevicePrograms() / "CloseNimbo.exe");
    WriteDeviceWindows("Quelva\n");
    dialog.OnCloseInstrumentApp();
    EXPECT_TRUE(ReadText(DevicePrograms() / "CloseNimbo.exe") == ReadText(tool_ / "CloseNimbo"));
    EXPECT_TRUE(dialog.IsDeviceAppRunning());  // the copy alone does not start it
    // The second call finds the program in place and runs it, which closes the window.
    dialog.OnCloseInstrumentApp();
    EXPECT_FALSE(dialog.IsDeviceAppRunning());
    EXPECT_TRUE(prompter_->Boxes().empty());
}

TEST_F(ProfileDialog, RemoteApiMissingEndsTheDialog) {
    // Declared before the dialog, which keeps a reference to it, so it is destroyed later.
    transfer::RemoteApiLibrary lacking(u"NoSuchRapiLibrary", true);
    CProfileManagerDlg dialog(lacking, {});
    EXPECT_FALSE(dialog.OnInitDialog());
    ASSERT_EQ(prompter_->Boxes().size(), 1u);
    EXPECT_EQ(prompter_->Boxes()[0].text, kRemoteApiMissing);
}

} // namespace
} // namespace app::test
