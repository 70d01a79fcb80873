// The test program's registry and installation settings folder: scratch folders of its own, so
// that no test reads the machine's registry and the grade libraries of the services made through
// the factory never land in the program's folder (the settings folder when no value names one).
#include "common/Folders.h"
#include "platform/Files.h"
#include "platform/Registry.h"
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

class GradeTestEnvironment final : public ::testing::Environment {
public:
    void SetUp() override {
        const char* root = std::getenv("QUELVA_TEST_TMP");
        // One folder per process: ctest runs the test cases as parallel processes.
        folder_ = std::filesystem::path(root && *root ? root : "/tmp/services_tests") /
                  ("process-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_ / "registry");
        std::filesystem::create_directories(folder_ / "settings");
        ::setenv("QUELVA_REGISTRY", (folder_ / "registry").c_str(), 1);
        ASSERT_TRUE(plat::RegSetString(plat::HKEY_CURRENT_USER, kInstallationKey, u"SettingsDirectory",
                                       plat::ToU16(folder_ / "settings")));
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

private:
    std::filesystem::path folder_;
};

::testing::Environment* const kEnvironment = ::testing::AddGlobalTestEnvironment(new GradeTestEnvironment);

}  // namespace
