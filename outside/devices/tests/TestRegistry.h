// A scratch registry per test, so that no test touches the machine's hives.
#pragma once
#include "platform/Registry.h"
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

// Derives a folder from the running test's suite and name, empties it, points QUELVA_REGISTRY
// there and reloads. Call it only inside a running test: elsewhere current_test_info() is null and
// is dereferenced here.
inline void UseScratchRegistry() {
    const char* root = std::getenv("QUELVA_TEST_TMP");
    std::filesystem::path base = root ? root : std::filesystem::temp_directory_path() / "devices_tests";
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::filesystem::path folder = base / (std::string(info->test_suite_name()) + "." + info->name()) / "registry";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    ::setenv("QUELVA_REGISTRY", folder.c_str(), 1);
    plat::RegistryReload();
}
