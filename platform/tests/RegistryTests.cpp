// The file-backed registry: persistence across a reopen, key paths, enumeration, deletion rules,
// atomic writes and damaged hive files.
#include "platform/Files.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace plat;

namespace {

// Runs the registry calls against hive files in a scratch folder and checks return codes, values
// read back and the text on disk. The fixture points QUELVA_REGISTRY at that folder and reloads,
// so a test starts with no hive files, and a further reload inside a test makes the next read come
// from disk. ReadAll and Listing look at the files directly, without the registry, while Query
// fetches a value's raw bytes and type. The environment and the loaded hives belong to the whole
// process, so set-up and tear-down both have to reset them.
std::string ReadAll(const fs::path& p) {
    std::vector<std::uint8_t> data;
    // The marker keeps an absent file apart from an empty one, so a comparison with real contents
    // fails visibly.
    if (!ReadFileAll(p, data)) return "<missing>";
    return std::string(data.begin(), data.end());
}

std::vector<std::string> Listing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    // Directory iteration has no defined order, so the names are sorted before a test compares
    // them with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

// Writes each UTF-16 unit low byte first, so u'x' (0x0078) becomes 0x78, 0x00. No terminator is
// added: a caller that wants one must include it in the view.
std::vector<BYTE> Utf16Bytes(std::u16string_view text) {
    std::vector<BYTE> b;
    for (char16_t c : text) {
        b.push_back(static_cast<BYTE>(c));
        b.push_back(static_cast<BYTE>(c >> 8));
    }
    return b;
}

class Registry : public ::testing::Test {
protected:
    void SetUp() override {
        // ScratchFolder creates only the parent. The registry folder itself is just a name here,
        // so the first write has to create it, and a test that plants hive files beforehand must
        // create it itself.
        folder_ = ScratchFolder() / "registry";
        // The text is copied into saved_ because the pointer from getenv may no longer be valid
        // after the setenv below.
        if (const char* old = std::getenv("QUELVA_REGISTRY")) saved_ = old;
        setenv("QUELVA_REGISTRY", folder_.c_str(), 1);
        // Reloading after the variable changes drops hives that an earlier test left in memory.
        RegistryReload();
    }
    void TearDown() override {
        // An empty optional means the variable was not set at all. It is then removed again
        // instead of being left as an empty string.
        if (saved_) setenv("QUELVA_REGISTRY", saved_->c_str(), 1);
        else unsetenv("QUELVA_REGISTRY");
        RegistryReload();
    }

    // Reads one value in two steps: a call without a buffer gives the size, a second call fills a
    // buffer of that size. The result receives the first code that is not success. If the key
    // cannot be opened, the returned bytes are empty and the type is not touched.
    std::vector<BYTE> Query(HKEY root, const char16_t* sub, const char16_t* name, DWORD* type, LONG* result) {
        HKEY k = nullptr;
        *result = RegOpenKeyEx(root, sub, &k);
        if (*result != ERROR_SUCCESS) return {};
        DWORD size = 0;
        *result = RegQueryValueEx(k, name, type, nullptr, &size);
        std::vector<BYTE> data(size);
        // Runs only after the size query succeeded, so an error from that query is not replaced by
        // a later code.
        if (*result == ERROR_SUCCESS) *result = RegQueryValueEx(k, name, type, data.data(), &size);
        RegCloseKey(k);
        return data;
    }

    fs::path folder_;
    std::optional<std::string> saved_;
};

// Several tests reach this same key as "Software\\Quelva2" or "SOFTWARE\\Quelva2", which works
// only because key lookup ignores letter case.
constexpr const char16_t* kKey = u"software\\quelva2";

} // namespace

TEST_F(Registry, ValuesOfEveryTypeSurviveAReopen) {
    // Mixes Cyrillic text with quotes, backslashes, a tab and a line break. The hive is a
    // line-based text file with quoted strings, so these must be escaped on writing and restored
    // on reading.
    const std::u16string tricky = u"Путь \"C:\\Data\"\ttab\nline";
    ASSERT_TRUE(RegSetString(HKEY_CURRENT_USER, kKey, u"RootDirectory", tricky));
    // The top bit is set, so a detour through a signed number on the way to the file or back would
    // show up here.
    ASSERT_TRUE(RegSetDword(HKEY_CURRENT_USER, u"software\\quelva2\\PCUI", u"Width", 0xDEADBEEF));
    ASSERT_TRUE(RegSetMultiString(HKEY_CURRENT_USER, kKey, u"Recent", {u"a.grd", u"ёж.asy"}));
    ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, kKey, u"RootDirectory", u"/opt/machine"));
    HKEY k = nullptr;
    // The key already exists from the writes above, so this call opens it and must leave its
    // values in place.
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, kKey, &k), ERROR_SUCCESS);
    const BYTE binary[] = {0x00, 0x22, 0x5C, 0xFF, 0x0A};
    // The typed setters used above handle strings, dwords and multi-strings. Other types, and
    // malformed data, have to go in as raw bytes through an open handle.
    ASSERT_EQ(RegSetValueEx(k, u"Blob", REG_BINARY, binary, sizeof binary), ERROR_SUCCESS);
    // The length 9 counts the eight visible characters and the terminating zero. Without it the
    // string would stop at the zero and the stored value would lose its terminator. The result is
    // 18 bytes.
    const auto expand = Utf16Bytes(std::u16string(u"%TEMP%\\x\0", 9));
    ASSERT_EQ(RegSetValueEx(k, u"Expand", REG_EXPAND_SZ, expand.data(), static_cast<DWORD>(expand.size())),
              ERROR_SUCCESS);
    const BYTE odd[] = {0x41, 0x00, 0x42};  // not whole UTF-16 text: kept byte for byte
    ASSERT_EQ(RegSetValueEx(k, u"Odd", REG_SZ, odd, sizeof odd), ERROR_SUCCESS);
    const BYTE other[] = {1, 2, 3, 4, 5, 6, 7, 8};
    // A null name addresses the key's unnamed value, which is read back below with an empty name.
    // The type number must come back unchanged too, although it is passed here as a bare 11.
    ASSERT_EQ(RegSetValueEx(k, nullptr, 11 /* REG_QWORD */, other, sizeof other), ERROR_SUCCESS);
    ASSERT_EQ(RegCloseKey(k), ERROR_SUCCESS);

    RegistryReload();  // as a new process would find it

    std::u16string s;
    ASSERT_TRUE(RegGetString(HKEY_CURRENT_USER, kKey, u"RootDirectory", s));
    EXPECT_EQ(s, tricky);
    ASSERT_TRUE(RegGetString(HKEY_LOCAL_MACHINE, kKey, u"RootDirectory", s));
    EXPECT_EQ(s, u"/opt/machine");
    DWORD d = 0;
    // Key and value names are spelled in other letter case than when they were written, so this
    // also checks that the match ignores case after a reload.
    ASSERT_TRUE(RegGetDword(HKEY_CURRENT_USER, u"SOFTWARE\\Quelva2\\pcui", u"width", d));
    EXPECT_EQ(d, 0xDEADBEEFu);
    std::vector<std::u16string> list;
    ASSERT_TRUE(RegGetMultiString(HKEY_CURRENT_USER, kKey, u"Recent", list));
    EXPECT_EQ(list, (std::vector<std::u16string>{u"a.grd", u"ёж.asy"}));

    DWORD type = 0;
    LONG r = 0;
    EXPECT_EQ(Query(HKEY_CURRENT_USER, kKey, u"Blob", &type, &r), std::vector<BYTE>(binary, binary + 5));
    EXPECT_EQ(type, REG_BINARY);
    // The comparison covers all 18 bytes, so the terminator has to survive and %TEMP% has to stay
    // unexpanded.
    EXPECT_EQ(Query(HKEY_CURRENT_USER, kKey, u"Expand", &type, &r), expand);
    EXPECT_EQ(type, REG_EXPAND_SZ);
    EXPECT_EQ(Query(HKEY_CURRENT_USER, kKey, u"Odd", &type, &r), std::vector<BYTE>(odd, odd + 3));
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(Query(HKEY_CURRENT_USER, kKey, u"", &type, &r), std::vector<BYTE>(other, other + 8));
    EXPECT_EQ(type, 11u);

    // The two hives are separate files; the machine hive does not see the user's values.
    EXPECT_FALSE(RegGetDword(HKEY_LOCAL_MACHINE, u"software\\quelva2\\PCUI", u"Width", d));
    // The first 23 bytes are the 22 characters of the header and its line feed.
    EXPECT_EQ(ReadAll(folder_ / "user.hive").substr(0, 23), "QUELVA-REGISTRY-HIVE 1\n");
    EXPECT_NE(ReadAll(folder_ / "machine.hive").find("/opt/machine"), std::string::npos);
}

TEST_F(Registry, HiveFileFormatIsStable) {
    ASSERT_TRUE(RegSetDword(HKEY_CURRENT_USER, u"Software\\Quelva2\\PCUI", u"State", 1));
    ASSERT_TRUE(RegSetString(HKEY_CURRENT_USER, u"Software\\Quelva2", u"DataDirectory", u"D:\\Данные"));
    // Output follows the key tree, not the order of writing: State was stored first, yet PCUI
    // comes after its parent and the parent's value. Each key line spells out the full path, and
    // "Software" gets one although it holds no values. Backslashes are doubled, Cyrillic stays as
    // UTF-8, and a dword has eight hex digits.
    EXPECT_EQ(ReadAll(folder_ / "user.hive"),
              "QUELVA-REGISTRY-HIVE 1\n"
              "key \"Software\"\n"
              "key \"Software\" \"Quelva2\"\n"
              "value \"DataDirectory\" sz \"D:\\\\Данные\"\n"
              "key \"Software\" \"Quelva2\" \"PCUI\"\n"
              "value \"State\" dword 0x00000001\n");

    // A file written by another process (or by hand, even with Windows line ends) is picked up
    // without a reload.
    const std::string text = "QUELVA-REGISTRY-HIVE 1\r\n"
                             "key \"Software\" \"Quelva2\" \"PCUI\"\r\n"
                             "value \"State\" dword 0x00000007\r\n"
                             "\n"
                             "value \"Raw\" binary hex:00ff";
    // The new text gives no lines for the parent keys, contains a blank line and lacks a final
    // line end. The reads below succeed only if the parser accepts all of that and creates the
    // parents itself.
    ASSERT_TRUE(WriteFileAtomic(folder_ / "user.hive", text.data(), text.size()));
    DWORD d = 0;
    ASSERT_TRUE(RegGetDword(HKEY_CURRENT_USER, u"software\\quelva2\\pcui", u"State", d));
    EXPECT_EQ(d, 7u);
    std::u16string s;
    // The value stored earlier is absent from the new file, so it must be gone: the file replaces
    // what was in memory and is not merged into it.
    EXPECT_FALSE(RegGetString(HKEY_CURRENT_USER, u"Software\\Quelva2", u"DataDirectory", s));
    DWORD type = 0;
    LONG r = 0;
    EXPECT_EQ(Query(HKEY_CURRENT_USER, u"software\\quelva2\\pcui", u"Raw", &type, &r), (std::vector<BYTE>{0x00, 0xFF}));
    EXPECT_EQ(type, REG_BINARY);
}

TEST_F(Registry, KeyPathsIgnoreCaseAndStraySeparators) {
    HKEY k = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, u"Software\\Quelva2\\GUI", &k, &disposition), ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    RegCloseKey(k);
    // Creating a key whose path differs only in letter case must find the existing one, not add a
    // second.
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, u"SOFTWARE\\quelva2\\gui", &k, &disposition), ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    RegCloseKey(k);
    // The forms cover other letter case, a leading and a trailing separator, and a doubled
    // separator in the middle.
    for (const char16_t* form : {u"software\\QUELVA2\\Gui", u"\\software\\quelva2\\gui\\", u"software\\\\quelva2\\gui"}) {
        EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, form, &k), ERROR_SUCCESS) << ToUtf8(form);
        RegCloseKey(k);
    }
    // A key opened relative to another one.
    HKEY parent = nullptr;
    // The inner path is resolved from the parent handle, so it leaves out "software".
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, u"software", &parent), ERROR_SUCCESS);
    ASSERT_EQ(RegOpenKeyEx(parent, u"Quelva2\\GUI", &k), ERROR_SUCCESS);
    RegCloseKey(k);
    RegCloseKey(parent);

    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, u"software\\quelva2\\missing", &k), ERROR_FILE_NOT_FOUND);
    // The variable still held the value of a closed handle before the failed open. Setting it to
    // null keeps a caller from using that old value by mistake.
    EXPECT_EQ(k, nullptr);
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, u"software\\quelva2\\GUI", &k), ERROR_FILE_NOT_FOUND);
    // The name keeps the case it was first written in.
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, u"software\\quelva2", &k), ERROR_SUCCESS);
    std::u16string name;
    // The key was created as "GUI" and later reached as "gui" through RegCreateKeyEx, and that
    // second call must not rename it.
    ASSERT_EQ(RegEnumKeyEx(k, 0, name), ERROR_SUCCESS);
    EXPECT_EQ(name, u"GUI");
    RegCloseKey(k);
}

TEST_F(Registry, EnumerationSortsKeysAndKeepsValueOrder) {
    // The creation order differs from the sorted order, and "child" sits one level deeper, so it
    // must not appear among the subkeys of S.
    for (const char16_t* sub : {u"S\\beta", u"S\\Alpha", u"S\\gamma", u"S\\Alpha\\child"}) {
        HKEY k = nullptr;
        ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, sub, &k), ERROR_SUCCESS);
        RegCloseKey(k);
    }
    ASSERT_TRUE(RegSetDword(HKEY_CURRENT_USER, u"S", u"zeta", 1));
    ASSERT_TRUE(RegSetString(HKEY_CURRENT_USER, u"S", u"alpha", u"x"));
    ASSERT_TRUE(RegSetDword(HKEY_CURRENT_USER, u"S", u"ZETA", 2));  // same value, set again

    HKEY k = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, u"S", &k), ERROR_SUCCESS);
    std::vector<std::u16string> keys;
    std::u16string name;
    // The loop stops at whatever code is not success. The check of index 3 below, one past the
    // three keys, shows that it ended because the list ran out.
    for (DWORD i = 0; RegEnumKeyEx(k, i, name) == ERROR_SUCCESS; ++i) keys.push_back(name);
    EXPECT_EQ(keys, (std::vector<std::u16string>{u"Alpha", u"beta", u"gamma"}));
    EXPECT_EQ(RegEnumKeyEx(k, 3, name), ERROR_NO_MORE_ITEMS);

    std::vector<std::pair<std::u16string, DWORD>> values;
    DWORD type = 0;
    for (DWORD i = 0; RegEnumValue(k, i, name, &type) == ERROR_SUCCESS; ++i) values.emplace_back(name, type);
    // Setting "ZETA" updates the existing value in place: it stays first, keeps the spelling
    // "zeta" and holds 2 afterwards. A delete followed by an append would put it behind "alpha".
    EXPECT_EQ(values, (std::vector<std::pair<std::u16string, DWORD>>{{u"zeta", REG_DWORD}, {u"alpha", REG_SZ}}));
    EXPECT_EQ(RegEnumValue(k, 2, name, nullptr), ERROR_NO_MORE_ITEMS);
    DWORD d = 0;
    EXPECT_TRUE(RegGetDword(HKEY_CURRENT_USER, u"S", u"zeta", d));
    EXPECT_EQ(d, 2u);
    RegCloseKey(k);
}

TEST_F(Registry, QueryFollowsTheWin32BufferRules) {
    ASSERT_TRUE(RegSetString(HKEY_CURRENT_USER, kKey, u"Name", u"abc"));
    ASSERT_TRUE(RegSetMultiString(HKEY_CURRENT_USER, kKey, u"Multi", {u"first", u"second"}));
    HKEY k = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, kKey, &k), ERROR_SUCCESS);

    DWORD type = 0, size = 0;
    // A null buffer asks only for the type and the size, and that counts as success.
    ASSERT_EQ(RegQueryValueEx(k, u"Name", &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, 8u);  // three characters and the terminator, UTF-16LE
    BYTE small[4] = {};
    // The size goes in as the buffer's capacity and comes out as the size needed. Here 4 goes in
    // and 8 comes back with ERROR_MORE_DATA, so a caller can allocate and try again.
    size = sizeof small;
    EXPECT_EQ(RegQueryValueEx(k, u"Name", &type, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 8u);
    BYTE exact[8] = {};
    size = sizeof exact;
    ASSERT_EQ(RegQueryValueEx(k, u"name", nullptr, exact, &size), ERROR_SUCCESS);
    EXPECT_EQ(std::vector<BYTE>(exact, exact + 8), (std::vector<BYTE>{'a', 0, 'b', 0, 'c', 0, 0, 0}));
    // A buffer without a size is refused, because the call could not know how much it may write.
    EXPECT_EQ(RegQueryValueEx(k, u"Name", nullptr, exact, nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegQueryValueEx(k, u"Missing", &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
    RegCloseKey(k);

    // Typed readers refuse the wrong type and leave the output alone.
    DWORD d = 99;
    EXPECT_FALSE(RegGetDword(HKEY_CURRENT_USER, kKey, u"Name", d));
    EXPECT_EQ(d, 99u);
    std::u16string s = u"kept";
    EXPECT_FALSE(RegGetString(HKEY_CURRENT_USER, kKey, u"Missing", s));
    // A missing key must behave like a missing value: the reader returns false and s keeps its
    // text.
    EXPECT_FALSE(RegGetString(HKEY_CURRENT_USER, u"no\\such\\key", u"Name", s));
    EXPECT_EQ(s, u"kept");
    ASSERT_TRUE(RegSetDword(HKEY_CURRENT_USER, kKey, u"Number", 5));
    EXPECT_FALSE(RegGetString(HKEY_CURRENT_USER, kKey, u"Number", s));
    // A multi-string read as a string gives its first string.
    ASSERT_TRUE(RegGetString(HKEY_CURRENT_USER, kKey, u"Multi", s));
    EXPECT_EQ(s, u"first");
    // Starts with an element so that a successful read of an empty list has to clear it.
    std::vector<std::u16string> empty = {u"x"};
    // An empty list is stored as a real value. The read below returns true, which tells it apart
    // from a missing one.
    ASSERT_TRUE(RegSetMultiString(HKEY_CURRENT_USER, kKey, u"None", {}));
    ASSERT_TRUE(RegGetMultiString(HKEY_CURRENT_USER, kKey, u"None", empty));
    EXPECT_TRUE(empty.empty());
}

TEST_F(Registry, DeletionRulesMatchWindows) {
    // One call creates A, B and C together, since the setter makes the missing keys along the
    // path.
    ASSERT_TRUE(RegSetDword(HKEY_CURRENT_USER, u"A\\B\\C", u"v", 1));
    EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, u"A\\B"), ERROR_ACCESS_DENIED);  // still has C
    EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, u"A\\X"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, u""), ERROR_ACCESS_DENIED);  // never the hive's root

    HKEY c = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, u"A\\B\\C", &c), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValue(c, u"missing"), ERROR_FILE_NOT_FOUND);
    // Deletes the value stored as "v" under other letter case. The next line confirms that it is
    // gone.
    EXPECT_EQ(RegDeleteValue(c, u"V"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValue(c, u"v"), ERROR_FILE_NOT_FOUND);
    // C must go first: B can be deleted only when it has no subkeys left.
    EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, u"a\\b\\c"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, u"A\\B"), ERROR_SUCCESS);

    // The open handle now names a missing key; creating the key again revives it.
    const BYTE one[4] = {1, 0, 0, 0};
    // The handle itself is still open, so the call reports a missing key and not an invalid
    // handle. It must not create the key again on its own.
    EXPECT_EQ(RegSetValueEx(c, u"v", REG_DWORD, one, 4), ERROR_FILE_NOT_FOUND);
    std::u16string name;
    EXPECT_EQ(RegEnumValue(c, 0, name, nullptr), ERROR_FILE_NOT_FOUND);
    ASSERT_TRUE(RegSetDword(HKEY_CURRENT_USER, u"A\\B\\C", u"w", 2));
    // The handle finds its key by path at the time of the call, so it works again and sees only
    // the new value w.
    EXPECT_EQ(RegEnumValue(c, 0, name, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(name, u"w");
    RegCloseKey(c);

    // C still holds w here and the deletion succeeds: subkeys block a deletion, values do not.
    ASSERT_EQ(RegDeleteKey(HKEY_CURRENT_USER, u"A\\B\\C"), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteKey(HKEY_CURRENT_USER, u"A\\B"), ERROR_SUCCESS);  // created again with C
    // The checks after the reload show that the deletions reached the file, not just memory.
    RegistryReload();
    HKEY k = nullptr;
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, u"A\\B", &k), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, u"A", &k), ERROR_SUCCESS);
    // A stays behind as an empty key, because deleting a child does not remove its parent.
    EXPECT_EQ(RegEnumKeyEx(k, 0, name), ERROR_NO_MORE_ITEMS);
    RegCloseKey(k);
}

TEST_F(Registry, HandlesAreCheckedAndClosedOnce) {
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, kKey, &k), ERROR_SUCCESS);
    EXPECT_EQ(RegFlushKey(k), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(k), ERROR_SUCCESS);
    // Closing cannot change the caller's variable, so k still holds the old handle value. The
    // second close must recognise that it is no longer open.
    EXPECT_EQ(RegCloseKey(k), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(nullptr), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);  // the roots stay usable
    EXPECT_EQ(RegOpenKeyEx(nullptr, kKey, &k), ERROR_INVALID_HANDLE);
    // Opening through the root that was just closed shows that closing a root has no lasting
    // effect.
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, kKey, &k), ERROR_SUCCESS);
    RegCloseKey(k);
}

TEST_F(Registry, FollowsTheFolderNamedByTheEnvironment) {
    ASSERT_TRUE(RegSetDword(HKEY_CURRENT_USER, kKey, u"Where", 1));
    EXPECT_EQ(RegistryFolder(), ToU16(folder_));
    const fs::path other = folder_.parent_path() / "other";
    setenv("QUELVA_REGISTRY", other.c_str(), 1);
    // No reload comes between the setenv and this call, so the folder has to be worked out from
    // the environment anew.
    EXPECT_EQ(RegistryFolder(), ToU16(other));
    DWORD d = 0;
    // The new folder has no hive yet. Finding the value here would mean that the hive of the first
    // folder was still being used.
    EXPECT_FALSE(RegGetDword(HKEY_CURRENT_USER, kKey, u"Where", d));
    ASSERT_TRUE(RegSetDword(HKEY_CURRENT_USER, kKey, u"Where", 2));
    setenv("QUELVA_REGISTRY", folder_.c_str(), 1);
    // Back in the first folder the value is 1, not the 2 stored under the other one, so each
    // folder keeps its own hive.
    ASSERT_TRUE(RegGetDword(HKEY_CURRENT_USER, kKey, u"Where", d));
    EXPECT_EQ(d, 1u);

    // Without its own variable the registry falls back to XDG_CONFIG_HOME with "quelva2" added.
    // The test only asks for the path and stores nothing, so the folder need not exist.
    unsetenv("QUELVA_REGISTRY");
    setenv("XDG_CONFIG_HOME", "/nonexistent/config", 1);
    EXPECT_EQ(RegistryFolder(), u"/nonexistent/config/quelva2");
    unsetenv("XDG_CONFIG_HOME");
}

TEST_F(Registry, AFailedWriteLeavesHiveFileAndMemoryAsTheyWere) {
    ASSERT_TRUE(RegSetString(HKEY_CURRENT_USER, kKey, u"Keep", u"old value"));
    const std::string before = ReadAll(folder_ / "user.hive");

    // A file-size limit makes the hive write fail half-way, as a full disk would.
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // Writing past the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write returns an error that the registry can handle.
    auto savedHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // The extra 100 bytes are far too few for 5000 more characters, so both writes below must
    // fail. Only the soft limit is lowered, which lets the process raise it again afterwards.
    small.rlim_cur = before.size() + 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool wroteBig = RegSetString(HKEY_CURRENT_USER, kKey, u"Big", std::u16string(5000, u'x'));
    // The first write would add a value and this one would change an existing one. Undoing them
    // differs: "Big" must vanish, while "Keep" must get its old text back.
    const bool wroteKeep = RegSetString(HKEY_CURRENT_USER, kKey, u"Keep", std::u16string(5000, u'y'));
    // The limit and the signal handler are restored before the checks, so that test output is not
    // subject to them.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedHandler);

    EXPECT_FALSE(wroteBig);
    EXPECT_FALSE(wroteKeep);
    EXPECT_EQ(ReadAll(folder_ / "user.hive"), before);
    EXPECT_EQ(Listing(folder_), (std::vector<std::string>{"registry.lock", "user.hive"}));  // no temporaries
    std::u16string s;
    EXPECT_FALSE(RegGetString(HKEY_CURRENT_USER, kKey, u"Big", s));  // memory agrees with the disk
    ASSERT_TRUE(RegGetString(HKEY_CURRENT_USER, kKey, u"Keep", s));
    EXPECT_EQ(s, u"old value");
    // Repeats the read from the file, since the checks above may have been answered from memory.
    RegistryReload();
    ASSERT_TRUE(RegGetString(HKEY_CURRENT_USER, kKey, u"Keep", s));
    EXPECT_EQ(s, u"old value");
}

TEST_F(Registry, StoringWhatIsAlreadyThereWritesNothing) {
    ASSERT_TRUE(RegSetDword(HKEY_CURRENT_USER, kKey, u"State", 2));
    // A rewrite replaces the hive with a new file, so a changed inode number shows that something
    // was written. Zero stands for a missing file.
    const auto inode = [&] {
        struct stat st {};
        return ::stat((folder_ / "user.hive").c_str(), &st) == 0 ? st.st_ino : 0;
    };
    const auto written = inode();
    ASSERT_NE(written, 0u);
    // The same value again, under a name of other letter case: the hive file is not rewritten.
    ASSERT_TRUE(RegSetDword(HKEY_CURRENT_USER, kKey, u"STATE", 2));
    EXPECT_EQ(inode(), written);
    // A changed value, or the same bytes under another type, is written.
    struct Case {
        DWORD type;
        std::vector<BYTE> data;
    } cases[] = {{REG_DWORD, {3, 0, 0, 0}}, {REG_BINARY, {3, 0, 0, 0}}};
    // The first case changes the dword from 2 to 3. The second keeps the bytes 3, 0, 0, 0 and
    // changes only the type, so a comparison of the data alone would wrongly skip the write.
    for (const Case& c : cases) {
        const auto before = inode();
        HKEY k = nullptr;
        ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, kKey, &k), ERROR_SUCCESS);
        EXPECT_EQ(RegSetValueEx(k, u"State", c.type, c.data.data(), static_cast<DWORD>(c.data.size())), ERROR_SUCCESS);
        RegCloseKey(k);
        EXPECT_NE(inode(), before) << c.type;
        DWORD type = 0;
        LONG result = 0;
        EXPECT_EQ(Query(HKEY_CURRENT_USER, kKey, u"State", &type, &result), c.data);
        EXPECT_EQ(type, c.type);
    }
}

TEST_F(Registry, ADamagedHiveIsSetAsideNeverOverwritten) {
    fs::create_directories(folder_);
    const std::string damaged = "QUELVA-REGISTRY-HIVE 1\nkey \"software\nvalue garbage\n";
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the registry reads it.
    std::ofstream(folder_ / "user.hive", std::ios::binary) << damaged;
    // The text is well formed but carries another format number, and it must be set aside just
    // like a damaged file.
    const std::string future = "QUELVA-REGISTRY-HIVE 9\n";
    std::ofstream(folder_ / "machine.hive", std::ios::binary) << future;

    DWORD d = 0;
    EXPECT_FALSE(RegGetDword(HKEY_CURRENT_USER, kKey, u"x", d));  // starts empty
    EXPECT_EQ(ReadAll(folder_ / "user.hive.bad"), damaged);
    // The damaged file was moved, not copied, and a mere read does not put a new hive in its
    // place.
    EXPECT_FALSE(fs::exists(folder_ / "user.hive"));
    EXPECT_FALSE(RegGetDword(HKEY_LOCAL_MACHINE, kKey, u"x", d));
    EXPECT_EQ(ReadAll(folder_ / "machine.hive.bad"), future);

    ASSERT_TRUE(RegSetDword(HKEY_CURRENT_USER, kKey, u"x", 3));
    EXPECT_EQ(ReadAll(folder_ / "user.hive.bad"), damaged);
    RegistryReload();
    ASSERT_TRUE(RegGetDword(HKEY_CURRENT_USER, kKey, u"x", d));
    EXPECT_EQ(d, 3u);

    // A second damaged file does not replace the first one set aside.
    std::ofstream(folder_ / "user.hive", std::ios::binary) << "not a hive";
    RegistryReload();
    EXPECT_FALSE(RegGetDword(HKEY_CURRENT_USER, kKey, u"x", d));
    EXPECT_EQ(ReadAll(folder_ / "user.hive.bad"), damaged);
    // The name "user.hive.bad" is taken, so the next file set aside gets a number after it.
    EXPECT_EQ(ReadAll(folder_ / "user.hive.bad1"), "not a hive");
}

TEST_F(Registry, WritersInOtherProcessesLoseNothing) {
    // Each process reads the newest file before it changes the hive, so nobody's values are lost.
    constexpr int kProcesses = 3, kEach = 15;
    // The parent has loaded the hive before it forks, so each child starts with a copy in memory
    // that goes out of date as soon as another process writes.
    ASSERT_TRUE(RegSetDword(HKEY_CURRENT_USER, kKey, u"start", 1));
    std::vector<pid_t> children;
    for (int p = 1; p <= kProcesses; ++p) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            bool ok = true;
            for (int i = 0; i < kEach; ++i)
                ok = RegSetDword(HKEY_CURRENT_USER, kKey, Format(u"P%dV%d", p, i).c_str(), p * 100 + i) && ok;
            // Leaves the child at once, without running the exit handlers or flushing the output
            // buffers it inherited from the test program.
            _exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    // The parent writes at the same time as the children, under the prefix P0.
    for (int i = 0; i < kEach; ++i) ASSERT_TRUE(RegSetDword(HKEY_CURRENT_USER, kKey, Format(u"P0V%d", i).c_str(), i));
    // The children must have finished before the values are checked. A child that was ended by a
    // signal counts as a failure too.
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Checks the values of all four writers, 4 * 15 = 60 in total.
    for (int p = 0; p <= kProcesses; ++p) {
        for (int i = 0; i < kEach; ++i) {
            DWORD v = 0;
            ASSERT_TRUE(RegGetDword(HKEY_CURRENT_USER, kKey, Format(u"P%dV%d", p, i).c_str(), v)) << p << " " << i;
            EXPECT_EQ(v, static_cast<DWORD>(p * 100 + i));
        }
    }
}

TEST_F(Registry, ConcurrentWritersLoseNothing) {
    constexpr int kThreads = 6, kEach = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value, because the loop goes on changing t while the
        // threads run.
        threads.emplace_back([t] {
            for (int i = 0; i < kEach; ++i) {
                const std::u16string name = Format(u"T%dV%d", t, i);
                // Odd and even threads write to different keys of the same hive, so they still
                // compete for one file. T3V4, for example, puts 3004 under "odd".
                RegSetDword(HKEY_CURRENT_USER, t % 2 ? u"software\\odd" : u"software\\even", name.c_str(),
                            static_cast<DWORD>(t * 1000 + i));
                DWORD back = 0;
                // This read only adds load alongside the writers. Its result is ignored because
                // T0V0 may not have been stored yet.
                RegGetDword(HKEY_CURRENT_USER, u"software\\even", u"T0V0", back);
            }
        });
    }
    for (auto& th : threads) th.join();
    // Makes the check below read the file, so a value that reached only memory would count as
    // lost.
    RegistryReload();
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kEach; ++i) {
            DWORD v = 0;
            const std::u16string name = Format(u"T%dV%d", t, i);
            ASSERT_TRUE(RegGetDword(HKEY_CURRENT_USER, t % 2 ? u"software\\odd" : u"software\\even", name.c_str(), v))
                << ToUtf8(name);
            EXPECT_EQ(v, static_cast<DWORD>(t * 1000 + i));
        }
    }
}
