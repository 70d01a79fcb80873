// Path texts and the file and folder operations, on scratch folders.
#include "common/FileOps.h"
#include "Scratch.h"

#include "platform/Files.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Checks path functions on literal texts, and file operations on real folders that each disk test
// builds under its own scratch root. The helpers and std::filesystem set up and inspect the disk
// apart from the functions under test, so results are judged by what is really there. Paths cross
// over as UTF-16 text, often with backslashes added to a native path. The message sink is shared
// state that outlives a call, so the test that sets it also clears it.
std::u16string U(const fs::path& p) { return plat::FromUtf8(p.string()); }

// Parent folders are made first because ofstream does not create them. Empty bytes still leave an
// empty file, and the temporary stream closes at the end of its statement, so the file is complete
// on return.
void WriteBytes(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

// Binary mode keeps \r\n as it is on disk. A missing file also reads as an empty string, so an
// empty result does not prove that the file exists.
std::string ReadBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// SplitPath leaves the separator on the folder part and accepts both kinds. A bare name must
// overwrite the folder with an empty text, not leave the earlier value.
TEST(PathTexts, SplitRemoveParentAndLastFolder) {
    std::u16string folder = u"x", name = u"y";
    SplitPath(u"C:\\data\\x.grd", folder, name);
    EXPECT_EQ(folder, u"C:\\data\\");
    EXPECT_EQ(name, u"x.grd");
    SplitPath(u"x.grd", folder, name);
    EXPECT_EQ(folder, u"");
    EXPECT_EQ(name, u"x.grd");
    SplitPath(u"/home/u/x.grd", folder, name);
    EXPECT_EQ(folder, u"/home/u/");
    EXPECT_EQ(name, u"x.grd");

    const struct {
        const char16_t* path;
        const char16_t* stem;
        const char16_t* extension;  // null: not touched
    } cases[] = {
        {u"C:\\data\\x.grd", u"C:\\data\\x", u".grd"},
        {u"C:\\data.old\\grade", u"C:\\data.old\\grade", nullptr},  // the dot is in a folder name
        {u"C:\\data.old\\grade.asy2", u"C:\\data.old\\grade", u".asy2"},
        {u".profile", u".profile", nullptr},
        {u"noext", u"noext", nullptr},
        {u"/a.b/c", u"/a.b/c", nullptr},
        {u"a.tar.gz", u"a.tar", u".gz"},
    };
    for (const auto& c : cases) {
        // The marker text shows whether the argument was written: it must survive when there is no
        // extension. Only the last dot counts, so a.tar.gz gives .gz, and a leading dot as in
        // .profile starts a name.
        std::u16string extension = u"untouched";
        EXPECT_EQ(RemoveExtension(c.path, &extension), c.stem);
        EXPECT_EQ(extension, c.extension ? c.extension : u"untouched");
    }
    EXPECT_EQ(RemoveExtension(u"C:\\x.grd"), u"C:\\x");

    // A trailing separator is passed over before the parent is taken, so both forms of C:\a\b give
    // C:\a\. Without a parent the result is a lone backslash, but empty input stays empty.
    EXPECT_EQ(GetParentFolder(u"C:\\a\\b"), u"C:\\a\\");
    EXPECT_EQ(GetParentFolder(u"C:\\a\\b\\"), u"C:\\a\\");
    EXPECT_EQ(GetParentFolder(u"Library\\Standard"), u"Library\\");
    EXPECT_EQ(GetParentFolder(u"C:\\"), u"\\");
    EXPECT_EQ(GetParentFolder(u"bare"), u"\\");
    EXPECT_EQ(GetParentFolder(u""), u"");

    // With a dot in the text the last part is taken as a file name, even if the dot belongs to a
    // folder: C:\data.old\cal gives data.old, while C:\data\cal gives cal.
    EXPECT_EQ(GetLastFolderName(u"C:\\data\\cal\\"), u"cal");
    EXPECT_EQ(GetLastFolderName(u"C:\\data\\cal\\file.grd"), u"cal");
    EXPECT_EQ(GetLastFolderName(u"C:\\data.old\\cal"), u"data.old");
    EXPECT_EQ(GetLastFolderName(u"C:\\data\\cal"), u"cal");
    EXPECT_EQ(GetLastFolderName(u"Library\\Standard"), u"Standard");
    EXPECT_EQ(GetLastFolderName(u"\\\\"), u"");

    EXPECT_TRUE(IsValidFileName(u"grade 1.grd"));
    for (const char16_t* bad : {u"a\\b", u"a/b", u"c:", u"*", u"?", u"\"", u"<", u">", u"|"})
        EXPECT_FALSE(IsValidFileName(bad));
    EXPECT_TRUE(AlwaysTrue(false));
}

TEST(Folders, CreateFolderPathStopsAtAFile) {
    fs::path root = ScratchFolder();
    std::u16string deep = U(root / "a" / "b" / "c");
    EXPECT_TRUE(CreateFolderPath(deep));
    EXPECT_TRUE(FolderExists(deep));
    // The first three levels already exist, so this also shows that existing folders are accepted
    // and a trailing separator does no harm.
    EXPECT_TRUE(CreateFolderPath(deep + u"\\d\\e\\"));  // backslashes in a machine path
    EXPECT_TRUE(fs::is_directory(root / "a" / "b" / "c" / "d" / "e"));

    WriteBytes(root / "f" / "file", "x");
    // A file stands where a folder is needed, so the call must fail and leave nothing below it.
    EXPECT_FALSE(CreateFolderPath(U(root / "f" / "file" / "below")));
    EXPECT_FALSE(fs::exists(root / "f" / "file" / "below"));
    EXPECT_FALSE(CreateFolderPath(u""));
    EXPECT_FALSE(FolderExists(U(root / "f" / "file")));
    EXPECT_TRUE(FileExists(U(root / "f" / "file")));
    EXPECT_TRUE(DoesPathExist(U(root / "f")));
    EXPECT_FALSE(DoesPathExist(u""));
    EXPECT_FALSE(FileExists(U(root / "missing")));
}

// Links are removed as entries and not followed, otherwise keep.txt outside the tree would be
// lost. Folders are not in the count: tree, sub and deeper add nothing to the 5.
TEST(Folders, DeleteFolderTreeCountsEveryFileAndLeavesLinkTargets) {
    fs::path root = ScratchFolder();
    fs::path tree = root / "tree";
    WriteBytes(tree / "one.txt", "1");
    WriteBytes(tree / "sub" / "two.txt", "2");
    WriteBytes(tree / "sub" / "deeper" / "three.txt", "3");
    WriteBytes(root / "outside" / "keep.txt", "keep");
    fs::create_directory_symlink(root / "outside", tree / "link");
    fs::create_symlink(root / "outside" / "keep.txt", tree / "filelink");
    int count = 0;
    EXPECT_TRUE(DeleteFolderTree(U(tree), &count));
    EXPECT_FALSE(fs::exists(tree));
    EXPECT_EQ(count, 5);  // three files and two links
    EXPECT_EQ(ReadBytes(root / "outside" / "keep.txt"), "keep");
}

// The dot folder keeps its parent alive, so the result is false. What could be deleted is still
// gone and counted: y gives 1, and nothing is put back.
TEST(Folders, DeleteFolderTreeLeavesDotFolders) {
    fs::path tree = ScratchFolder() / "tree";
    WriteBytes(tree / ".hidden" / "x", "x");
    WriteBytes(tree / "y", "y");
    int count = 0;
    EXPECT_FALSE(DeleteFolderTree(U(tree) + u"\\", &count));
    EXPECT_EQ(count, 1);
    EXPECT_TRUE(fs::exists(tree / ".hidden" / "x"));
}

TEST(Folders, CountListAndFindFiles) {
    fs::path root = ScratchFolder();
    WriteBytes(root / "a.grd", "data");
    WriteBytes(root / "b.grd", "");
    WriteBytes(root / "c.txt", "text");
    // A folder whose name fits *.grd shows that patterns pick out files: the count for *.grd must
    // stay 2, not 3.
    fs::create_directories(root / "sub.grd");
    fs::create_directories(root / "other");
    std::u16string folder = U(root);
    EXPECT_EQ(CountFilesInFolder(folder, true, false), 3);
    EXPECT_EQ(CountFilesInFolder(folder, false, false), 2);  // the empty file does not count
    // With the last flag set the answer is 1, although three files match.
    EXPECT_EQ(CountFilesInFolder(folder, true, true), 1);
    EXPECT_EQ(CountFilesInFolder(folder, true, false, u"*.grd"), 2);
    EXPECT_EQ(CountFilesInFolder(folder, true, false, u""), 3);
    EXPECT_TRUE(IsFileEmpty(U(root / "b.grd")));
    EXPECT_FALSE(IsFileEmpty(U(root / "a.grd")));
    // A missing file is not reported as empty, so false does not mean that there is data.
    EXPECT_FALSE(IsFileEmpty(U(root / "missing")));

    auto files = ListFiles(folder + u"\\*.grd");
    // Directory order is not specified, so the names are sorted before comparing.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::u16string>{u"a.grd", u"b.grd"}));
    EXPECT_TRUE(ListFiles(folder + u"\\none\\*.*").empty());
    auto subfolders = ListSubfolders(folder + u"\\");
    std::sort(subfolders.begin(), subfolders.end());
    EXPECT_EQ(subfolders, (std::vector<std::u16string>{u"other", u"sub.grd"}));

    std::vector<std::u16string> shown;
    common::SetMessageSink([&](const std::u16string& text) { shown.push_back(text); });
    EXPECT_EQ(FindSingleFile(folder + u"\\*.txt"), u"c.txt");
    EXPECT_TRUE(shown.empty());
    EXPECT_FALSE(HasMultipleMatchingFiles(folder + u"\\*.txt"));
    // Two files match, so one message is shown, yet a name is still returned. Which one depends on
    // directory order, so either is accepted.
    std::u16string first = FindSingleFile(folder + u"\\*.grd");
    EXPECT_TRUE(first == u"a.grd" || first == u"b.grd");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], u"Duplicate RegionsTable or CalProcLib files found. Please fix and restart the software.");
    EXPECT_TRUE(HasMultipleMatchingFiles(folder + u"\\*.grd"));
    EXPECT_EQ(FindSingleFile(folder + u"\\*.none"), u"");
    // The sink's lambda refers to the local vector, so it has to be removed before that vector
    // goes out of scope.
    common::SetMessageSink(nullptr);
}

// Neither summary nor new exists yet, so the first write also has to create the folders. Each
// Cyrillic letter becomes one byte, К being CA, and \r\n is written unchanged.
TEST(WriteTextFile, ReplacesOrAppendsInWindows1251) {
    fs::path root = ScratchFolder();
    std::u16string path = U(root / "summary" / "new" / "out.txt");
    // Starting from true shows that a write without losses sets the flag to false.
    bool noEquivalent = true;
    ASSERT_TRUE(WriteTextFile(path, u"Калибровка 1\r\n", false, &noEquivalent));
    EXPECT_FALSE(noEquivalent);
    EXPECT_EQ(ReadBytes(root / "summary" / "new" / "out.txt"), "\xCA\xE0\xEB\xE8\xE1\xF0\xEE\xE2\xEA\xE0 1\r\n");
    ASSERT_TRUE(WriteTextFile(path, u"more", true, nullptr));
    EXPECT_EQ(ReadBytes(root / "summary" / "new" / "out.txt"), "\xCA\xE0\xEB\xE8\xE1\xF0\xEE\xE2\xEA\xE0 1\r\nmore");
    // U+4E2D is not in Windows-1251, so it is written as a question mark and the flag is raised,
    // but the write still succeeds. Without append the earlier text is replaced.
    ASSERT_TRUE(WriteTextFile(path, u"\u4e2d!", false, &noEquivalent));
    EXPECT_TRUE(noEquivalent);
    EXPECT_EQ(ReadBytes(root / "summary" / "new" / "out.txt"), "?!");
    EXPECT_FALSE(WriteTextFile(U(root / "summary"), u"x", false, nullptr));  // a folder
    EXPECT_TRUE(fs::is_directory(root / "summary"));
}

} // namespace
