// The file-operation adapters of both sides, through one table of expectations: the walker,
// folder-path creation, unique names, moves that never replace, guarded copies and long paths.
#include "TestTree.h"
#include "transfer/FileOpAdapterImpl_CE.h"
#include "transfer/FileOpAdapterImpl_PC.h"
#include <memory>
#include <set>

namespace transfer::test {
namespace {

// Holds the PC and the handheld adapter to the same expectations, so that callers can use either
// side alike. Each test plants and inspects files natively under native_ and drives the adapter
// through root_, which names the same folder in the adapter's own path form. Listing is the client
// handed to the walks: it records the names reported, checks each path against its name, and can
// stop a walk at a chosen file.
struct Listing : AbstractEnumerationClient {
    std::set<std::u16string> folders, files;
    std::u16string stopAt;
    int OnDirectory(const std::u16string& path, const std::u16string& name) override {
        folders.insert(name);
        // The path must end in a backslash and the name: for "sub" the last four units have to be
        // "\sub".
        EXPECT_EQ(path.substr(path.size() - name.size() - 1), u"\\" + name);
        return 0;
    }
    int OnFile(const std::u16string& path, const std::u16string& name) override {
        files.insert(name);
        EXPECT_EQ(path.substr(path.size() - name.size() - 1), u"\\" + name);
        // A nonzero answer must end the walk and come back unchanged from Enumerate; while stopAt
        // is unset no file matches and the walk runs on.
        return name == stopAt ? 7 : 0;
    }
};

enum class Side { Pc, Handheld };

class AdapterTest : public ::testing::TestWithParam<Side> {
protected:
    void SetUp() override {
        folder_ = ScratchFolder();
        device_ = UseDeviceRoot(folder_);
        if (GetParam() == Side::Pc) {
            adapter_ = std::make_unique<CFileOpAdapterImpl_PC>();
            native_ = folder_ / "pc";
            root_ = U(native_);
        } else {
            adapter_ = std::make_unique<CFileOpAdapterImpl_CE>(&library_);
            native_ = device_ / "t";
            // A backslash and the letter t, not a tab: the folder "t" directly below the device
            // root, which is device_ / "t" natively.
            root_ = u"\\t";
        }
        fs::create_directories(native_);
    }
    // On the PC side this mixes separators, as in "/.../pc\a.txt"; the PC adapter takes
    // backslashes as separators in paths that start with '/'.
    std::u16string P(const std::u16string& relative) const { return root_ + u"\\" + relative; }

    // Declared before adapter_ so that it is destroyed after it, because the handheld adapter only
    // borrows the library.
    RemoteApiLibrary library_;
    std::unique_ptr<AbstractFileOpAdapter> adapter_;
    fs::path folder_, device_, native_;
    std::u16string root_;
};

TEST_P(AdapterTest, TheWalkerSkipsDotNamesLinksAndNamesThatCannotTravel) {
    // Backslash is an ordinary character in a native file name, so "bad\..\name" is one file here,
    // but read as a transfer path it would climb out of its folder.
    WriteTree(native_, {{"a.txt", "a"}, {"B", "b"}, {".hidden", "h"}, {".dir/x", "x"}, {"sub/deep.txt", "d"},
                        {"bad\\..\\name", "n"}, {"ctl\x01name", "c"}});
    WriteTree(folder_ / "outside", {{"secret", "s"}});
    // Both links lead out of the walked folder; a walker that followed them would report "dirlink"
    // as a folder and "filelink" as a file.
    fs::create_directory_symlink(folder_ / "outside", native_ / "dirlink");
    fs::create_symlink(folder_ / "outside" / "secret", native_ / "filelink");

    Listing both;
    EXPECT_EQ(adapter_->Enumerate(root_, u"*", &both, kReportBoth), 0);
    // The walk covers one level: "sub" is reported, while "deep.txt" inside it must not turn up
    // among the files. Going deeper is up to the client.
    EXPECT_EQ(both.folders, (std::set<std::u16string>{u"sub"}));
    EXPECT_EQ(both.files, (std::set<std::u16string>{u"a.txt", u"B"}));

    Listing foldersOnly, filesOnly;
    adapter_->Enumerate(root_, u"*", &foldersOnly, kReportFolders);
    adapter_->Enumerate(root_, u"*", &filesOnly, kReportFiles);
    EXPECT_TRUE(foldersOnly.files.empty());
    EXPECT_EQ(foldersOnly.folders.size(), 1u);
    EXPECT_TRUE(filesOnly.folders.empty());
    EXPECT_EQ(filesOnly.files.size(), 2u);

    Listing stopping;
    stopping.stopAt = u"a.txt";
    EXPECT_EQ(adapter_->Enumerate(root_, u"*", &stopping, kReportBoth), 7);

    Listing missing;
    // An absent folder counts as an empty one, so a caller cannot tell the two apart by the
    // result.
    EXPECT_EQ(adapter_->Enumerate(P(u"absent"), u"*", &missing, kReportBoth), 0);
    EXPECT_TRUE(missing.files.empty() && missing.folders.empty());
}

TEST_P(AdapterTest, APathOverTheLimitStopsTheWalk) {
    // The two names and the separator between them take 200 + 1 + 100 = 301 units, over the 260 a
    // path may have whatever the root is.
    const std::string longFolder(200, 'f'), longFile(100, 'g');
    WriteTree(native_, {{longFolder + "/" + longFile, "x"}});
    Listing listing;
    EXPECT_EQ(adapter_->Enumerate(P(plat::FromUtf8(longFolder)), u"*", &listing, kReportBoth), kEnumeratePathTooLong);
    // The walk has to stop before the client sees the item, so no client is ever handed a path
    // that does not fit.
    EXPECT_TRUE(listing.files.empty());
}

TEST_P(AdapterTest, CreateFolderPathMakesEachMissingFolderInTurn) {
    // The first folder exists already and the two below it do not, so one call has to pass over
    // the one and create the others.
    fs::create_directories(native_ / "My Documents");
    EXPECT_TRUE(adapter_->CreateFolderPath(P(u"My Documents\\Quelva\\Data")));
    EXPECT_TRUE(fs::is_directory(native_ / "My Documents" / "Quelva" / "Data"));
    // Repeating the call on a finished path succeeds, and a trailing backslash does not count as
    // another, nameless folder.
    EXPECT_TRUE(adapter_->CreateFolderPath(P(u"My Documents\\Quelva\\Data\\")));

    WriteTree(native_, {{"x/file", "f"}});
    // A file in the middle of the path makes the call fail, and the file must survive it.
    EXPECT_FALSE(adapter_->CreateFolderPath(P(u"x\\file\\below\\more")));
    EXPECT_TRUE(fs::is_regular_file(native_ / "x" / "file"));
    EXPECT_FALSE(adapter_->CreateFolderPath(u""));
}

TEST_P(AdapterTest, UniqueNamesCarryTheTimeAndANumberWhenTaken) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::u16string first = adapter_->MakeUniqueName(P(u"dest_Backup"));
        const std::u16string stamp = first.substr(P(u"dest_Backup").size());
        ASSERT_EQ(stamp.size(), 16u);  // _YYYYMMDD_HHMMSS
        EXPECT_EQ(stamp[0], u'_');
        EXPECT_EQ(stamp[9], u'_');
        // Creating the folder is what takes the name, so the next call within the same second has
        // to find another.
        ASSERT_TRUE(adapter_->CreateDirectory(first, nullptr));
        const std::u16string second = adapter_->MakeUniqueName(P(u"dest_Backup"));
        ASSERT_TRUE(adapter_->CreateDirectory(second, nullptr));
        const std::u16string third = adapter_->MakeUniqueName(P(u"dest_Backup"));
        if (second.substr(0, first.size()) != first || third.substr(0, first.size()) != first) continue;  // a new second
        // The number follows the stamp directly, with no separator: "_YYYYMMDD_HHMMSS" is followed
        // by "_YYYYMMDD_HHMMSS1" and then "_YYYYMMDD_HHMMSS2".
        EXPECT_EQ(second, first + u"1");
        EXPECT_EQ(third, first + u"2");
        return;
    }
    FAIL() << "the clock moved on at every attempt";
}

TEST_P(AdapterTest, MovesNeverReplaceAndGuardedCopiesNeverOverwrite) {
    WriteTree(native_, {{"a", "a"}, {"b", "b"}, {"d1/x", "1"}, {"d2/y", "2"}});
    fs::create_directories(native_ / "empty");
    EXPECT_FALSE(adapter_->MoveFile(P(u"a"), P(u"b")));
    EXPECT_FALSE(adapter_->MoveFile(P(u"d1"), P(u"d2")));
    // An empty target is tried apart from the filled one because a plain POSIX rename would
    // silently replace an empty folder.
    EXPECT_FALSE(adapter_->MoveFile(P(u"d1"), P(u"empty")));
    EXPECT_FALSE(adapter_->CopyFile(P(u"a"), P(u"b"), true));
    EXPECT_TRUE(adapter_->CopyFile(P(u"a"), P(u"c"), true));
    EXPECT_TRUE(adapter_->MoveFile(P(u"d1"), P(u"d3")));
    // Comparing the whole tree shows that the refused calls changed nothing: "b" keeps its text
    // and "d2" its file, while "d1/x" has become "d3/x".
    EXPECT_EQ(ReadTree(native_), (Tree{{"a", "a"}, {"b", "b"}, {"c", "a"}, {"d2/y", "2"}, {"d3/x", "1"}}));
    // The same copy that was refused above goes through once failIfExists is false, and "b" then
    // holds the text of "a".
    EXPECT_TRUE(adapter_->CopyFile(P(u"a"), P(u"b"), false));
    EXPECT_EQ(ReadTree(native_)["b"], "a");
}

TEST_P(AdapterTest, FilesAreWrittenReadAndDeletedThroughHandles) {
    FileHandle out = adapter_->CreateFile(P(u"f.bin"), rapi::GENERIC_WRITE, rapi::FILE_SHARE_READ, nullptr,
                                          rapi::CREATE_ALWAYS, rapi::FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_TRUE(IsValidHandle(out));
    DWORD written = 0;
    ASSERT_TRUE(adapter_->WriteFile(out, "0123456789", 10, &written, nullptr));
    EXPECT_EQ(written, 10u);
    // The file is closed before it is opened again, so the size and content read below are those
    // of a finished file.
    EXPECT_TRUE(adapter_->CloseHandle(out));
    FileHandle in = adapter_->CreateFile(P(u"f.bin"), rapi::GENERIC_READ, rapi::FILE_SHARE_READ, nullptr,
                                         rapi::OPEN_EXISTING, rapi::FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_TRUE(IsValidHandle(in));
    EXPECT_EQ(adapter_->GetFileSize(in, nullptr), 10u);
    char buffer[32];
    DWORD read = 0;
    EXPECT_TRUE(adapter_->ReadFile(in, buffer, sizeof buffer, &read, nullptr));
    EXPECT_EQ(std::string(buffer, read), "0123456789");
    // At the end of the file a read still succeeds but delivers 0 bytes; a copy loop has to end on
    // the count, as false means a failure.
    EXPECT_TRUE(adapter_->ReadFile(in, buffer, sizeof buffer, &read, nullptr));
    EXPECT_EQ(read, 0u);
    EXPECT_TRUE(adapter_->CloseHandle(in));
    EXPECT_FALSE(IsValidHandle(adapter_->CreateFile(P(u"absent"), rapi::GENERIC_READ, 0, nullptr, rapi::OPEN_EXISTING,
                                                    0, nullptr)));
    EXPECT_EQ(adapter_->GetFileAttributes(P(u"absent")), kInvalidFileAttributes);
    EXPECT_TRUE(adapter_->GetFileAttributes(root_) & kAttributeDirectory);
    fs::create_directories(native_ / "dir");
    // Files and folders have separate calls: DeleteFile must refuse a folder, which
    // RemoveDirectory then removes.
    EXPECT_FALSE(adapter_->DeleteFile(P(u"dir")));
    EXPECT_TRUE(adapter_->DeleteFile(P(u"f.bin")));
    EXPECT_TRUE(adapter_->RemoveDirectory(P(u"dir")));
    EXPECT_TRUE(ReadTree(native_).empty());
}

// The lambda names each run after its side, as in "BothSides/AdapterTest.<test>/Pc"; GoogleTest
// needs these suffixes to be unique, so a new Side needs a name of its own here.
INSTANTIATE_TEST_SUITE_P(BothSides, AdapterTest, ::testing::Values(Side::Pc, Side::Handheld),
                         [](const auto& info) { return info.param == Side::Pc ? "Pc" : "Handheld"; });

} // namespace
} // namespace transfer::test
