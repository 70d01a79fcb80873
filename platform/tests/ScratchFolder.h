// A fresh scratch folder per test under QUELVA_TEST_TMP, so tests can run in parallel processes.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

// Builds a path from the variable, or from a per-user temporary folder when it is unset or empty,
// and adds the running test's name. The folder is emptied first, so a second call within one test
// wipes its files.
inline std::filesystem::path ScratchFolder() {
    namespace fs = std::filesystem;
    const char* env = std::getenv("QUELVA_TEST_TMP");
    fs::path base = env && *env ? fs::path(env)
                                : fs::temp_directory_path() / ("platform_tests-" + std::to_string(::getuid()));
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "scratch";
    for (auto& c : name) {
        // Parameterised tests have slashes in their names, which would otherwise create nested
        // folders.
        if (c == '/') c = '_';
    }
    const fs::path folder = base / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}
