// Scratch folders and the helper process shared by the kernel, process and mutex tests.
#pragma once
#include "platform/Kernel.h"
#include "platform/Module.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace plat::testing {

// A fresh folder for the running test under QUELVA_TEST_TMP (or the system temporary folder).
inline std::filesystem::path ScratchFolder() {
    const char* root = std::getenv("QUELVA_TEST_TMP");
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::filesystem::path folder = root ? std::filesystem::path(root) : std::filesystem::temp_directory_path();
    folder /= std::string(info->test_suite_name()) + "." + info->name();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

inline std::u16string HelperPath() { return ProgramFolder() + u"/platform_test_helper"; }

// Waits until the helper has written its ready file.
inline bool WaitForReady(const std::filesystem::path& file, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        std::ifstream in(file);
        std::string text;
        if (in >> text && text == "ready") return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// Closes a kernel handle at the end of a test.
class Owned {
public:
    explicit Owned(HANDLE handle = nullptr) : handle_(handle) {}
    ~Owned() {
        if (handle_) CloseHandle(handle_);
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    HANDLE get() const { return handle_; }
    HANDLE release() {
        HANDLE h = handle_;
        handle_ = nullptr;
        return h;
    }

private:
    HANDLE handle_;
};

inline std::u16string U(const std::filesystem::path& path) { return FromUtf8(path.string()); }

} // namespace plat::testing
