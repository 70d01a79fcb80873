// Starting programs without a shell, their exit codes, listing and ending processes.
#include "platform/Process.h"
#include "PlatformTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace plat {
namespace {

using plat::testing::HelperPath;
using plat::testing::Owned;
using plat::testing::U;

// Starts a helper program in several modes and checks what the caller learns about it from the
// process handle, the process list and the last error. A typical test creates the process, waits
// on its handle and only then reads the exit code, because a running process reports STILL_ACTIVE.
// Tests that end a process first wait for its ready file, so it is known to be running. What the
// helper received comes back through a file of zero-terminated strings.
std::vector<std::string> ReadNulSeparated(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    // Each part ends at a zero byte, so two in a row give an empty string: a, zero, zero, b, zero
    // becomes "a", "" and "b". Text after the last zero byte is not returned.
    for (auto end = all.find('\0'); end != std::string::npos; start = end + 1, end = all.find('\0', start))
        parts.push_back(all.substr(start, end - start));
    return parts;
}

bool IsListed(DWORD pid, const std::u16string& exeFile) {
    for (const auto& entry : ListProcesses())
        if (entry.processId == pid) return entry.exeFile == exeFile;
    return false;
}

TEST(Processes, ArgumentsReachTheProgramVerbatimWithoutAShell) {
    const auto folder = plat::testing::ScratchFolder();
    const auto out = folder / "args.bin";
    // Each of these would be changed, split, dropped or run if the arguments were joined into one
    // line and handed to a shell.
    const std::vector<std::string> given = {
        "with space", "\"double quoted\"", "'single'", "back\\slash\\", "", "$HOME", "; echo injected > x",
        "*", "`id`", "Привет мир", "trailing "};
    std::vector<std::u16string> arguments = {u"args", U(out)};
    for (const auto& g : given) arguments.push_back(FromUtf8(g));
    std::filesystem::create_directories(folder / "work dir");

    DWORD pid = 0;
    Owned process(CreateProcess(HelperPath(), arguments, &pid, U(folder / "work dir")));
    ASSERT_NE(process.get(), nullptr) << GetLastError();
    EXPECT_NE(pid, 0u);
    ASSERT_EQ(WaitForSingleObject(process.get(), 20000), WAIT_OBJECT_0);
    // The start value differs from the expected 0, so a call that leaves it untouched is noticed.
    DWORD code = 99;
    ASSERT_TRUE(GetExitCodeProcess(process.get(), &code));
    EXPECT_EQ(code, 0u);

    const auto seen = ReadNulSeparated(out);
    // The first string is the helper's working folder, so 11 arguments give 12 strings and
    // argument i is found at i + 1.
    ASSERT_EQ(seen.size(), given.size() + 1);
    EXPECT_EQ(std::filesystem::path(seen[0]), std::filesystem::canonical(folder / "work dir"));
    for (std::size_t i = 0; i < given.size(); ++i) EXPECT_EQ(seen[i + 1], given[i]);
    // A shell would have run the echo argument and created x in the working folder.
    EXPECT_FALSE(std::filesystem::exists(folder / "work dir" / "x"));
}

TEST(Processes, HandleIsSignalledWithTheExitCode) {
    // 255 is the largest status a POSIX process can pass to its parent through the usual 8 bits.
    for (DWORD expected : {0u, 7u, 255u}) {
        Owned process(CreateProcess(HelperPath(), {u"exit", FromUtf8(std::to_string(expected))}));
        ASSERT_NE(process.get(), nullptr);
        ASSERT_EQ(WaitForSingleObject(process.get(), 20000), WAIT_OBJECT_0);
        DWORD code = STILL_ACTIVE;
        ASSERT_TRUE(GetExitCodeProcess(process.get(), &code));
        EXPECT_EQ(code, expected);
    }
}

TEST(Processes, BareNameIsFoundBesideTheProgram) {
    Owned process(CreateProcess(u"platform_test_helper", {u"exit", u"3"}));
    ASSERT_NE(process.get(), nullptr);
    ASSERT_EQ(WaitForSingleObject(process.get(), 20000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeProcess(process.get(), &code);
    EXPECT_EQ(code, 3u);
}

TEST(Processes, StartFailuresAreReported) {
    const auto folder = plat::testing::ScratchFolder();
    // The file exists but has no execute permission, so the start is denied and not reported as
    // not found.
    std::ofstream(folder / "plain.txt") << "not a program";
    struct Case {
        std::u16string program;
        std::u16string workingFolder;
        DWORD error;
    } cases[] = {
        {U(folder / "missing"), u"", ERROR_FILE_NOT_FOUND},
        {u"no_such_program_anywhere", u"", ERROR_FILE_NOT_FOUND},
        {U(folder / "plain.txt"), u"", ERROR_ACCESS_DENIED},
        {HelperPath(), U(folder / "no such folder"), 267},  // ERROR_DIRECTORY
        {u"", u"", ERROR_INVALID_PARAMETER},
    };
    // The case with the missing working folder uses the real helper, so its error can come only
    // from the folder.
    for (const auto& c : cases) {
        SetLastError(0);
        EXPECT_EQ(CreateProcess(c.program, {u"exit", u"0"}, nullptr, c.workingFolder), nullptr) << ToUtf8(c.program);
        EXPECT_EQ(GetLastError(), c.error) << ToUtf8(c.program);
    }
}

struct EndCase {
    const char* mode;
};

class EndingProcesses : public ::testing::TestWithParam<EndCase> {};

// A stubborn process ignores the polite request and is killed after the grace time.
TEST_P(EndingProcesses, ListedProcessIsEndedWithTheGivenCode) {
    const auto folder = plat::testing::ScratchFolder();
    const auto ready = folder / "ready";
    DWORD pid = 0;
    Owned process(CreateProcess(HelperPath(), {FromUtf8(GetParam().mode), U(ready)}, &pid));
    ASSERT_NE(process.get(), nullptr);
    // The stubborn mode needs time to set itself up; ended too early, it might still give way to
    // the polite request and the kill would go untested.
    ASSERT_TRUE(plat::testing::WaitForReady(ready));
    EXPECT_TRUE(IsListed(pid, u"platform_test_helper"));
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeProcess(process.get(), &code));
    // The call succeeds for a running process too, so a caller must compare the code and not rely
    // on the return value.
    EXPECT_EQ(code, STILL_ACTIVE);

    EXPECT_TRUE(TerminateProcess(pid, 9));
    ASSERT_EQ(WaitForSingleObject(process.get(), 20000), WAIT_OBJECT_0);
    ASSERT_TRUE(GetExitCodeProcess(process.get(), &code));
    // The code is the one passed to TerminateProcess, and it must be the same whether the process
    // gave way or was killed.
    EXPECT_EQ(code, 9u);
    EXPECT_FALSE(IsListed(pid, u"platform_test_helper"));
    // The handle is still open here, but the process has ended, so its id can no longer be used to
    // end it.
    EXPECT_FALSE(TerminateProcess(pid, 9));
}

// The mode becomes the last part of the test's name, which may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Modes, EndingProcesses, ::testing::Values(EndCase{"sleep"}, EndCase{"stubborn"}),
                         [](const auto& info) { return std::string(info.param.mode); });

TEST(Processes, ListingShowsThisProgram) {
    const auto entries = ListProcesses();
    const auto self = std::find_if(entries.begin(), entries.end(),
                                   [](const ProcessEntry& e) { return e.processId == GetCurrentProcessId(); });
    ASSERT_NE(self, entries.end());
    EXPECT_EQ(self->exeFile, u"platform_tests");
    EXPECT_EQ(self->exePath, ProgramPath());
    // At least one process besides this one must be listed, so a listing that finds only its own
    // program fails.
    EXPECT_GT(entries.size(), 1u);
}

TEST(Processes, PriorityClassIsCheckedAndAppliedBestEffort) {
    EXPECT_TRUE(SetPriorityClass(NORMAL_PRIORITY_CLASS));
    EXPECT_FALSE(SetPriorityClass(0x12345));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // For the POSIX kill call, id 0 means the caller's whole process group, so it must be refused
    // before any signal is sent.
    EXPECT_FALSE(TerminateProcess(0, 1));
}

} // namespace
} // namespace plat
