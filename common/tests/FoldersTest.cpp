// Installation folders (current user first, then machine, then the defaults) and the registry
// helpers, on a scratch registry.
#include "common/Folders.h"
#include "Scratch.h"

#include "platform/Files.h"
#include "platform/Module.h"
#include "platform/Registry.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using plat::HKEY_CURRENT_USER;
using plat::HKEY_LOCAL_MACHINE;

// Runs the tests on a registry kept in a scratch folder: SetUp points QUELVA_REGISTRY at that
// folder and reloads, a test writes values with SetString or the helpers under test and reads them
// back, and TearDown reloads once more. The current user's and the machine's roots share this
// scratch registry, so a test can check which of them wins. The data folder is kept after its
// first lookup, so its value has to be written before anything asks for it.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = ScratchFolder() / "registry";
        setenv("QUELVA_REGISTRY", folder.c_str(), 1);
        plat::RegistryReload();
    }
    void TearDown() override { plat::RegistryReload(); }
    // A failed ASSERT_TRUE in here returns from this helper, not from the test that called it: the
    // failure is recorded but the test goes on.
    static void SetString(plat::HKEY root, const char16_t* name, const char16_t* value) {
        ASSERT_TRUE(plat::RegSetString(root, kInstallationKey, name, value));
    }
    std::filesystem::path folder;
};

TEST_F(RegistryTest, FolderValuesFallBackFromUserToMachineToDefault) {
    const struct {
        const char16_t* user;     // null: not set
        const char16_t* machine;  // null: not set
        const char16_t* expected;
    } cases[] = {
        {nullptr, u"/opt/machine", u"/opt/machine"},
        {u"", u"/opt/machine", u"/opt/machine"},  // an empty user value does not count
        {u"/home/user", u"/opt/machine", u"/home/user"},
        {u"/home/user", nullptr, u"/home/user"},
        {nullptr, nullptr, u"/fallback"},
        {u"", u"", u"/fallback"},
    };
    for (const auto& c : cases) {
        plat::HKEY key = nullptr;
        // The rows share one registry, so what the row before wrote has to go first. On the first
        // row the keys need not exist yet, and a failed open means there is nothing to delete.
        for (plat::HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
            if (plat::RegOpenKeyEx(root, kInstallationKey, &key) == plat::ERROR_SUCCESS) {
                // The value may be absent although the key exists: in the fifth row the machine's
                // value was already deleted for the fourth and not written again.
                plat::RegDeleteValue(key, u"DataDirectory");
                plat::RegCloseKey(key);
            }
        // Null skips the write, while an empty text is written as an empty value, so both kinds of
        // unset are tried.
        if (c.user) SetString(HKEY_CURRENT_USER, u"DataDirectory", c.user);
        if (c.machine) SetString(HKEY_LOCAL_MACHINE, u"DataDirectory", c.machine);
        EXPECT_EQ(common::ReadInstallationFolder(u"DataDirectory", u"/fallback"), c.expected);
    }
}

TEST_F(RegistryTest, FoldersAreReadOnceAndDefaultToTheProgramAndSettingsFolders) {
    SetString(HKEY_LOCAL_MACHINE, u"DataDirectory", u"/srv/data");
    EXPECT_EQ(GetModuleDirectory(), plat::ProgramFolder());
    EXPECT_EQ(GetRootDirectory(), plat::ProgramFolder());
    EXPECT_EQ(GetRootDirectoryWithSlash(), plat::ProgramFolder() + u"\\");
    // No settings folder in the registry: the platform's, as the measuring system uses it.
    EXPECT_EQ(GetSettingsDirectory(), plat::ToU16(plat::GetRoot(plat::Root::Settings)));
    EXPECT_EQ(GetDataDirectory(), u"/srv/data");
    // The user's value would win over the machine's if the registry were read again, so an
    // unchanged answer shows that the first one was kept.
    SetString(HKEY_CURRENT_USER, u"DataDirectory", u"/later");
    EXPECT_EQ(GetDataDirectory(), u"/srv/data");  // later changes are not seen
}

TEST_F(RegistryTest, DwordsAreWrittenAndReadOnlyAsDwords) {
    // Starts non-zero so that the 0 below shows that a failed read clears the output.
    plat::DWORD value = 77;
    EXPECT_FALSE(ReadRegistryDword(HKEY_CURRENT_USER, u"software\\quelva2\\PCUI", u"State", value));
    EXPECT_EQ(value, 0u);
    // Written through GetSettingsRootKey and read back through HKEY_CURRENT_USER, so the two have
    // to lead to the same root.
    ASSERT_TRUE(WriteRegistryDword(GetSettingsRootKey(), u"software\\quelva2\\PCUI", u"State", 0xDEADBEEF));
    EXPECT_TRUE(ReadRegistryDword(HKEY_CURRENT_USER, u"software\\quelva2\\PCUI", u"State", value));
    EXPECT_EQ(value, 0xDEADBEEFu);
    EXPECT_FALSE(ReadRegistryDword(HKEY_LOCAL_MACHINE, u"software\\quelva2\\PCUI", u"State", value));

    SetString(HKEY_CURRENT_USER, u"RootDirectory", u"/x");
    // The value read next exists but holds text: the read refuses it and sets the output to 0.
    value = 5;
    EXPECT_FALSE(ReadRegistryDword(HKEY_CURRENT_USER, kInstallationKey, u"RootDirectory", value));
    EXPECT_EQ(value, 0u);
}

// On failure the text keeps its old content, unlike the number in ReadRegistryDword, which becomes
// 0.
TEST_F(RegistryTest, StringsAcceptMultiStringsAndRefuseOtherTypes) {
    std::u16string text = u"unchanged";
    EXPECT_FALSE(ReadRegistryString(HKEY_CURRENT_USER, u"software\\none", u"x", text));
    EXPECT_EQ(text, u"unchanged");
    ASSERT_TRUE(plat::RegSetMultiString(HKEY_CURRENT_USER, kInstallationKey, u"Multi", {u"first", u"second"}));
    EXPECT_TRUE(ReadRegistryString(HKEY_CURRENT_USER, kInstallationKey, u"Multi", text));
    EXPECT_EQ(text, u"first");
    ASSERT_TRUE(WriteRegistryDword(HKEY_CURRENT_USER, kInstallationKey, u"Number", 3));
    text = u"unchanged";
    EXPECT_FALSE(ReadRegistryString(HKEY_CURRENT_USER, kInstallationKey, u"Number", text));
    EXPECT_EQ(text, u"unchanged");

    // 259 characters fit the 520-byte buffer with the terminator; 260 do not.
    std::u16string longest(259, u'a');
    SetString(HKEY_CURRENT_USER, u"Long", longest.c_str());
    EXPECT_TRUE(ReadRegistryString(HKEY_CURRENT_USER, kInstallationKey, u"Long", text));
    EXPECT_EQ(text, longest);
    std::u16string tooLong(260, u'b');
    SetString(HKEY_CURRENT_USER, u"TooLong", tooLong.c_str());
    EXPECT_FALSE(ReadRegistryString(HKEY_CURRENT_USER, kInstallationKey, u"TooLong", text));
}

TEST_F(RegistryTest, CreateRegistryKeyRefusesOverlongSubKeys) {
    EXPECT_TRUE(CreateRegistryKey(HKEY_CURRENT_USER, u"software\\quelva2\\GUI"));
    plat::HKEY key = nullptr;
    EXPECT_EQ(plat::RegOpenKeyEx(HKEY_CURRENT_USER, u"software\\quelva2\\GUI", &key), plat::ERROR_SUCCESS);
    plat::RegCloseKey(key);
    // The prefix counts 9 characters, since the escaped backslash is one: 9 + 251 = 260.
    std::u16string tooLong = u"software\\" + std::u16string(251, u'k');  // 260 characters
    EXPECT_FALSE(CreateRegistryKey(HKEY_CURRENT_USER, tooLong.c_str()));
}

TEST(ProfilesAndTemp, FoldersEndInTheirFixedNames) {
    // The trailing slash is dropped before the fixed part is added, so no double separator
    // appears.
    setenv("QUELVA_COMMON_APPDATA", "/var/appdata/", 1);
    EXPECT_EQ(GetProfilesFolder(), u"/var/appdata\\Quelva Systems\\Profiles\\");
    unsetenv("QUELVA_COMMON_APPDATA");
    std::u16string temp = GetTempFilePath(u"x.tmp");
    EXPECT_EQ(temp, plat::GetTempPath() + u"x.tmp");
}

} // namespace
