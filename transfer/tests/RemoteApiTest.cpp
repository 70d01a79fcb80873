// The remote-API wrapper's loading and binding, the handheld folders read from its registry, and
// the simulated handheld behind the library: paths that stay inside it, moves that never replace,
// its windows, its closing program and the asynchronous start.
#include "TestTree.h"
#include "platform/Kernel.h"
#include "rapi/RapiSimulator.h"
#include "transfer/RemoteApiLibrary.h"
#include <cstdlib>

namespace transfer::test {
namespace {

using rapi::INVALID_HANDLE_VALUE;

// Exercises a remote-API wrapper against a simulated handheld that is a scratch folder plus two
// text files, one for its registry and one for its windows. The fixture makes the folder, points
// the device root at it and starts the remote API; a test then writes the files it needs, calls
// the wrapper and compares the answers, or the real files on disk, with what it expects. The
// device root and the started state outlive a single wrapper object, so the set-up establishes
// both again before each test.
const std::string kKey = "HKEY_LOCAL_MACHINE\\software\\quelva2\t";

class RemoteApiTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = ScratchFolder();
        // Needs the emptied scratch folder first. It also leaves an empty registry file behind,
        // which makes the handheld count as one already set up, so that starting it adds no
        // default folders.
        device_ = UseDeviceRoot(folder_);
    }
    // Replaces the whole registry, since the stream truncates the file. A line holds key, value
    // name, type and value, parted by tabs; kKey already ends in the first tab.
    void WriteRegistry(const std::string& lines) { std::ofstream(rapi::DeviceRegistryFile()) << lines; }
    // Replaces the window list, one title to a line. A title may be followed by a tab and a
    // number, as in the test of the analyser that quits late.
    void WriteWindows(const std::string& lines) { std::ofstream(rapi::DeviceWindowsFile()) << lines; }
    // Starts at the last top-level window and steps backwards, putting each title in front of
    // those already found, so the result reads first to last. With Desktop and Quelva it holds
    // {Quelva}, then {Desktop, Quelva}. Asking for 199 characters keeps the last of the 200 zeroed
    // ones as terminator.
    std::vector<std::u16string> Titles(RemoteApiLibrary& library) {
        std::vector<std::u16string> titles;
        for (rapi::HWND w = library.CeGetWindow(library.CeGetWindow(nullptr, rapi::GW_CHILD), rapi::GW_HWNDLAST); w;
             w = library.CeGetWindow(w, rapi::GW_HWNDPREV)) {
            char16_t text[200] = {};
            library.CeGetWindowText(w, text, 199);
            titles.insert(titles.begin(), text);
        }
        return titles;
    }
    fs::path folder_;
    fs::path device_;
};

TEST_F(RemoteApiTest, WithoutTheLibraryEveryCallAnswersAsUnbound) {
    RemoteApiLibrary library(u"NoSuchRemoteApi", true);
    EXPECT_FALSE(library.IsLoaded());
    EXPECT_NE(library.LoadError(), 0u);
    rapi::CE_FIND_DATA data{};
    // An unbound call that yields a handle answers null, while a bound one that fails answers
    // INVALID_HANDLE_VALUE, as later tests show. Code that must tell success from failure has to
    // check for both.
    EXPECT_EQ(library.CeFindFirstFile(u"\\*", &data), nullptr);
    EXPECT_EQ(library.CeCreateFile(u"\\a", rapi::GENERIC_READ, 0, nullptr, rapi::OPEN_EXISTING, 0, nullptr), nullptr);
    EXPECT_EQ(library.CeMoveFile(u"\\a", u"\\b"), 0);
    EXPECT_EQ(library.CeGetFileAttributes(u"\\"), rapi::INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(library.CeGetLastError(), 0u);
    // Not loaded: nothing is recorded as missing, so a later load could still bind.
    EXPECT_EQ(library.EntryState(RapiFunction::CeMoveFile), kNotAsked);
    // With no registry to read, the folder lookup ends at its built-in default instead of an empty
    // path.
    EXPECT_EQ(GetDeviceRootDirectory(library), u"\\Storage\\Quelva");
}

// The library used here exports CeGetLastError but not CeFindClose. The missing function answers 0
// and its state stays kMissing over a second call, while the function that is there still binds.
TEST_F(RemoteApiTest, AFunctionMissingFromTheLibraryIsAskedForOnce) {
    RemoteApiLibrary library(u"RapiLacking", true);
    ASSERT_TRUE(library.IsLoaded());
    EXPECT_EQ(library.CeFindClose(reinterpret_cast<rapi::HANDLE>(1)), 0);
    EXPECT_EQ(library.EntryState(RapiFunction::CeFindClose), kMissing);
    EXPECT_EQ(library.CeFindClose(reinterpret_cast<rapi::HANDLE>(1)), 0);
    EXPECT_EQ(library.EntryState(RapiFunction::CeFindClose), kMissing);
    // 1234 is what the library's own function returns. An unbound call would give 0, so this
    // number proves that the call got through.
    EXPECT_EQ(library.CeGetLastError(), 1234u);
    EXPECT_EQ(library.EntryState(RapiFunction::CeGetLastError), kBound);
}

TEST_F(RemoteApiTest, ALibraryNamedButNotLoadedLoadsAtTheFirstCall) {
    // The second argument decides between loading in the constructor and waiting. With false the
    // name is only kept, and the attribute query below brings the library in by itself.
    RemoteApiLibrary library(u"Rapi", false);
    EXPECT_FALSE(library.IsLoaded());
    EXPECT_EQ(library.CeGetFileAttributes(u"\\"), rapi::FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_TRUE(library.IsLoaded());
}

// The registry text to start from and the four folders that must come out of it.
struct FoldersCase {
    const char* name;
    std::string registry;
    std::u16string exe, root, settings, data;
};

// The fixture is already a gtest Test, so only the parameter interface is added. TestWithParam
// would bring in a second Test base and make the class ambiguous.
class DeviceFoldersTest : public RemoteApiTest, public ::testing::WithParamInterface<FoldersCase> {};

TEST_P(DeviceFoldersTest, FallBackInOrder) {
    const FoldersCase& c = GetParam();
    WriteRegistry(c.registry);
    RemoteApiLibrary library;
    // The path passed in is the answer when the registry has no usable ExeDirectory. The other
    // three lookups take no default from the caller.
    EXPECT_EQ(GetDeviceExeDirectory(library, u"\\Storage\\Quelva"), c.exe);
    EXPECT_EQ(GetDeviceRootDirectory(library), c.root);
    EXPECT_EQ(GetDeviceSettingsDirectory(library), c.settings);
    EXPECT_EQ(GetDeviceDataDirectory(library), c.data);
}

// In "exe" the single value \Flash\Q also serves as root, settings and data folder. In "all" the
// three other values are taken as written while the exe folder keeps its default. A value of the
// wrong type counts as absent, and so does the 301-character path of "too_long", which is dropped
// whole and not cut.
INSTANTIATE_TEST_SUITE_P(
    Registry, DeviceFoldersTest,
    ::testing::Values(
        FoldersCase{"none", "", u"\\Storage\\Quelva", u"\\Storage\\Quelva", u"\\Storage\\Quelva", u"\\Storage\\Quelva"},
        FoldersCase{"exe", kKey + "ExeDirectory\tsz\t\\Flash\\Q\n", u"\\Flash\\Q", u"\\Flash\\Q", u"\\Flash\\Q",
                    u"\\Flash\\Q"},
        FoldersCase{"all",
                    kKey + "RootDirectory\tsz\t\\R\n" + kKey + "SettingsDirectory\tsz\t\\R\\S\n" + kKey +
                        "DataDirectory\tsz\t\\R\\D\n",
                    u"\\Storage\\Quelva", u"\\R", u"\\R\\S", u"\\R\\D"},
        FoldersCase{"not_a_text", kKey + "RootDirectory\tdword\t7\n", u"\\Storage\\Quelva", u"\\Storage\\Quelva",
                    u"\\Storage\\Quelva", u"\\Storage\\Quelva"},
        FoldersCase{"too_long", kKey + "RootDirectory\tsz\t\\" + std::string(300, 'x') + "\n", u"\\Storage\\Quelva",
                    u"\\Storage\\Quelva", u"\\Storage\\Quelva", u"\\Storage\\Quelva"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RemoteApiTest, DevicePathsNeverLeaveTheDeviceRoot) {
    RemoteApiLibrary library;
    fs::create_directories(device_ / "a");
    fs::create_directories(folder_ / "outside");
    fs::create_symlink(folder_ / "outside", device_ / "a" / "link");
    std::ofstream(folder_ / "secret.txt") << "secret";
    // Three paths climb above the root, one goes through a link, one holds a control character.
    // The last would resolve to \made.txt inside the root and is refused all the same, so a ".."
    // is rejected for being there and not for where it leads. The escape \x01 ends before the y
    // because y is no hex digit.
    for (const char16_t* path : {u"\\..\\secret.txt", u"\\a\\..\\..\\secret.txt", u"\\a/../../secret.txt",
                                 u"\\a\\link\\new.txt", u"\\a\\x\x01y", u"\\a\\..\\made.txt"}) {
        SCOPED_TRACE(plat::ToUtf8(path));
        rapi::HANDLE file = library.CeCreateFile(path, rapi::GENERIC_WRITE, 0, nullptr, rapi::CREATE_ALWAYS, 0, nullptr);
        EXPECT_EQ(file, INVALID_HANDLE_VALUE);
        EXPECT_EQ(library.CeCreateDirectory(path, nullptr), 0);
        EXPECT_EQ(library.CeGetFileAttributes(path), rapi::INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(library.CeMoveFile(path, u"\\a\\moved.txt"), 0);
        EXPECT_EQ(library.CeCopyFile(path, u"\\a\\copied.txt", 0), 0);
        EXPECT_EQ(library.CeDeleteFile(path), 0);
    }
    // A file or folder made through the link would turn up here, outside the device root; ReadTree
    // shows the files.
    EXPECT_EQ(ReadTree(folder_ / "outside").size(), 0u);
    EXPECT_TRUE(fs::exists(folder_ / "secret.txt"));
    EXPECT_FALSE(fs::exists(folder_ / "made.txt"));
    // The link is not part of the handheld: it is not listed.
    rapi::CE_FIND_DATA data{};
    // The link is the only entry left in \a, so the search finds nothing. This also shows that no
    // refused move or copy left moved.txt or copied.txt there.
    EXPECT_EQ(library.CeFindFirstFile(u"\\a\\*", &data), INVALID_HANDLE_VALUE);
}

TEST_F(RemoteApiTest, CallsReachTheHandheldOnlyWhileTheRemoteApiIsStarted) {
    RemoteApiLibrary library;
    WriteTree(device_, {{"a.txt", "a"}});
    // The set-up started the remote API through another wrapper object, yet stopping it through
    // this one is enough: the started state belongs to the library and not to the wrapper.
    ASSERT_EQ(library.CeRapiUninit(), 0);
    EXPECT_EQ(library.CeGetFileAttributes(u"\\a.txt"), rapi::INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(library.CeGetLastError(), 2250u);  // ERROR_NOT_CONNECTED
    EXPECT_EQ(library.CeCreateFile(u"\\b.txt", rapi::GENERIC_WRITE, 0, nullptr, rapi::CREATE_ALWAYS, 0, nullptr),
              INVALID_HANDLE_VALUE);
    ASSERT_EQ(library.CeRapiInit(), 0);
    EXPECT_EQ(library.CeGetFileAttributes(u"\\a.txt"), rapi::FILE_ATTRIBUTE_ARCHIVE);
    // Without a handheld the start fails.
    plat::SetRoot(plat::Root::Device, folder_ / "absent");
    EXPECT_LT(library.CeRapiInit(), 0);
    plat::SetRoot(plat::Root::Device, device_);
}

TEST_F(RemoteApiTest, ANewHandheldGetsTheAnalysersFoldersAtItsFirstConnection) {
    // The set-up left an empty registry file, which marks a known handheld. Only with the file
    // gone does the next start treat the handheld as new and write the default folders.
    fs::remove(rapi::DeviceRegistryFile());
    RemoteApiLibrary library;
    ASSERT_EQ(library.CeRapiInit(), 0);
    // \X is a default that the registry does not contain, so getting another path proves that the
    // value was read and not fallen back to.
    EXPECT_EQ(GetDeviceExeDirectory(library, u"\\X"), u"\\Storage\\Quelva");
    EXPECT_EQ(GetDeviceRootDirectory(library), u"\\My Documents\\Quelva");
    EXPECT_EQ(GetDeviceDataDirectory(library), u"\\My Documents\\Quelva");
    EXPECT_TRUE(fs::is_directory(device_ / "Storage" / "Quelva"));
    EXPECT_TRUE(fs::is_directory(device_ / "My Documents" / "Quelva"));
    // A handheld that has its registry keeps it as it is, values missing or not.
    WriteRegistry(kKey + "RootDirectory\tsz\t\\R\n");
    ASSERT_EQ(library.CeRapiInit(), 0);
    EXPECT_EQ(GetDeviceRootDirectory(library), u"\\R");
    // Starting again did not fill in the absent ExeDirectory, so the caller's default comes back.
    EXPECT_EQ(GetDeviceExeDirectory(library, u"\\X"), u"\\X");
}

TEST_F(RemoteApiTest, FilesWrittenAndReadBackThroughTheDevice) {
    RemoteApiLibrary library;
    ASSERT_TRUE(library.CeCreateDirectory(u"\\My Documents", nullptr));
    rapi::HANDLE file = library.CeCreateFile(u"\\My Documents\\a.txt", rapi::GENERIC_WRITE, rapi::FILE_SHARE_READ,
                                             nullptr, rapi::CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    rapi::DWORD written = 0;
    ASSERT_TRUE(library.CeWriteFile(file, "hello", 5, &written, nullptr));
    EXPECT_EQ(written, 5u);
    EXPECT_TRUE(library.CeCloseHandle(file));
    // Compared only after the handle is closed, when the bytes are sure to be in the file on disk.
    EXPECT_EQ(ReadTree(device_), (Tree{{"My Documents/a.txt", "hello"}}));
    file = library.CeCreateFile(u"\\My Documents\\a.txt", rapi::GENERIC_READ, 0, nullptr, rapi::OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(library.CeGetFileSize(file, nullptr), 5u);
    char buffer[16] = {};
    rapi::DWORD read = 0;
    EXPECT_TRUE(library.CeReadFile(file, buffer, sizeof buffer, &read, nullptr));
    EXPECT_EQ(std::string(buffer, read), "hello");
    // The handle was opened with GENERIC_READ alone, so writing through it must fail.
    EXPECT_FALSE(library.CeWriteFile(file, "x", 1, &written, nullptr));
    EXPECT_TRUE(library.CeCloseHandle(file));
    // A closed handle is no longer valid, and a second close reports failure.
    EXPECT_FALSE(library.CeCloseHandle(file));
}

TEST_F(RemoteApiTest, MovesAndGuardedCopiesNeverReplaceATarget) {
    RemoteApiLibrary library;
    WriteTree(device_, {{"a.txt", "a"}, {"b.txt", "b"}, {"d1/x", "1"}, {"d2/y", "2"}});
    EXPECT_FALSE(library.CeMoveFile(u"\\a.txt", u"\\b.txt"));
    EXPECT_EQ(library.CeGetLastError(), 183u);
    EXPECT_FALSE(library.CeMoveFile(u"\\d1", u"\\d2"));
    // The last argument, 1, makes the copy fail if the target exists. The next line passes the
    // same 1 and succeeds because c.txt is new.
    EXPECT_FALSE(library.CeCopyFile(u"\\a.txt", u"\\b.txt", 1));
    EXPECT_TRUE(library.CeCopyFile(u"\\a.txt", u"\\c.txt", 1));
    EXPECT_TRUE(library.CeMoveFile(u"\\d1", u"\\d3"));
    EXPECT_EQ(ReadTree(device_), (Tree{{"a.txt", "a"}, {"b.txt", "b"}, {"c.txt", "a"}, {"d2/y", "2"}, {"d3/x", "1"}}));
}

TEST_F(RemoteApiTest, TheClosingProgramTellsOnlyTheAnalyserToQuit) {
    RemoteApiLibrary library;
    WriteWindows("Desktop\nQuelva\nQuelva software\n");
    EXPECT_EQ(Titles(library), (std::vector<std::u16string>{u"Desktop", u"Quelva", u"Quelva software"}));
    rapi::PROCESS_INFORMATION info{};
    // Nothing runs until the program is on the device.
    EXPECT_FALSE(library.CeCreateProcess(u"\\Storage\\Quelva\\CloseNimbo.exe", nullptr, nullptr, nullptr, 0, 0,
                                         nullptr, nullptr, nullptr, &info));
    WriteTree(device_, {{"Storage/Quelva/CloseNimbo.exe", "MZ"}, {"Storage/Quelva/Other.exe", "MZ"}});
    // A program copied onto the device is never executed.
    EXPECT_FALSE(library.CeCreateProcess(u"\\Storage\\Quelva\\Other.exe", nullptr, nullptr, nullptr, 0, 0, nullptr,
                                         nullptr, nullptr, &info));
    // Each run closes one window: the first takes "Quelva software", the second "Quelva", and
    // Desktop stays. A two-byte file is enough, as the simulator goes by the file's name and does
    // not execute its content.
    ASSERT_TRUE(library.CeCreateProcess(u"\\Storage\\Quelva\\CloseNimbo.exe", nullptr, nullptr, nullptr, 0, 0,
                                        nullptr, nullptr, nullptr, &info));
    EXPECT_EQ(Titles(library), (std::vector<std::u16string>{u"Desktop", u"Quelva"}));
    ASSERT_TRUE(library.CeCreateProcess(u"\\Storage\\Quelva\\CloseNimbo.exe", nullptr, nullptr, nullptr, 0, 0,
                                        nullptr, nullptr, nullptr, &info));
    EXPECT_EQ(Titles(library), (std::vector<std::u16string>{u"Desktop"}));
}

TEST_F(RemoteApiTest, AnAnalyserThatTakesTimeToQuitDisappearsLater) {
    RemoteApiLibrary library;
    // The title is in capitals to show that letter case does not matter when the analyser's window
    // is looked up.
    WriteWindows("QUELVA SOFTWARE\t300\n");
    WriteTree(device_, {{"CloseNimbo.exe", "MZ"}});
    ASSERT_TRUE(library.CeCreateProcess(u"\\CloseNimbo.exe", nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr,
                                        nullptr, nullptr));
    EXPECT_EQ(Titles(library).size(), 1u);
    // Polls for at most 100 times 50 ms, about five seconds, and stops as soon as the list is
    // empty.
    for (int i = 0; i < 100 && !Titles(library).empty(); ++i) plat::Sleep(50);
    EXPECT_TRUE(Titles(library).empty());
}

TEST_F(RemoteApiTest, TheAsynchronousStartSignalsAfterItsDelay) {
    RemoteApiLibrary library;
    ::setenv("QUELVA_RAPI_INIT_DELAY_MS", "300", 1);
    // The result field begins at 1, so the 0 expected later must have been written by the start
    // itself. The offline case begins at 0 for the same reason, as it expects a negative value.
    rapi::RAPIINIT init{sizeof(rapi::RAPIINIT), plat::CreateEvent(true, false), 1};
    ASSERT_EQ(library.CeRapiInitEx(&init), 0);
    // A wait of 50 ms falls well inside the 300 ms delay, so the time-out shows that the call
    // returned before the start was complete.
    EXPECT_EQ(plat::WaitForSingleObject(static_cast<plat::HANDLE>(init.heRapiInit), 50), plat::WAIT_TIMEOUT);
    EXPECT_EQ(plat::WaitForSingleObject(static_cast<plat::HANDLE>(init.heRapiInit), 10000), plat::WAIT_OBJECT_0);
    EXPECT_EQ(init.hrRapiInit, 0);
    ::unsetenv("QUELVA_RAPI_INIT_DELAY_MS");

    // Without a handheld the start completes with a failure.
    plat::SetRoot(plat::Root::Device, folder_ / "absent");
    rapi::RAPIINIT offline{sizeof(rapi::RAPIINIT), plat::CreateEvent(true, false), 0};
    // The call itself still succeeds without a handheld; the failure is reported only in
    // hrRapiInit once the event is signalled.
    ASSERT_EQ(library.CeRapiInitEx(&offline), 0);
    EXPECT_EQ(plat::WaitForSingleObject(static_cast<plat::HANDLE>(offline.heRapiInit), 10000), plat::WAIT_OBJECT_0);
    EXPECT_LT(offline.hrRapiInit, 0);
    // The test owns both events and closes them only after both starts have signalled.
    plat::CloseHandle(static_cast<plat::HANDLE>(init.heRapiInit));
    plat::CloseHandle(static_cast<plat::HANDLE>(offline.heRapiInit));
}

} // namespace
} // namespace transfer::test
