// Loading modules by file name from the program's folder and resolving exports by name.
#include "platform/Kernel.h"
#include "platform/Module.h"
#include "PlatformTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace plat {
namespace {

// Loads one test module by bare name, calls its exports through cast function pointers and checks
// how handles, paths and addresses map to each other. The load count is shared by the whole
// process, so a test that loads the module also frees it as often as it loaded it. The counting
// test relies on that, because it expects the module to be gone after its own two frees. Failures
// are read from the last error right after the failing call, before another call can replace it.
constexpr const char16_t* kModule = u"PlatformTestModule.qvl";

int LocalFunction() { return 1; }

TEST(Modules, BareNameLoadsFromTheProgramFolderAndExportsResolveByName) {
    HMODULE module = LoadLibrary(kModule);
    ASSERT_NE(module, nullptr) << ToUtf8(LastModuleError());
    auto answer = reinterpret_cast<int (*)()>(GetProcAddress(module, "TestModuleAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);

    for (const char* missing : {"TestModuleNotExported", "NoSuchExport", ""}) {
        // Cleared first, so the code read below must come from this lookup and not from the
        // previous round.
        SetLastError(0);
        EXPECT_EQ(GetProcAddress(module, missing), nullptr) << missing;
        EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND) << missing;
    }
    EXPECT_EQ(GetModuleFileName(module), ProgramFolder() + u"/" + kModule);
    EXPECT_EQ(GetModuleHandle(kModule), module);
    EXPECT_EQ(GetModuleHandle((ProgramFolder() + u"/" + kModule).c_str()), module);
    // An address inside the module's code leads back to its handle. This has to run before
    // FreeLibrary, since the function pointer is tied to the loaded module.
    EXPECT_EQ(ModuleFromAddress(reinterpret_cast<const void*>(answer)), module);
    EXPECT_TRUE(FreeLibrary(module));
}

TEST(Modules, KernelHandlesWorkAcrossModules) {
    HMODULE module = LoadLibrary(kModule);
    ASSERT_NE(module, nullptr);
    auto setEvent = reinterpret_cast<bool (*)(HANDLE)>(GetProcAddress(module, "TestModuleSetEvent"));
    ASSERT_NE(setEvent, nullptr);
    // The program creates the event and code inside the module sets it, so the wait of 0 below
    // succeeds only if both sides resolve the handle to the same object.
    plat::testing::Owned event(CreateEvent(true, false));
    EXPECT_TRUE(setEvent(event.get()));
    EXPECT_EQ(WaitForSingleObject(event.get(), 0), WAIT_OBJECT_0);
    EXPECT_TRUE(FreeLibrary(module));
}

TEST(Modules, LoadsAreCountedAndOnlyLoadsCanBeFreed) {
    HMODULE first = LoadLibrary(kModule);
    HMODULE second = LoadLibrary(kModule);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_TRUE(FreeLibrary(first));
    EXPECT_EQ(GetModuleHandle(kModule), first);  // one load left
    EXPECT_TRUE(FreeLibrary(second));
    EXPECT_EQ(GetModuleHandle(kModule), nullptr);  // unloaded
    // Two loads and two frees bring the count to 0, so a third free has nothing to release and the
    // old handle is refused.
    EXPECT_FALSE(FreeLibrary(first));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(FreeLibrary(GetModuleHandle(nullptr)));  // looked up, never loaded here
}

TEST(Modules, MissingOrBrokenFilesFailWithTheLoadersText) {
    const auto folder = plat::testing::ScratchFolder();
    const auto broken = folder / "Broken.qvl";
    std::ofstream(broken) << "not a shared object";
    // A bare name that does not exist, a full path to a file that exists but holds plain text, and
    // a full path to nothing all give the same error code.
    for (const std::u16string& name : {std::u16string(u"NoSuchModule.qvl"), plat::testing::U(broken),
                                      plat::testing::U(folder / "missing.qvl")}) {
        SetLastError(0);
        EXPECT_EQ(LoadLibrary(name.c_str()), nullptr) << ToUtf8(name);
        EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
        EXPECT_FALSE(LastModuleError().empty());
    }
    EXPECT_EQ(LoadLibrary(u""), nullptr);
    EXPECT_EQ(GetModuleHandle(u"NoSuchModule.qvl"), nullptr);
}

TEST(Modules, TheProgramIsItsOwnModule) {
    const std::u16string path = ProgramPath();
    EXPECT_EQ(std::filesystem::path(ToUtf8(path)).filename(), "platform_tests");
    EXPECT_EQ(ProgramFolder() + u"/platform_tests", path);
    HMODULE program = GetModuleHandle(nullptr);
    ASSERT_NE(program, nullptr);
    // The function is compiled into the test program, so its address must give the same handle as
    // the lookup with a null name.
    EXPECT_EQ(ModuleFromAddress(reinterpret_cast<const void*>(&LocalFunction)), program);
    EXPECT_EQ(GetModuleFileName(program), path);
    EXPECT_EQ(GetModuleFileName(nullptr), path);
    EXPECT_EQ(ModuleFromAddress(nullptr), nullptr);
}

} // namespace
} // namespace plat
