// The handheld's registry writer, root and data folders, text files, empty-file cleaner and
// date re-formatting.
#include "TestSupport.h"
#include "bridge/HandheldFiles.h"
#include "common/Folders.h"
#include "platform/Files.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads raw bytes, so whitespace and byte order marks are kept. A file that can't be opened gives
// an empty vector, which then fails the comparison in the caller.
Bytes ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Gives each test its own registry inside a scratch folder. The root and data folders are
// remembered process-wide by the code under test, so they are forgotten both before and after a
// test; otherwise one test's folders would show up in the next.
class HandheldFiles : public ::testing::Test {
protected:
    void SetUp() override {
        folder = bridgetest::ScratchFolder();
        // The variable has to be set before the reload below, which makes the registry start from
        // this test's folder. The final 1 overwrites the value left by an earlier test.
        setenv("QUELVA_REGISTRY", (folder / "registry").c_str(), 1);
        plat::RegistryReload();
        handheld::ForgetFolders();
    }
    void TearDown() override { handheld::ForgetFolders(); }
    std::u16string Path(const char* name) const { return plat::ToU16(folder / name); }
    std::filesystem::path folder;
};

} // namespace

TEST_F(HandheldFiles, RegistryStringIsWrittenOnTheMachineKeyAndSurvivesAReload) {
    ASSERT_TRUE(handheld::WriteRegistryString(plat::HKEY_LOCAL_MACHINE, u"software\\quelva2", u"CommVersion",
                                              u"2.0.0.0", true));
    // Without the reload the value could be answered from memory, and the read would not prove
    // that it was stored.
    plat::RegistryReload();
    std::u16string value;
    ASSERT_TRUE(plat::RegGetString(plat::HKEY_LOCAL_MACHINE, u"software\\quelva2", u"CommVersion", value));
    EXPECT_EQ(value, u"2.0.0.0");
    // The same key and name under the per-user root must stay absent: the write goes to the root
    // it was given and no other.
    EXPECT_FALSE(plat::RegGetString(plat::HKEY_CURRENT_USER, u"software\\quelva2", u"CommVersion", value));
}

TEST_F(HandheldFiles, FoldersComeFromTheMachineKeyOnly) {
    // A per-user value is ignored on the handheld; an empty machine value means the program folder
    // for the root and the platform's data folder for data.
    ASSERT_TRUE(plat::RegSetString(plat::HKEY_CURRENT_USER, u"software\\quelva2", u"RootDirectory", u"/user/root"));
    ASSERT_TRUE(plat::RegSetString(plat::HKEY_LOCAL_MACHINE, u"software\\quelva2", u"RootDirectory", u""));
    EXPECT_EQ(handheld::GetRootDirectory(), GetModuleDirectory());
    EXPECT_EQ(handheld::GetDataDirectory(), plat::ToU16(plat::GetRoot(plat::Root::Data)));

    // The calls above have already fixed the fallback folders. Without forgetting them, the
    // machine values set next would not be seen.
    handheld::ForgetFolders();
    ASSERT_TRUE(plat::RegSetString(plat::HKEY_LOCAL_MACHINE, u"software\\quelva2", u"RootDirectory", u"\\Flash\\Quelva"));
    ASSERT_TRUE(plat::RegSetString(plat::HKEY_LOCAL_MACHINE, u"software\\quelva2", u"DataDirectory", u"\\Flash\\Data"));
    EXPECT_EQ(handheld::GetRootDirectory(), u"\\Flash\\Quelva");
    // The stored value has no trailing backslash; this variant adds one.
    EXPECT_EQ(handheld::GetRootDirectoryWithSlash(), u"\\Flash\\Quelva\\");
    EXPECT_EQ(handheld::GetDataDirectory(), u"\\Flash\\Data");
    // Kept after the first read.
    ASSERT_TRUE(plat::RegSetString(plat::HKEY_LOCAL_MACHINE, u"software\\quelva2", u"RootDirectory", u"\\Other"));
    EXPECT_EQ(handheld::GetRootDirectory(), u"\\Flash\\Quelva");
}

TEST_F(HandheldFiles, TextFilesAndTheirByteOrderMark) {
    const std::u16string file = Path("sub/dir/a.txt");
    // Also shows that the missing parents sub and dir are created. The old text is longer than the
    // new one on purpose: a write that did not truncate would leave its tail behind.
    ASSERT_TRUE(handheld::WriteTextFile(file, u"old text", false));
    // A fresh write replaces the file and starts with FF FE.
    ASSERT_TRUE(handheld::WriteTextFile(file, u"Hi\u0416", false));
    // Each character is two bytes, low byte first: U+0416 becomes 16 04.
    EXPECT_EQ(ReadBytes(folder / "sub/dir/a.txt"), Bytes({0xFF, 0xFE, 'H', 0, 'i', 0, 0x16, 0x04}));
    ASSERT_TRUE(handheld::WriteTextFile(file, u"!", true));
    // The append adds just the two bytes of the exclamation mark, with no second byte order mark
    // in the middle of the file.
    EXPECT_EQ(ReadBytes(folder / "sub/dir/a.txt"), Bytes({0xFF, 0xFE, 'H', 0, 'i', 0, 0x16, 0x04, '!', 0}));

    // Appending to a missing file creates it without a mark.
    ASSERT_TRUE(handheld::WriteTextFile(Path("b.txt"), u"x", true));
    EXPECT_EQ(ReadBytes(folder / "b.txt"), Bytes({'x', 0}));

    // The raw writer never writes a mark.
    ASSERT_TRUE(handheld::WriteTextFileRaw(Path("c.csv"), u"ab", false));
    ASSERT_TRUE(handheld::WriteTextFileRaw(Path("c.csv"), u"c", true));
    EXPECT_EQ(ReadBytes(folder / "c.csv"), Bytes({'a', 0, 'b', 0, 'c', 0}));

    // A folder is not a file.
    EXPECT_FALSE(handheld::WriteTextFile(Path("sub"), u"x", false));
    // The refused write must not have removed or replaced the folder.
    EXPECT_TRUE(std::filesystem::is_directory(folder / "sub"));
}

TEST_F(HandheldFiles, AFailedWriteKeepsTheOldFile) {
    const std::u16string file = Path("keep.txt");
    ASSERT_TRUE(handheld::WriteTextFile(file, u"keep", false));
    // A part of the path that is a file makes the write fail before anything is touched.
    EXPECT_FALSE(handheld::WriteTextFile(Path("keep.txt/inner.txt"), u"x", false));
    // Two bytes of mark plus four characters of two bytes each make 10, so the first content is
    // still whole.
    EXPECT_EQ(ReadBytes(folder / "keep.txt").size(), 10u);
}

// Fifteen empty files match the pattern against a limit of 12, so one call deletes 12 and leaves
// 3. Around them lie three things that must survive: a matching file with content, an empty file
// with another name, and a folder whose name matches.
TEST_F(HandheldFiles, DeleteEmptyFilesStopsAtTheMaximumAndKeepsContent) {
    const std::filesystem::path temp = folder / "temp";
    std::filesystem::create_directories(temp / "wmvdir.tmp");
    for (int i = 0; i < 15; ++i) {
        // The temporary stream creates the file and closes it at the end of the statement, leaving
        // it at zero bytes.
        std::ofstream(temp / ("wmv" + std::to_string(i) + ".tmp"));
    }
    std::ofstream(temp / "wmvfull.tmp") << "content";
    std::ofstream(temp / "other.tmp");
    EXPECT_EQ(handheld::DeleteEmptyFiles(plat::ToU16(temp), u"wmv*.tmp", 12), 12);
    int emptyLeft = 0;
    for (const auto& entry : std::filesystem::directory_iterator(temp)) {
        // Calling rfind with position 0 tests for a prefix. Only the number left is counted, not
        // which files, because the order in which a folder is listed is not defined.
        if (entry.is_regular_file() && entry.file_size() == 0 && entry.path().filename().string().rfind("wmv", 0) == 0) {
            ++emptyLeft;
        }
    }
    EXPECT_EQ(emptyLeft, 3);
    EXPECT_TRUE(std::filesystem::exists(temp / "wmvfull.tmp"));
    EXPECT_TRUE(std::filesystem::exists(temp / "other.tmp"));
    EXPECT_TRUE(std::filesystem::is_directory(temp / "wmvdir.tmp"));
    // 0 means 12 as well; the three left go.
    EXPECT_EQ(handheld::DeleteEmptyFiles(plat::ToU16(temp) + u"/", u"wmv*.tmp", 0), 3);
}

// The input date is month/day/year; what follows it is carried over unchanged, so "3/7/2015 10:05"
// with %m/%d/%y gives "03/07/15" and then " 10:05". Text without a complete, real date comes back
// whole: too few slashes, letters, month 13 or February 30.
TEST(FormatDateText, ReformatsTheDateAndKeepsTheRest) {
    struct Case {
        const char16_t* text;
        const char16_t* format;
        const char16_t* expected;
    };
    const Case cases[] = {
        {u"3/7/2015 10:05", u"%m/%d/%y", u"03/07/15 10:05"},
        {u"3/7/2015", u"%d.%m.%Y", u"07.03.2015"},
        {u"12/31/1999 23:59:59 PM", u"%Y-%m-%d", u"1999-12-31 23:59:59 PM"},
        {u"no slashes 10:05", u"%m/%d/%y", u"no slashes 10:05"},
        {u"3/7", u"%m/%d/%y", u"3/7"},
        {u"2/30/2015 10:05", u"%m/%d/%y", u"2/30/2015 10:05"},
        {u"13/1/2015", u"%m/%d/%y", u"13/1/2015"},
        {u"a/b/c", u"%m/%d/%y", u"a/b/c"},
    };
    for (const auto& c : cases) {
        // The caller owns the returned string. It is copied into a u16string for the comparison
        // before being freed, and the check is an EXPECT so that a mismatch still reaches the
        // free.
        plat::BSTR out = nullptr;
        handheld::FormatDateText(c.text, c.format, &out);
        EXPECT_EQ(std::u16string(plat::BstrView(out)), c.expected) << plat::ToUtf8(c.text);
        plat::SysFreeString(out);
    }
}
