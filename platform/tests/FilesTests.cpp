// Files and folders: Windows paths, wildcards, find-first/next, attributes, copy, move and atomic writes.
#include "platform/Files.h"
#include "platform/Text.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <fstream>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;
using namespace plat;

namespace {

// Binary mode keeps the bytes as given. The stream is a temporary, so the file is flushed and
// closed when the statement ends, before the code under test opens it. A failed write is not
// reported here; it shows up in a later expectation.
void WriteText(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

// Reads through ReadFileAll, so that call is exercised by every test that checks contents. A
// failed read gives the marker text rather than an empty string, which would look the same as an
// empty file.
std::string ReadText(const fs::path& p) {
    std::vector<std::uint8_t> data;
    if (!ReadFileAll(p, data)) return "<missing>";
    return std::string(data.begin(), data.end());
}

// The Windows-style calls take UTF-16 text while the tests build their folders with fs::path, so
// paths pass through here on the way in.
std::u16string W16(const fs::path& p) { return ToU16(p); }

// Names in a folder that are not ours: temporaries left behind show up here.
std::vector<std::string> Listing(const fs::path& folder) {
    // The iterator leaves out "." and ".." and promises no order, hence the sort. It compares
    // bytes, so names with a leading dot come before names that start with a letter.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Runs a whole search and returns the names in the order the search gave them. Nothing is sorted
// here, so a comparison with a fixed list also checks the order. The error is written only when
// the search cannot start; otherwise the caller's value stays as it was.
std::vector<std::string> FindAll(const std::u16string& pattern, DWORD* error = nullptr) {
    std::vector<std::string> names;
    FindData d;
    HFIND h = FindFirstFile(pattern, &d);
    if (!h) {
        if (error) *error = GetLastError();
        return names;
    }
    // FindFirstFile has already filled in the first match, so the name is taken before the next
    // one is asked for. A plain while loop would lose the first name.
    do names.push_back(ToUtf8(d.name));
    while (FindNextFile(h, &d));
    // The false result alone does not tell the end of the list from a failure; the error code
    // does. It is read before FindClose, so that no other call comes between.
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    FindClose(h);
    return names;
}

} // namespace

TEST(WildcardMatch, WindowsRulesIgnoringCase) {
    struct Case {
        std::u16string pattern, name;
        bool match;
    };
    // Some rows traced: "a?c*" takes "ABCdef" as a-A, ?-B, c-C and the star takes "def". "*a*b*c"
    // refuses "aXbYcZ" because the pattern ends in c and the name ends in Z. "*.grd" refuses "grd"
    // because the dot must really be there; only a trailing ".*" or "*." may do without one. "?"
    // stands for exactly one character, so ".txt" fails "?.txt".
    const std::vector<Case> cases = {
        {u"*.*", u"report.csv", true},
        {u"*.*", u"noext", true},  // "*.*" also takes names without a dot
        {u"*.*", u".profile", true},
        {u"*", u"anything.at.all", true},
        {u"*.grd", u"Steel.GRD", true},
        {u"*.GRD", u"steel.grd", true},
        {u"*.grd", u"steel.grd2", false},
        {u"*.grd", u"grd", false},
        {u"data.*", u"data", true},  // a trailing ".*" matches an empty extension
        {u"data.*", u"data.asy2", true},
        {u"data.*", u"database", false},
        {u"*.", u"noext", true},
        {u"*.", u"has.ext", false},
        {u"?.txt", u"a.txt", true},
        {u"?.txt", u"ab.txt", false},
        {u"?.txt", u".txt", false},
        {u"a?c*", u"ABCdef", true},
        {u"*Regions*.csv", u"CalRegionsTable.csv", true},
        {u"*Regions*.csv", u"CalRegionsTable.csv.bak", false},
        {u"ЁЖ*.txt", u"ёжик.TXT", true},  // Cyrillic case folds too
        {u"*a*b*c", u"aXbYbZc", true},
        {u"*a*b*c", u"aXbYcZ", false},
        {u"exact", u"EXACT", true},
        {u"exact", u"exactly", false},
        {u"", u"", true},
        {u"", u"x", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match) << ToUtf8(c.pattern) << " vs " << ToUtf8(c.name);
}

// Gives each test the same three roots and none of the variables, so the results do not depend on
// the machine. Roots and environment belong to the whole process, so both are put back afterwards.
class RootsFixture : public ::testing::Test {
protected:
    // The roots' variables as the test sets them, none named before; the process's own after.
    static constexpr const char* kVariables[] = {"QUELVA_DATA", "QUELVA_SETTINGS", "QUELVA_DEVICE_ROOT"};
    // Runs before each test. The old values must be saved before anything is removed, since
    // TearDown has no other source for them.
    void SetUp() override {
        for (const char* name : kVariables) {
            const char* value = std::getenv(name);
            // The text is copied at once because the pointer from getenv may not survive a change
            // of the environment. An empty optional means the variable was not set, which differs
            // from a variable set to an empty text.
            saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
        // Root::Settings gets no value of its own here, so that RootsFollowTheEnvironmentUntilSet
        // can see it derived from the data root.
        SetRoot(Root::Install, "/opt/inst");
        SetRoot(Root::Data, "/srv/data");
        SetRoot(Root::Device, "/srv/device");
    }
    void TearDown() override {
        // An empty path withdraws an explicit root, after which the root follows the environment
        // or its default again.
        for (Root r : {Root::Install, Root::Data, Root::Settings, Root::Device}) SetRoot(r, {});
        // The loop runs over what was saved, not over the list of names, so it restores exactly
        // the variables SetUp reached.
        for (std::size_t i = 0; i < saved_.size(); ++i) {
            if (saved_[i]) setenv(kVariables[i], saved_[i]->c_str(), 1);
            else unsetenv(kVariables[i]);
        }
    }
    // Holds one entry for each name in kVariables, in the same order; TearDown pairs the two by
    // index.
    std::vector<std::optional<std::string>> saved_;
};

TEST_F(RootsFixture, NativePathMapsWindowsFormsOntoTheRoots) {
    // The temporary folder depends on the machine, so the expected paths are built from it instead
    // of being written out.
    const std::string tmp = ToUtf8(GetTempPath());  // ends with '/'
    struct Case {
        std::u16string windows;
        std::string native;
    };
    // A prefix counts only as a whole folder name: "\Templates" does not fall under "\temp" and
    // goes to the device root. The ".." parts are resolved before a root is chosen. In "\My
    // Documents\..\..\etc\passwd" the first ".." cancels "My Documents" and the second has nothing
    // left to cancel, so "\etc\passwd" remains and lands under the device root. A drive keeps its
    // own folder, named by the upper-case letter. Relative paths get no root and keep their
    // leading "..".
    const std::vector<Case> cases = {
        {u"\\Program Files\\Quelva\\bin\\Keyboard.ocx", "/opt/inst/bin/Keyboard.ocx"},
        {u"\\program files\\Quelva\\Lib", "/opt/inst/Lib"},
        {u"\\Program Files\\Quelva", "/opt/inst"},
        {u"\\My Documents\\Quelva\\Data\\a.grd", "/srv/data/Quelva/Data/a.grd"},
        {u"\\my documents\\x", "/srv/data/x"},
        {u"\\temp\\x.txt", tmp + "x.txt"},
        {u"\\Temp\\x.txt", tmp + "x.txt"},
        {u"\\Storage\\Quelva\\serial.txt", "/srv/device/Storage/Quelva/serial.txt"},
        {u"\\Templates\\a", "/srv/device/Templates/a"},
        {u"C:\\data\\x.grd", "/srv/device/C/data/x.grd"},
        {u"d:\\x", "/srv/device/D/x"},
        {u"data\\cal\\x.grd", "data/cal/x.grd"},
        {u"..\\up", "../up"},
        {u"/usr/share/a", "/usr/share/a"},  // a Linux path is not mapped
        // A Linux folder read from a setting, with Windows parts appended to it.
        {u"/home/u/Profiles\\ABC123\\Settings\\GradeLibraries", "/home/u/Profiles/ABC123/Settings/GradeLibraries"},
        {u"\\My Documents\\a\\.\\b\\\\c", "/srv/data/a/b/c"},
        {u"\\My Documents\\a\\", "/srv/data/a/"},
        // ".." never climbs above the root, as on Windows.
        {u"\\My Documents\\..\\..\\etc\\passwd", "/srv/device/etc/passwd"},
        {u"\\Program Files\\Quelva\\..\\..\\..\\x", "/srv/device/x"},
        {u"C:\\..\\..\\x", "/srv/device/C/x"},
        {u"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(NativePath(c.windows).string(), c.native) << ToUtf8(c.windows);
}

TEST_F(RootsFixture, RootsFollowTheEnvironmentUntilSet) {
    // SetUp gave this root a value; it has to be withdrawn before the variable can show through.
    SetRoot(Root::Data, {});
    // The variable is set after the root was withdrawn, so the lookup has to read the environment
    // when it is asked, not when the root was cleared.
    setenv("QUELVA_DATA", "/x/data", 1);
    EXPECT_EQ(GetRoot(Root::Data), fs::path("/x/data"));
    // With no value and no variable of its own, the settings root is the "settings" folder under
    // the data root.
    EXPECT_EQ(GetRoot(Root::Settings), fs::path("/x/data/settings"));
    EXPECT_EQ(GetRoot(Root::Device), fs::path("/srv/device"));  // set explicitly above
    // Once its explicit value is gone, the device root is also derived from the data root, just as
    // the settings root is.
    SetRoot(Root::Device, {});
    EXPECT_EQ(GetRoot(Root::Device), fs::path("/x/data/device"));
    // The program's folder does not depend on the data variable, so it must still be found without
    // it. SetUp's value for the install root is still in force here.
    unsetenv("QUELVA_DATA");
    EXPECT_FALSE(GetRoot(Root::Install).empty());  // the program's folder
}

TEST(FindFile, ListsMatchesSortedWithAttributesAndSizes) {
    const fs::path dir = ScratchFolder();
    // Five bytes, checked as the size below. The upper-case extension makes the search fold case
    // on a file system that does not.
    WriteText(dir / "b.GRD", "12345");
    WriteText(dir / "a.grd", "1");
    WriteText(dir / "c.txt", "");
    WriteText(dir / "noext", "");
    WriteText(dir / ".hidden", "");
    // A folder and a link also carry the extension, to show that a search picks by name and not by
    // kind.
    fs::create_directory(dir / "sub.grd");
    fs::create_symlink("c.txt", dir / "link.grd");

    EXPECT_EQ(FindAll(W16(dir) + u"/*.grd"),
              (std::vector<std::string>{"a.grd", "b.GRD", "link.grd", "sub.grd"}));
    // "." and ".." appear here because "*.*" matches them; the "*.grd" search above leaves them
    // out. Names without a dot and hidden names are listed too.
    EXPECT_EQ(FindAll(W16(dir) + u"/*.*"), (std::vector<std::string>{".", "..", ".hidden", "a.grd", "b.GRD",
                                                                       "c.txt", "link.grd", "noext", "sub.grd"}));
    // A pattern without wildcards still ignores case, and the name comes back as it is stored on
    // disk, not as it was asked for.
    EXPECT_EQ(FindAll(W16(dir) + u"/NOEXT"), std::vector<std::string>{"noext"});

    FindData d;
    HFIND h = FindFirstFile(W16(dir) + u"/b.grd", &d);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(d.size, 5u);
    EXPECT_EQ(d.attributes, FILE_ATTRIBUTE_NORMAL);
    EXPECT_NE(d.lastWriteTime, 0u);
    // Only b.GRD matches, so the second step must report the end of the list. The data from the
    // first step is checked before this call, which gets the same structure.
    EXPECT_FALSE(FindNextFile(h, &d));
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_TRUE(FindClose(h));

    // Looks up one name through a search of its own. The attributes stay in the local structure,
    // so closing the handle first does not lose them. A failed search returns a value that equals
    // none of those expected below.
    auto attributesOf = [&](const std::u16string& name) {
        FindData f;
        HFIND one = FindFirstFile(W16(dir) + u"/" + name, &f);
        EXPECT_NE(one, nullptr) << ToUtf8(name);
        if (!one) return INVALID_FILE_ATTRIBUTES;
        FindClose(one);
        return f.attributes;
    };
    // Compared as whole values: each entry shows one flag and no others. The link is told as a
    // link although its target is a plain file, and the leading dot alone makes a name hidden.
    EXPECT_EQ(attributesOf(u"sub.grd"), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(attributesOf(u"link.grd"), FILE_ATTRIBUTE_REPARSE_POINT);
    EXPECT_EQ(attributesOf(u".hidden"), FILE_ATTRIBUTE_HIDDEN);
}

TEST(FindFile, MissingFolderAndNoMatchAreTold) {
    const fs::path dir = ScratchFolder();
    DWORD error = 0;
    // The two failures differ by the folder: it exists here but holds no match, while in the next
    // search the folder itself is missing.
    EXPECT_TRUE(FindAll(W16(dir) + u"/*.asy", &error).empty());
    EXPECT_EQ(error, ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(FindAll(W16(dir) + u"/missing/*.*", &error).empty());
    EXPECT_EQ(error, ERROR_PATH_NOT_FOUND);
    // Windows-style separators work as well.
    WriteText(dir / "x.asy", "");
    // With the device root set to the scratch folder, "\*.ASY" is searched for as "*.ASY" inside
    // it.
    SetRoot(Root::Device, dir);
    EXPECT_EQ(FindAll(u"\\*.ASY"), std::vector<std::string>{"x.asy"});
    // The root is shared by the whole process; left set, it would send the paths of later tests
    // into this folder.
    SetRoot(Root::Device, {});
}

TEST(FileAttributes, LinksAreReportedAndNeverFollowed) {
    const fs::path dir = ScratchFolder();
    WriteText(dir / "f", "x");
    fs::create_directory(dir / "d");
    fs::create_directory_symlink("d", dir / "to-dir");
    // The target is never created, so a lookup that followed the link would fail. The link must
    // still be reported as one.
    fs::create_symlink("nowhere", dir / "dangling");

    EXPECT_EQ(GetFileAttributes(W16(dir / "f")), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(GetFileAttributes(W16(dir / "d")), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetFileAttributes(W16(dir / "to-dir")), FILE_ATTRIBUTE_REPARSE_POINT);
    EXPECT_EQ(GetFileAttributes(W16(dir / "dangling")), FILE_ATTRIBUTE_REPARSE_POINT);

    // The error tells which part is missing. Here the folder exists and the name does not; in the
    // next lookup the folder "missing" is absent as well, which gives the path error.
    EXPECT_EQ(GetFileAttributes(W16(dir / "missing")), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(GetFileAttributes(W16(dir / "missing" / "x")), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

    // Deleting a link removes the link, never what it points at.
    EXPECT_TRUE(DeleteFile(W16(dir / "to-dir")));
    EXPECT_TRUE(fs::is_directory(dir / "d"));
}

TEST(FileAttributes, ReadOnlyFilesAndFoldersRefuseDeletionLikeWindows) {
    const fs::path dir = ScratchFolder();
    const std::u16string file = W16(dir / "grade.grd");
    WriteText(dir / "grade.grd", "data");
    ASSERT_TRUE(SetFileAttributes(file, FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(GetFileAttributes(file), FILE_ATTRIBUTE_READONLY);
    // Linux decides on removal by the folder's permissions, not the file's mode, so the system
    // alone would let this through. The refusal has to come from DeleteFile itself.
    EXPECT_FALSE(DeleteFile(file));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // Setting the normal attribute clears the read-only state, after which the same deletion
    // succeeds.
    ASSERT_TRUE(SetFileAttributes(file, FILE_ATTRIBUTE_NORMAL));
    EXPECT_TRUE(DeleteFile(file));
    EXPECT_FALSE(fs::exists(dir / "grade.grd"));

    // A folder is refused with the access error rather than removed; RemoveDirectory is the call
    // for folders.
    EXPECT_FALSE(DeleteFile(W16(dir)));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // The file went a few lines above, so the same call now gives the error for a missing file.
    EXPECT_FALSE(DeleteFile(file));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(Folders, CreateAndRemoveGiveWindowsErrors) {
    const fs::path dir = ScratchFolder();
    const std::u16string a = W16(dir / "a");
    EXPECT_TRUE(CreateDirectory(a));
    EXPECT_FALSE(CreateDirectory(a));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(CreateDirectory(W16(dir / "x" / "y")));  // one level only
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

    WriteText(dir / "a" / "f", "");
    // The folder holds one file, and removal is not recursive. The contents must go first, as they
    // do below.
    EXPECT_FALSE(RemoveDirectory(a));
    EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
    // A plain file in place of a folder has its own error, different from the one for a missing
    // name.
    EXPECT_FALSE(RemoveDirectory(W16(dir / "a" / "f")));
    EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
    fs::remove(dir / "a" / "f");
    EXPECT_TRUE(RemoveDirectory(a));
    EXPECT_EQ(GetFileAttributes(a), INVALID_FILE_ATTRIBUTES);
}

TEST(CopyAndMove, CopyHonoursFailIfExistsAndKeepsTheWriteTime) {
    const fs::path dir = ScratchFolder();
    WriteText(dir / "src", "new content");
    WriteText(dir / "dst", "old");
    // Two days back, so a copy stamped with the time of copying could not pass the comparison
    // below by chance.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(48);
    fs::last_write_time(dir / "src", old);

    // The third argument is fail-if-exists. The refusal must come before the target is touched, so
    // the old text is checked as well.
    EXPECT_FALSE(CopyFile(W16(dir / "src"), W16(dir / "dst"), true));
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    EXPECT_EQ(ReadText(dir / "dst"), "old");

    EXPECT_TRUE(CopyFile(W16(dir / "src"), W16(dir / "dst"), false));
    EXPECT_EQ(ReadText(dir / "dst"), "new content");
    EXPECT_EQ(fs::last_write_time(dir / "dst"), fs::last_write_time(dir / "src"));

    // Fail-if-exists does not hinder a copy to a name that is still free.
    EXPECT_TRUE(CopyFile(W16(dir / "src"), W16(dir / "fresh"), true));
    EXPECT_EQ(ReadText(dir / "fresh"), "new content");

    // The source is missing here, which gives the file error. In the next copy the source is there
    // but the target's folder is not, which gives the path error.
    EXPECT_FALSE(CopyFile(W16(dir / "missing"), W16(dir / "x"), false));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(CopyFile(W16(dir / "src"), W16(dir / "no" / "x"), false));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(Listing(dir), (std::vector<std::string>{"dst", "fresh", "src"}));  // no temporaries left
}

TEST(CopyAndMove, MoveNeverReplacesAnExistingTarget) {
    const fs::path dir = ScratchFolder();
    WriteText(dir / "a", "A");
    WriteText(dir / "b", "B");
    // A plain POSIX rename replaces an existing file without a word, so MoveFile has to prevent
    // that itself. Both files are read afterwards to show that neither changed.
    EXPECT_FALSE(MoveFile(W16(dir / "a"), W16(dir / "b")));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(ReadText(dir / "a"), "A");
    EXPECT_EQ(ReadText(dir / "b"), "B");

    EXPECT_TRUE(MoveFile(W16(dir / "a"), W16(dir / "c")));
    EXPECT_FALSE(fs::exists(dir / "a"));
    EXPECT_EQ(ReadText(dir / "c"), "A");

    // Folders are renamed too, but not onto an existing folder.
    fs::create_directories(dir / "staging" / "inner");
    // Left empty on purpose: a plain rename may replace an empty folder, so this is the case where
    // the refusal has to come from MoveFile.
    fs::create_directory(dir / "taken");
    EXPECT_FALSE(MoveFile(W16(dir / "staging"), W16(dir / "taken")));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // The inner folder comes along, since the tree is renamed as a whole.
    EXPECT_TRUE(MoveFile(W16(dir / "staging"), W16(dir / "backup")));
    EXPECT_TRUE(fs::is_directory(dir / "backup" / "inner"));

    EXPECT_FALSE(MoveFile(W16(dir / "missing"), W16(dir / "x")));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(WholeFiles, ReadBackWhatWasWrittenIncludingZeros) {
    const fs::path dir = ScratchFolder();
    // Zeros at the start, in the middle and at the end: code that treated the data as a C string
    // would stop at one of them.
    const std::vector<std::uint8_t> bytes = {0, 1, 2, 0, 255, 0};
    ASSERT_TRUE(WriteFileAtomic(dir / "bin", bytes.data(), bytes.size()));
    // The old content must be replaced. If the read appended, the result would begin with the 9.
    std::vector<std::uint8_t> back = {9};
    ASSERT_TRUE(ReadFileAll(dir / "bin", back));
    EXPECT_EQ(back, bytes);
    // No bytes and a null pointer are a valid save that leaves an empty file.
    ASSERT_TRUE(WriteFileAtomic(dir / "empty", nullptr, 0));
    // The buffer still holds the six bytes from before, so an empty file has to clear it.
    ASSERT_TRUE(ReadFileAll(dir / "empty", back));
    EXPECT_TRUE(back.empty());
    EXPECT_FALSE(ReadFileAll(dir / "missing", back));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(WholeFiles, AtomicWriteReplacesTheFileAndKeepsItsMode) {
    const fs::path dir = ScratchFolder();
    const fs::path target = dir / "hive";
    WriteText(target, "old");
    ::chmod(target.c_str(), 0640);
    const std::string text = "new and longer";
    ASSERT_TRUE(WriteFileAtomic(target, text.data(), text.size()));
    EXPECT_EQ(ReadText(target), text);
    struct stat st{};
    ::stat(target.c_str(), &st);
    // Only the nine permission bits are compared; st_mode also holds the file type. The mode has
    // to survive although the content is replaced by way of a temporary file.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(Listing(dir), std::vector<std::string>{"hive"});

    // Writing through a link replaces what it points at and keeps the link.
    fs::create_symlink("hive", dir / "alias");
    // The length counts the 8 characters of the text without its terminator.
    ASSERT_TRUE(WriteFileAtomic(dir / "alias", "via link", 8));
    EXPECT_TRUE(fs::is_symlink(dir / "alias"));
    EXPECT_EQ(ReadText(target), "via link");
}

// A child that dies in the middle of an atomic save (the file-size limit kills it), as a killed
// program would.
void KillASave(const fs::path& target) {
    const pid_t child = ::fork();
    // A fatal assertion in a helper returns from the helper only; the calling test goes on.
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child is meant to die, and this keeps it from leaving a core dump, which could land
        // among the files being counted.
        rlimit none{0, 0};
        setrlimit(RLIMIT_CORE, &none);
        // The save is 100000 bytes and runs into this limit after 4096, with the temporary partly
        // written and the target not yet replaced.
        rlimit small{4096, RLIM_INFINITY};
        setrlimit(RLIMIT_FSIZE, &small);
        // An ignored signal stays ignored in a forked child. The write would then merely fail and
        // the save would tidy up after itself, so the default action has to be in place.
        std::signal(SIGXFSZ, SIG_DFL);
        const std::string big(100000, 'k');
        // Not expected to return. If it does, the child leaves through _exit, without running the
        // test program's own exit handlers a second time.
        WriteFileAtomic(target, big.data(), big.size());
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // Shows that the signal ended the child. A save that returned would make it exit normally and
    // fail here.
    ASSERT_TRUE(WIFSIGNALED(status));
}

TEST(WholeFiles, TheNextSaveRemovesTheTemporariesOfKilledSavesOnly) {
    const fs::path dir = ScratchFolder();
    const fs::path target = dir / "library.grd";
    WriteText(target, "v1");
    // Each killed save leaves its own temporary, since it dies before it can clear those of the
    // saves before it.
    for (int kill = 0; kill < 5; ++kill) KillASave(target);
    EXPECT_EQ(Listing(dir).size(), 6u);  // the file and five temporaries
    EXPECT_EQ(ReadText(target), "v1");

    // A save in progress holds its temporary; other files' temporaries are not this save's.
    const fs::path live = dir / ".library.grd.00000000abcd.tmp";
    WriteText(live, "being written");
    // The lock belongs to this opening of the file, so it conflicts with another opening even
    // within the same process. Reading access is enough for an exclusive flock.
    const int held = ::open(live.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    // Three near misses: a temporary of another target, a middle part that is not hexadecimal, and
    // a name without the leading dot and the digits.
    for (const char* other : {".other.grd.0000000000ab.tmp", ".library.grd.notatemporary.tmp", "library.grd.tmp"})
        WriteText(dir / other, "kept");

    // This save completes, and with it the five leftovers go. The locked file and the three near
    // misses have to stay.
    ASSERT_TRUE(WriteFileAtomic(target, "v2", 2));
    EXPECT_EQ(ReadText(target), "v2");
    EXPECT_EQ(Listing(dir), (std::vector<std::string>{".library.grd.00000000abcd.tmp", ".library.grd.notatemporary.tmp",
                                                      ".other.grd.0000000000ab.tmp", "library.grd", "library.grd.tmp"}));
    ::close(held);
}

TEST(WholeFiles, FailedAtomicWriteLeavesTheOldFileWholeAndNoTemporary) {
    const fs::path dir = ScratchFolder();
    const fs::path target = dir / "hive";
    WriteText(target, "the old content");

    // The file-size limit makes the write fail half-way, as a full disk would.
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // With the signal ignored, a write past the limit returns an error instead of ending the test
    // program.
    auto savedHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered. The hard limit stays as it was, so the old value can be
    // restored without special rights.
    rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string big(100000, 'x');
    const bool ok = WriteFileAtomic(target, big.data(), big.size());
    // Fetched at once, before the clean-up calls below could have any effect on it.
    const DWORD error = GetLastError();
    // The limit holds for the whole process, so it is lifted before the expectations, whose
    // failure reports may themselves go to a file.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedHandler);

    EXPECT_FALSE(ok);
    EXPECT_EQ(error, ERROR_DISK_FULL);
    EXPECT_EQ(ReadText(target), "the old content");
    EXPECT_EQ(Listing(dir), std::vector<std::string>{"hive"});

    // Other failures: a missing folder, a folder in the target's place.
    EXPECT_FALSE(WriteFileAtomic(dir / "missing" / "f", "x", 1));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    fs::create_directory(dir / "folder");
    // Only the failure is checked here, not its code. The folder must stay, and no temporary may
    // be left beside it.
    EXPECT_FALSE(WriteFileAtomic(dir / "folder", "x", 1));
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
    EXPECT_EQ(Listing(dir), (std::vector<std::string>{"folder", "hive"}));
}

TEST(ProcessFolders, TempPathEndsWithASeparatorAndCurrentFolderCanChange) {
    const std::u16string temp = GetTempPath();
    ASSERT_FALSE(temp.empty());
    // Callers append a name directly to the path, so the separator must be there.
    EXPECT_EQ(temp.back(), u'/');

    const fs::path dir = ScratchFolder();
    // The current folder is shared by the whole process; it is remembered so that later tests do
    // not run inside the scratch folder.
    const std::u16string before = GetCurrentDirectory();
    ASSERT_TRUE(SetCurrentDirectory(W16(dir)));
    // The system reports the folder with links resolved, so the expected path has to be resolved
    // too.
    EXPECT_EQ(FromU16(GetCurrentDirectory()), fs::canonical(dir));
    // A failed change gives the file error, since the parent folder exists and only the last name
    // is missing.
    EXPECT_FALSE(SetCurrentDirectory(W16(dir / "missing")));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    ASSERT_TRUE(SetCurrentDirectory(before));
}
