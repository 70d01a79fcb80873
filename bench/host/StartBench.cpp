// Start to first shown window: the host with the analyser UI on the simulated instrument, and a
// one-window Qt program, each started as a process the same way (offscreen unless the
// environment names a platform) and timed until it notes its main window on its error output.
// The host's folders are a scratch set made warm by one run before the timing.
#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr const char* kShownNote = "main window shown";
constexpr int kGiveUpMs = 60000;

struct Child {
    pid_t pid = -1;
    int errorOutput = -1;
};

Child Spawn(const std::vector<std::string>& argv) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    Child child;
    if (posix_spawn(&child.pid, args[0], &actions, nullptr, args.data(), environ) != 0) child.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    child.errorOutput = fds[0];
    return child;
}

// Reads the child's error output until the note comes; false when it ends or takes too long.
bool WaitForNote(const Child& child) {
    std::string seen;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGiveUpMs);
    while (seen.find(kShownNote) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd fd{child.errorOutput, POLLIN, 0};
        if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) return false;
        char buffer[4096];
        const ssize_t n = ::read(child.errorOutput, buffer, sizeof buffer);
        if (n <= 0) return false;
        seen.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

void End(Child& child) {
    if (child.pid > 0) {
        ::kill(child.pid, SIGTERM);
        int status = 0;
        ::waitpid(child.pid, &status, 0);
    }
    if (child.errorOutput >= 0) ::close(child.errorOutput);
    child = {};
}

// The scratch folders of this run, removed when the benchmark ends.
struct ScratchRoot {
    std::filesystem::path path;
    ~ScratchRoot() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
} gScratch;

void Prepare() {
    if (!gScratch.path.empty()) return;
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("quelva_start_bench." + std::to_string(::getpid()));
    gScratch.path = root;
    for (const char* sub : {"registry", "data", "settings", "runtime"}) std::filesystem::create_directories(root / sub);
    std::filesystem::permissions(root / "runtime", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    setenv("QUELVA_REGISTRY", (root / "registry").c_str(), 1);
    setenv("QUELVA_DATA", (root / "data").c_str(), 1);
    setenv("QUELVA_SETTINGS", (root / "settings").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
}

void TimeToWindow(benchmark::State& state, const std::vector<std::string>& argv) {
    Prepare();
    // One untimed run makes the folders, databases and caches warm.
    Child warm = Spawn(argv);
    const bool warmed = warm.pid > 0 && WaitForNote(warm);
    End(warm);
    if (!warmed) {
        state.SkipWithError("the program did not show its window");
        return;
    }
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        Child child = Spawn(argv);
        const bool shown = child.pid > 0 && WaitForNote(child);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        End(child);
        if (!shown) {
            state.SkipWithError("the program did not show its window");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
    }
}

void BM_HostStartToMainWindow(benchmark::State& state) {
    TimeToWindow(state, {HOST_PROGRAM, "QLVA73UI", "SIM"});
}
void BM_OneWindowQtProgram(benchmark::State& state) { TimeToWindow(state, {ONE_WINDOW_PROGRAM}); }

BENCHMARK(BM_HostStartToMainWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_OneWindowQtProgram)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

BENCHMARK_MAIN();
