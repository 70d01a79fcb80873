// The scratch folder of each test case, kept by a listener around every case, the stand-in's
// folders of the process, and the stand-in's reset through the service module's own export.
#include "TestScratch.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>
#include <string_view>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

fs::path g_programFolder;
fs::path g_processFolder;  // for what lies outside any case: removed when the run ends
fs::path g_suiteFolder;
fs::path g_caseFolder;
int g_caseNumber = 0;

constexpr const char* kStandInFolders[][2] = {
    {"QUELVA_DATA", "data"}, {"QUELVA_SETTINGS", "settings"}, {"QUELVA_REGISTRY", "registry"}};

// No dot: the export pages treat a dot anywhere in a path as the file's extension. At most 48
// characters, a long name cut with a hash of the whole, since the tests' own folders below it must
// stay within the platform's path limit.
std::string FolderName(std::string_view suite, std::string_view name) {
    std::string out = std::string(suite) + "-" + std::string(name);
    for (char& c : out)
        if (c == '/' || c == '\\' || c == ' ' || c == ':' || c == '.') c = '_';
    constexpr std::size_t kMax = 48;
    if (out.size() <= kMax) return out;
    std::uint32_t hash = 2166136261u;  // FNV-1a: the same folder on every run
    for (unsigned char c : out) hash = (hash ^ c) * 16777619u;
    char tail[10];
    std::snprintf(tail, sizeof tail, "-%08x", hash);
    return out.substr(0, kMax - 9) + tail;
}

void Name(const char* variable, const fs::path& folder) { setenv(variable, folder.c_str(), 1); }

// One path for the whole process: the folder readers keep what they first read for its life.
fs::path StandInRoot() { return g_processFolder / "standin"; }

// Named in the environment unless the caller names its own, so that nothing a test writes reaches
// the user's folders.
void DefaultStandInFolders() {
    for (const auto& [variable, name] : kStandInFolders) {
        const char* now = std::getenv(variable);
        if (now && *now) continue;
        std::error_code ec;
        fs::create_directories(StandInRoot() / name, ec);
        Name(variable, StandInRoot() / name);
    }
}

// An emptied folder, named to whoever reads QUELVA_TEST_TMP.
void Enter(const fs::path& folder) {
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::create_directories(folder, ec);
    Name("QUELVA_TEST_TMP", folder);
}

class CaseFolders final : public ::testing::EmptyTestEventListener {
    // A suite's own set-up (before its first case) gets a folder of the suite's own; the cases of
    // one suite may run in processes side by side.
    void OnTestSuiteStart(const ::testing::TestSuite& suite) override {
        g_suiteFolder = g_processFolder / FolderName(suite.name(), "suite");
        Enter(g_suiteFolder);
    }
    void OnTestSuiteEnd(const ::testing::TestSuite&) override {
        g_suiteFolder.clear();
        Name("QUELVA_TEST_TMP", g_programFolder);
    }
    void OnTestStart(const ::testing::TestInfo& test) override {
        ++g_caseNumber;
        g_caseFolder = g_programFolder / FolderName(test.test_suite_name(), test.name());
        Enter(g_caseFolder);
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        g_caseFolder.clear();
        Name("QUELVA_TEST_TMP", g_suiteFolder.empty() ? g_programFolder : g_suiteFolder);
    }
};

int FindServiceModule(dl_phdr_info* info, std::size_t, void* out) {
    const std::string_view name = info->dlpi_name ? info->dlpi_name : "";
    constexpr std::string_view kFile = "/QelServices.qsm";
    if (name.size() < kFile.size() || name.substr(name.size() - kFile.size()) != kFile) return 0;
    *static_cast<std::string*>(out) = std::string(name);
    return 1;
}

} // namespace

namespace scratch {

fs::path CaseFolder() {
    if (!g_caseFolder.empty()) return g_caseFolder;
    return g_suiteFolder.empty() ? g_programFolder : g_suiteFolder;
}

int CaseNumber() { return g_caseNumber; }

fs::path UseStandInFolders() {
    for (const auto& [variable, name] : kStandInFolders) {
        const fs::path folder = StandInRoot() / name;
        std::error_code ec;
        fs::remove_all(folder, ec);
        fs::create_directories(folder, ec);
        Name(variable, folder);
    }
    return StandInRoot();
}

namespace {
// Calls an export of the loaded service module; false when the module or the export is missing.
template <typename Function, typename... Args> bool CallStandIn(const char* name, std::int32_t& hr, Args... args) {
    std::string module;
    dl_iterate_phdr(&FindServiceModule, &module);
    if (module.empty()) return false;
    void* handle = dlopen(module.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    auto function = handle ? reinterpret_cast<Function*>(dlsym(handle, name)) : nullptr;
    if (function) hr = function(args...);
    if (handle) dlclose(handle);
    return function != nullptr;
}

bool ServiceModuleLoaded() {
    std::string module;
    dl_iterate_phdr(&FindServiceModule, &module);
    return !module.empty();
}
} // namespace

bool ResetStandIn(std::string* problem) {
    if (!ServiceModuleLoaded()) return true;  // never loaded: nothing to reset
    std::int32_t hr = -1;
    const bool found = CallStandIn<std::int32_t()>("QelResetServicesForTest", hr);
    if (hr < 0 && problem)
        *problem = found ? "a living service of the stand-in has no rebuild" : "the service module has no reset";
    return hr >= 0;
}

bool EndStandInRuns() {
    std::int32_t hr = -1;
    return CallStandIn<std::int32_t()>("QelEndRunsForTest", hr) && hr == 0;
}

bool MoveStandInClock(long long seconds) {
    std::int32_t hr = -1;
    return CallStandIn<std::int32_t(std::int64_t)>("QelMoveClockForTest", hr, static_cast<std::int64_t>(seconds)) &&
           hr >= 0;
}

bool SetStandInDetectorDrift(double gainError, double offsetErrorKeV, double shiftFactorKeV, double shiftPower,
                             double shiftMinKeV) {
    std::int32_t hr = -1;
    return CallStandIn<std::int32_t(double, double, double, double, double)>(
               "QelSetDetectorDriftForTest", hr, gainError, offsetErrorKeV, shiftFactorKeV, shiftPower, shiftMinKeV) &&
           hr >= 0;
}

} // namespace scratch

// Every test program's main: GoogleTest with a scratch folder per case.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const char* root = std::getenv("QUELVA_TEST_TMP");
    const fs::path program = fs::path(argc > 0 ? argv[0] : "tests").filename();
    // Unnamed, the folder is this run's own: two runs of one program at once (from two checkouts,
    // say) would otherwise empty each other's case folders mid-case.
    const bool ownRoot = !(root && *root);
    g_programFolder = ownRoot ? fs::temp_directory_path() / "quelva-tests" /
                                    (program.string() + "-" + std::to_string(getpid()))
                              : fs::path(root);
    g_processFolder = g_programFolder / ("process-" + std::to_string(getpid()));
    std::error_code ec;
    fs::create_directories(g_processFolder, ec);
    Name("QUELVA_TEST_TMP", g_programFolder);
    DefaultStandInFolders();
    ::testing::UnitTest::GetInstance()->listeners().Append(new CaseFolders);
    const int result = RUN_ALL_TESTS();
    // The process's statics go next; a run still measuring would read them as they go.
    if (scratch::EndStandInRuns()) std::fprintf(stderr, "A measurement left going by a test was stopped at the end.\n");
    fs::remove_all(g_processFolder, ec);
    // A failed run keeps its case folders for a look.
    if (ownRoot && result == 0) fs::remove_all(g_programFolder, ec);
    return result;
}
