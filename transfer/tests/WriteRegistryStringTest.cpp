// The registry string writer: REG_SZ values with their terminating zero.
#include "TestTree.h"
#include "guard/WriteRegistryString.h"
#include <cstdlib>

namespace transfer::test {
namespace {

TEST(WriteRegistryStringTest, WritesTextsWithTheirTerminator) {
    const fs::path folder = ScratchFolder();
    ::setenv("QUELVA_REGISTRY", folder.c_str(), 1);
    // Runs after the variable is set, so that the reload takes place with the scratch folder
    // already named.
    plat::RegistryReload();
    struct Case {
        std::u16string text;
        plat::DWORD size;
    };
    // Sizes are in bytes, two per UTF-16 unit with the terminator counted: the path has 18 units,
    // so (18 + 1) * 2 = 38, and the empty text still takes 2.
    for (const Case& c : {Case{u"", 2}, Case{u"C:\\Profiles\\ABC123", 38}, Case{u"Профиль", 16}}) {
        ASSERT_TRUE(guard::WriteRegistryString(plat::HKEY_CURRENT_USER, u"software\\quelva2", u"RootDirectory", c.text));
        plat::RegistryReload();
        plat::HKEY key = nullptr;
        ASSERT_EQ(plat::RegOpenKeyEx(plat::HKEY_CURRENT_USER, u"software\\quelva2", &key), plat::ERROR_SUCCESS);
        plat::DWORD type = 0, size = 0;
        // A null data pointer asks for the type and byte size alone.
        ASSERT_EQ(plat::RegQueryValueEx(key, u"RootDirectory", &type, nullptr, &size), plat::ERROR_SUCCESS);
        EXPECT_EQ(type, plat::REG_SZ);
        EXPECT_EQ(size, c.size);
        std::u16string back;
        EXPECT_TRUE(plat::RegGetString(plat::HKEY_CURRENT_USER, u"software\\quelva2", u"RootDirectory", back));
        // The text comes back without the terminator that the size above included.
        EXPECT_EQ(back, c.text);
        plat::RegCloseKey(key);
    }
    ::unsetenv("QUELVA_REGISTRY");
    plat::RegistryReload();
}

} // namespace
} // namespace transfer::test
