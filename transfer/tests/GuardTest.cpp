// The single-instance guard across processes.
#include "TestTree.h"
#include "guard/SingleInstanceGuard.h"
#include "platform/Kernel.h"
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace transfer::test {
namespace {

std::u16string UniqueName(const char* what) {
    return plat::FromUtf8(std::string("QuelvaHostdeskTest_") + what + "_" + std::to_string(::getpid()));
}

// A fresh process of this test program that only takes the guard of the name given and
// answers 1 when it was the first instance, 0 when not; with "leak" it ends without releasing.
const bool g_probe = [] {
    const char* name = std::getenv("QUELVA_GUARD_PROBE");
    if (!name) return false;
    auto* probe = new guard::CSingleInstanceGuard(plat::FromUtf8(name).c_str());
    const int answer = probe->IsFirstInstance() ? 1 : 0;
    if (!std::getenv("QUELVA_GUARD_PROBE_LEAK")) delete probe;
    ::_exit(answer);
}();

int Probe(const std::u16string& name, bool leak = false) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("QUELVA_GUARD_PROBE", plat::ToUtf8(name).c_str(), 1);
        if (leak) ::setenv("QUELVA_GUARD_PROBE_LEAK", "1", 1);
        char* argv[] = {const_cast<char*>("transfer_tests"), nullptr};
        ::execv("/proc/self/exe", argv);
        ::_exit(99);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SingleInstanceGuardTest, ASecondInstanceSeesTheFirstRunning) {
    const std::u16string name = UniqueName("second");
    guard::CSingleInstanceGuard first(name.c_str());
    EXPECT_TRUE(first.IsFirstInstance());
    EXPECT_EQ(Probe(name), 0);
    // The second instance released nothing: a third one still finds the first holding the name.
    EXPECT_EQ(Probe(name), 0);
}

TEST(SingleInstanceGuardTest, AnInstanceThatEndedWithoutReleasingLeavesTheNameFree) {
    const std::u16string name = UniqueName("abandoned");
    EXPECT_EQ(Probe(name, true), 1);
    guard::CSingleInstanceGuard next(name.c_str());
    EXPECT_TRUE(next.IsFirstInstance());
}

TEST(SingleInstanceGuardTest, TheNameIsFreeAgainAfterTheFirstInstanceEnds) {
    const std::u16string name = UniqueName("ended");
    { guard::CSingleInstanceGuard first(name.c_str()); }
    EXPECT_EQ(Probe(name), 1);
}

} // namespace
} // namespace transfer::test
