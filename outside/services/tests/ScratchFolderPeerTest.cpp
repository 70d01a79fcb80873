// Two runs of one test program at once with no scratch folder named (a program run by hand from
// two checkouts at the same time) keep their case folders apart: the second run's start of a case
// empties nothing the first run is still working in.
#include "TestScratch.h"
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <gtest/gtest.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Set in the runs this case starts: which of the two it is, and the folder where they meet.
constexpr const char* kRole = "QUELVA_SCRATCH_PEER_ROLE";
constexpr const char* kMeet = "QUELVA_SCRATCH_PEER_MEET";

bool WaitForFile(const fs::path& file) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(file)) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

void Touch(const fs::path& file) { std::ofstream(file) << "1"; }

// This program running this case alone, in the given role; its output goes to <meet>/<role>.log.
pid_t StartPeer(const fs::path& meet, const std::string& role) {
    // Nothing of this run's folders reaches the peer: its temporary folder is one below ours.
    const char* dropped[] = {"QUELVA_TEST_TMP", "QUELVA_DATA", "QUELVA_SETTINGS", "QUELVA_REGISTRY", "TMPDIR", kRole,
                             kMeet};
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        bool drop = false;
        for (const char* name : dropped)
            drop = drop || (std::strncmp(*e, name, std::strlen(name)) == 0 && (*e)[std::strlen(name)] == '=');
        if (!drop) env.emplace_back(*e);
    }
    env.push_back("TMPDIR=" + (meet / "tmp").string());
    env.push_back(std::string(kRole) + "=" + role);
    env.push_back(std::string(kMeet) + "=" + meet.string());
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
    std::string program = fs::read_symlink("/proc/self/exe").string();
    std::vector<char*> argv{program.data(), filter.data(), nullptr};
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    const std::string log = (meet / (role + ".log")).string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The peer's exit code, or -1 when it did not end normally.
int EndOf(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Log(const fs::path& meet, const char* role) {
    std::ifstream in(meet / (std::string(role) + ".log"));
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(ScratchFolderPeers, TwoRunsOfOneCaseAtOnceKeepTheirCaseFoldersApart) {
    const char* role = std::getenv(kRole);
    const char* meetText = std::getenv(kMeet);
    if (role && meetText) {
        const fs::path meet = meetText;
        const fs::path mine = scratch::CaseFolder() / "mine.txt";
        if (std::string(role) == "first") {
            Touch(mine);
            Touch(meet / "first-ready");
            EXPECT_TRUE(WaitForFile(meet / "second-done")) << "the second run did not finish its case";
            EXPECT_TRUE(fs::exists(mine)) << "the other run emptied this run's case folder " << scratch::CaseFolder();
        } else {
            EXPECT_FALSE(fs::exists(mine)) << "this run sees the other run's case folder " << scratch::CaseFolder();
            Touch(meet / "second-done");
        }
        return;
    }

    const fs::path meet = scratch::CaseFolder() / "meet";
    fs::create_directories(meet / "tmp");
    const pid_t first = StartPeer(meet, "first");
    ASSERT_GT(first, 0);
    const bool ready = WaitForFile(meet / "first-ready");
    // The second run starts its case only while the first is inside its own.
    const pid_t second = ready ? StartPeer(meet, "second") : -1;
    if (!ready) Touch(meet / "second-done");
    const int firstEnd = EndOf(first);
    const int secondEnd = second > 0 ? EndOf(second) : -1;
    ASSERT_TRUE(ready) << "the first run did not reach its case:\n" << Log(meet, "first");
    EXPECT_EQ(firstEnd, 0) << Log(meet, "first");
    EXPECT_EQ(secondEnd, 0) << Log(meet, "second");
}
