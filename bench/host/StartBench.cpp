// Start to first shown window: the host with the analyser UI on the simulated instrument (its
// login window), a Qt program showing the same login form, and a one-window Qt program, each
// started as a process the same way (offscreen unless the environment names a platform) and timed
// until it notes its main window on its error output.
// The host's folders are a scratch set made warm by one run before the timing.
#include "BenchFolder.h"
#include "BenchProcess.h"
#include "PairRatios.h"
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr const char* kShownNote = "main window shown";
constexpr int kGiveUpMs = 60000;

bool StartedAndShown(bench::Child& child) { return child.pid > 0 && bench::WaitForNote(child, kShownNote, kGiveUpMs); }

void Prepare() {
    static bool prepared = false;
    if (prepared) return;
    prepared = true;
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::filesystem::path root = bench::ScratchFolder("quelva_start_bench");
    for (const char* sub : {"registry", "data", "settings", "runtime"}) std::filesystem::create_directories(root / sub);
    std::filesystem::permissions(root / "runtime", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    setenv("QUELVA_REGISTRY", (root / "registry").c_str(), 1);
    setenv("QUELVA_DATA", (root / "data").c_str(), 1);
    setenv("QUELVA_SETTINGS", (root / "settings").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
}

// One start to the shown window, in seconds; negative when the window did not show.
double OneStart(const std::vector<std::string>& argv) {
    const auto start = std::chrono::steady_clock::now();
    bench::Child child = bench::Spawn(argv, STDERR_FILENO);
    const bool shown = StartedAndShown(child);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    bench::End(child);
    return shown ? std::chrono::duration<double>(elapsed).count() : -1.0;
}

// One untimed run makes the folders, databases and caches warm.
bool Warm(benchmark::State& state, const std::vector<std::string>& argv) {
    Prepare();
    if (OneStart(argv) >= 0) return true;
    state.SkipWithError("the program did not show its window");
    return false;
}

void TimeToWindow(benchmark::State& state, const std::vector<std::string>& argv) {
    if (!Warm(state, argv)) return;
    for (auto _ : state) {
        const double seconds = OneStart(argv);
        if (seconds < 0) {
            state.SkipWithError("the program did not show its window");
            return;
        }
        state.SetIterationTime(seconds);
    }
}

// The host and its yardstick started one after the other, so that both meet the same machine, the
// order turned about from pair to pair: the ratio is taken pair by pair, its median and spread
// printed beside the two medians (the goal: 1.5).
void PairByPair(benchmark::State& state, const std::vector<std::string>& program,
                const std::vector<std::string>& yardstick) {
    if (!Warm(state, program) || !Warm(state, yardstick)) return;
    std::vector<double> ours, theirs;
    for (auto _ : state) {
        // What a run leaves to the one after it (its end's work, the caches it filled) weighs on
        // both alike.
        const bool programFirst = ours.size() % 2 == 0;
        const double first = OneStart(programFirst ? program : yardstick);
        const double second = OneStart(programFirst ? yardstick : program);
        const double a = programFirst ? first : second;
        const double b = programFirst ? second : first;
        if (a < 0 || b < 0) {
            state.SkipWithError("a program did not show its window");
            return;
        }
        state.SetIterationTime(a + b);
        ours.push_back(a * 1000);
        theirs.push_back(b * 1000);
    }
    bench::ReportPairs(state, "host_ms", ours, "yardstick_ms", theirs);
}

void BM_HostStartToMainWindow(benchmark::State& state) {
    TimeToWindow(state, {HOST_PROGRAM, "QLVA73UI", "SIM"});
}
// The baselines: the same login form in a plain Qt window (the goal is within 1.5 times of it),
// and a bare window.
void BM_LoginFormQtProgram(benchmark::State& state) { TimeToWindow(state, {LOGIN_FORM_PROGRAM}); }
void BM_OneWindowQtProgram(benchmark::State& state) { TimeToWindow(state, {ONE_WINDOW_PROGRAM}); }

void BM_HostOverLoginForm(benchmark::State& state) {
    PairByPair(state, {HOST_PROGRAM, "QLVA73UI", "SIM"}, {LOGIN_FORM_PROGRAM});
}

BENCHMARK(BM_HostOverLoginForm)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_HostStartToMainWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_LoginFormQtProgram)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_OneWindowQtProgram)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

BENCHMARK_MAIN();
