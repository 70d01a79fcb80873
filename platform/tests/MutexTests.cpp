// The named mutex of the single-instance guard: held across processes through a lock file,
// released when its holder dies, and names that cannot leave the lock folder.
#include "platform/Kernel.h"
#include "platform/Process.h"
#include "PlatformTestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>

namespace plat {
namespace {

using plat::testing::Owned;
using plat::testing::U;
namespace fs = std::filesystem;

// Every test gets its own runtime folder (the helper process inherits it).
class NamedMutex : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = plat::testing::ScratchFolder();
        runtime_ = folder_ / "runtime";
        fs::create_directories(runtime_);
        // Directory creation is subject to the umask, so the mode is set explicitly; replace drops
        // group and other bits that may have been left.
        fs::permissions(runtime_, fs::perms::owner_all, fs::perm_options::replace);
        ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    }
    void TearDown() override { ::unsetenv("XDG_RUNTIME_DIR"); }

    // What the single-instance guard does: create with ownership, and it is the first instance
    // unless the mutex existed and a wait of 0 ms times out.
    struct Guard {
        explicit Guard(const char16_t* name) : mutex(CreateMutex(true, name)) {
            // The last error is the only sign that the name was already taken, so it is read
            // before the wait can change it.
            const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
            // A new mutex is first without waiting. An existing one that times out is not first,
            // while an existing one whose wait succeeds is, and this thread then owns it. A null
            // handle is never first.
            first = mutex.get() && !(existed && WaitForSingleObject(mutex.get(), 0) == WAIT_TIMEOUT);
        }
        Owned mutex;
        bool first = false;
    };

    fs::path folder_, runtime_;
};

TEST_F(NamedMutex, SecondCreateInTheProcessSeesItHeld) {
    Owned first(CreateMutex(true, u"QuelvaMainApp"));
    ASSERT_NE(first.get(), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    Owned second(CreateMutex(true, u"QuelvaMainApp"));
    ASSERT_NE(second.get(), nullptr);
    // The second create still returns a usable handle; only the error code tells an opened mutex
    // from a new one.
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);

    std::atomic<DWORD> result{WAIT_FAILED};
    // Ownership belongs to a thread, so the wait comes from a new one. The join makes the result
    // final before it is read.
    std::thread([&] { result = WaitForSingleObject(second.get(), 0); }).join();
    EXPECT_EQ(result.load(), WAIT_TIMEOUT);  // owned by this thread
    EXPECT_TRUE(ReleaseMutex(first.get()));
    // One release through the first handle is enough, although both creates asked for ownership:
    // the second one only opened the mutex. This thread gains it through the second handle and
    // releases it itself, because it is the owner.
    std::thread([&] {
        result = WaitForSingleObject(second.get(), 0);
        ReleaseMutex(second.get());
    }).join();
    EXPECT_EQ(result.load(), WAIT_OBJECT_0);
}

TEST_F(NamedMutex, HeldBySecondProcessUntilThatProcessDies) {
    const auto ready = folder_ / "ready";
    DWORD pid = 0;
    Owned helper(CreateProcess(plat::testing::HelperPath(), {u"mutex", u"QuelvaMainApp", U(ready)}, &pid));
    ASSERT_NE(helper.get(), nullptr);
    // Without this wait the guard below could create the mutex before the helper does and count as
    // first.
    ASSERT_TRUE(plat::testing::WaitForReady(ready));

    Guard second(u"QuelvaMainApp");
    EXPECT_FALSE(second.first);
    HANDLE mutex = second.mutex.get();
    ASSERT_NE(mutex, nullptr);
    EXPECT_EQ(WaitForSingleObject(mutex, 50), WAIT_TIMEOUT);

    std::atomic<DWORD> result{WAIT_FAILED};
    // The waiter also releases what it gains, on its own thread, so the mutex is free again for
    // the last guard. The limit of 20000 ms only keeps a failure from hanging the run.
    std::thread waiter([&] {
        result = WaitForSingleObject(mutex, 20000);
        if (result == WAIT_OBJECT_0) ReleaseMutex(mutex);
    });
    ASSERT_TRUE(TerminateProcess(pid, 1));
    waiter.join();
    EXPECT_EQ(result.load(), WAIT_OBJECT_0);  // freed with its holder

    // The mutex still exists because the earlier guard keeps its handle open, so this one becomes
    // first through the wait of 0 and not by creating it.
    EXPECT_TRUE(Guard(u"QuelvaMainApp").first);
}

TEST_F(NamedMutex, ReleasedWhenTheLastHandleCloses) {
    // The temporary guard is destroyed at the end of this statement. It never calls ReleaseMutex,
    // so closing its handle is what frees the name.
    ASSERT_TRUE(Guard(u"Guard").first);
    const auto ready = folder_ / "ready";
    DWORD pid = 0;
    Owned helper(CreateProcess(plat::testing::HelperPath(), {u"mutex", u"Guard", U(ready)}, &pid));
    ASSERT_TRUE(plat::testing::WaitForReady(ready));  // the helper got it: it was free
    TerminateProcess(pid, 1);
    WaitForSingleObject(helper.get(), 20000);
}

TEST_F(NamedMutex, NamesStayInsideTheLockFolder) {
    // The names a/b and a%2Fb form a pair: escaping the slash as %2F while leaving the percent
    // sign alone would send both to one file.
    const std::u16string names[] = {u"../escape", u"a/b", u"..", u".", u"/abs/path", u"back\\slash",
                                    u"a%2Fb", u"Ключ", u"with space"};
    // The handles stay open through the loop, so two names sharing a lock would show up as
    // ERROR_ALREADY_EXISTS. Owned cannot be copied or moved, hence the pointers.
    std::vector<std::unique_ptr<Owned>> held;
    for (const auto& name : names) {
        held.push_back(std::make_unique<Owned>(CreateMutex(true, name.c_str())));
        ASSERT_NE(held.back()->get(), nullptr) << ToUtf8(name);
        EXPECT_EQ(GetLastError(), ERROR_SUCCESS) << ToUtf8(name);  // distinct names, distinct locks
    }
    std::set<fs::path> inRuntime;
    // The walk is recursive so that a nested folder, such as one made from a/b, is found and fails
    // the parent check.
    for (const auto& entry : fs::recursive_directory_iterator(runtime_)) inRuntime.insert(entry.path());
    const fs::path lockFolder = runtime_ / "quelva";
    std::size_t files = 0;
    for (const auto& path : inRuntime) {
        if (path == lockFolder) continue;
        EXPECT_EQ(path.parent_path(), lockFolder) << path;
        EXPECT_EQ(path.filename().string().rfind("mutex-", 0), 0u) << path;
        ++files;
    }
    EXPECT_EQ(files, std::size(names));
    EXPECT_FALSE(fs::exists(folder_ / "escape"));
    // 300 characters are more than the 255 bytes common file systems allow for a file name. The
    // name is refused and not shortened, as shortening could make two names share a lock.
    EXPECT_EQ(CreateMutex(false, std::u16string(300, u'x').c_str()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILENAME_EXCED_RANGE);
}

TEST_F(NamedMutex, RefusesALockFolderOthersCouldTamperWith) {
    const fs::path elsewhere = folder_ / "elsewhere";
    fs::create_directories(elsewhere);
    // A lock folder that is a link would put lock files wherever it points. The target must stay
    // empty, so the refusal has to come before a file is created.
    fs::create_directory_symlink(elsewhere, runtime_ / "quelva");
    EXPECT_EQ(CreateMutex(true, u"Guard"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(fs::is_empty(elsewhere));

    // This removes the link itself and leaves its target, so a real folder can take its place.
    // That folder is then opened to everyone, which must be refused as well.
    fs::remove(runtime_ / "quelva");
    fs::create_directories(runtime_ / "quelva");
    fs::permissions(runtime_ / "quelva", fs::perms::all, fs::perm_options::replace);
    EXPECT_EQ(CreateMutex(true, u"Guard"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST_F(NamedMutex, NameOfAnotherKindOfObjectIsRefused) {
    // Events and mutexes share one set of names. The event is kept open so that its name is still
    // in use when the mutex asks for it.
    Owned event(CreateEvent(true, false, u"Shared.Name"));
    EXPECT_EQ(CreateMutex(true, u"Shared.Name"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

} // namespace
} // namespace plat
