// Scratch folders and captured debug output for the bridge's tests.
#include "TestSupport.h"
#include "bridge/DebugZones.h"
#include "platform/Sockets.h"
#include <cstdlib>
#include <gtest/gtest.h>
#include <mutex>
#include <unistd.h>

namespace bridgetest {

namespace {
// Guards g_lines, so that Sink may run on one thread while a test reads on another.
std::mutex g_lock;
std::vector<std::u16string> g_lines;
void Sink(std::u16string_view line) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_lines.emplace_back(line);
}
} // namespace

std::filesystem::path ScratchFolder() {
    const char* base = std::getenv("QUELVA_TEST_TMP");
    std::filesystem::path root = base != nullptr && *base != 0 ? std::filesystem::path(base)
                                                               : std::filesystem::temp_directory_path() / "bridge_tests";
    // Null when no test is running, as in a suite's set-up; the folder is then named "none".
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info != nullptr ? std::string(info->test_suite_name()) + "." + info->name() : "none";
    for (char& c : name) {
        // Parameterized tests have slashes in their names, which would otherwise make nested
        // folders.
        if (c == '/') {
            c = '_';
        }
    }
    // The process id keeps parallel runs apart; a second call within one test empties the folder
    // that the first returned.
    const std::filesystem::path folder = root / (name + "." + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

// All captures share one list and one sink: a second capture clears the first one's lines, and
// whichever ends first stops both.
DebugCapture::DebugCapture() {
    std::lock_guard<std::mutex> lock(g_lock);
    g_lines.clear();
    SetDebugSink(&Sink);
}

DebugCapture::~DebugCapture() { SetDebugSink(nullptr); }

std::vector<std::u16string> DebugCapture::Lines() const {
    std::lock_guard<std::mutex> lock(g_lock);
    return g_lines;
}

bool DebugCapture::Contains(std::u16string_view fragment) const {
    // Searches a copy, so the lock is not held meanwhile.
    for (const auto& line : Lines()) {
        if (line.find(fragment) != std::u16string::npos) {
            return true;
        }
    }
    return false;
}

} // namespace bridgetest

namespace {
// Sockets are started once for the whole test program, as the bridge program does.
class SocketEnvironment : public ::testing::Environment {
public:
    void SetUp() override { plat::WSAStartup(); }
    void TearDown() override { plat::WSACleanup(); }
};
// Registered during static initialization, before the tests run; GoogleTest owns and deletes the
// environment.
const auto* const g_socketEnvironment = ::testing::AddGlobalTestEnvironment(new SocketEnvironment);
} // namespace
