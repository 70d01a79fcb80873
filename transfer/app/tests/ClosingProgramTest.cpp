// The handheld's closing program, run as a process against the simulated handheld's windows.
#include "DeviceState.h"
#include "TestTree.h"
#include "platform/Kernel.h"
#include "platform/Module.h"
#include "platform/Process.h"
#include "rapi/RapiSimulator.h"
#include <chrono>
#include <thread>

namespace {

using namespace transfer::test;

// Runs the closing program as a real process against a file that lists the simulated handheld's
// windows. RunClosingProgram writes the list, starts the program, waits for it to end with exit
// code 0 and returns what the file then holds. A line is a window title, optionally followed by a
// tab and the milliseconds the window takes to quit.
std::string RunClosingProgram(const std::string& windows) {
    const fs::path folder = ScratchFolder();
    const fs::path device = folder / "device";
    fs::create_directories(device);
    plat::SetRoot(plat::Root::Device, device);
    setenv("QUELVA_DEVICE_ROOT", device.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The temporary stream closes at the end of the statement, so the list is on disk before the
    // process starts.
    std::ofstream(rapi::DeviceWindowsFile()) << windows;
    const std::u16string program = plat::ProgramFolder() + u"/CloseNimbo";
    plat::HANDLE process = plat::CreateProcess(program, {});
    EXPECT_NE(process, nullptr);
    if (!process) return {};
    EXPECT_EQ(plat::WaitForSingleObject(process, 30000), 0u);
    // Starts non-zero, so a code that was not filled in fails the check for 0.
    plat::DWORD code = 99;
    plat::GetExitCodeProcess(process, &code);
    plat::CloseHandle(process);
    EXPECT_EQ(code, 0u);
    std::ifstream in(rapi::DeviceWindowsFile(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ClosingProgram, TellsOnlyTheAnalyserWindowWithTheWholeTitle) {
    // Where both titles are listed, one run closes "Quelva software" and leaves "Quelva". Titles
    // with more text after them do not match.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"Notes\nDesktop\n", "Notes\nDesktop\n"},
        {"Quelva\nQuelva software\n", "Quelva\n"},
        {"Desktop\nQuelva\n", "Desktop\n"},
        {"Quelva 2.1\nQuelva software x\n", "Quelva 2.1\nQuelva software x\n"},
    };
    for (const auto& [before, after] : cases) {
        SCOPED_TRACE(before);
        EXPECT_EQ(RunClosingProgram(before), after);
    }
}

TEST(ClosingProgram, AWindowThatTakesTimeToQuitGoesAfterItsDelay) {
    RunClosingProgram("Quelva software\t300\n");
    // The program has returned, yet the window is still listed, now with its time to quit set.
    auto windows = rapisim::DeviceState::Windows();
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_GT(windows[0].quitAtMs, 0);
    // Gone once its delay is over; a busy machine may take longer to look.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!rapisim::DeviceState::Windows().empty() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(rapisim::DeviceState::Windows().empty()) << "the window was still there after 20 s";
    // A second request does not put the end off.
    EXPECT_FALSE(rapisim::DeviceState::CloseAnalyserProgram());
}

TEST(ClosingProgram, AWindowThatNeverQuitsStays) {
    // With -1 the line stays unchanged, and the program still ends with 0.
    EXPECT_EQ(RunClosingProgram("Quelva\t-1\n"), "Quelva\t-1\n");
}

} // namespace
