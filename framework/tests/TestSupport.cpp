// Scratch folders and condition waits for the framework tests.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

namespace fwtest {

// Gives the running test an empty folder named after its suite and test, and lets tests poll for
// the work of other threads instead of sleeping for a fixed time.
std::string ScratchFolder() {
    const char* root = std::getenv("QUELVA_TEST_TMP");
    std::filesystem::path base = root ? root : std::filesystem::temp_directory_path() / "framework_tests";
    // Null outside a running test, so the folder can only be asked for from within one.
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    // Parameterized tests have slashes in their names, which would nest folders: "P/S.T/0" becomes
    // "P_S.T_0".
    for (char& c : name)
        if (c == '/')
            c = '_';
    const std::filesystem::path folder = base / name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder.string();
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        // One last check after the deadline catches a condition that came true during the final
        // sleep.
        if (std::chrono::steady_clock::now() >= end)
            return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace fwtest
