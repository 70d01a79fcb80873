// The scratch folder of each test case, kept by a listener around every case, and the stand-in's
// reset through the service module's own export.
#include "TestScratch.h"

#include <cstdlib>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>
#include <string_view>
#include <cstdint>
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

// The values this file put into the environment, so that a folder a test named stays its own.
std::string g_defaults[3];

// No dot: the export pages treat a dot anywhere in a path as the file's extension.
std::string FolderName(std::string_view suite, std::string_view name) {
    std::string out = std::string(suite) + "-" + std::string(name);
    for (char& c : out)
        if (c == '/' || c == '\\' || c == ' ' || c == ':' || c == '.') c = '_';
    return out;
}

void Name(const char* variable, const fs::path& folder) { setenv(variable, folder.c_str(), 1); }

// The stand-in's folders below a case's folder unless the test (or its suite) named others.
void DefaultStandInFolders(const fs::path& base) {
    for (int i = 0; i < 3; ++i) {
        const char* now = std::getenv(kStandInFolders[i][0]);
        if (now && *now && g_defaults[i] != now) continue;
        g_defaults[i] = (base / kStandInFolders[i][1]).string();
        Name(kStandInFolders[i][0], g_defaults[i]);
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
        g_suiteFolder = g_processFolder / suite.name();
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
        DefaultStandInFolders(g_caseFolder);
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
    const fs::path base = g_processFolder / "standin";
    for (int i = 0; i < 3; ++i) {
        const fs::path folder = base / kStandInFolders[i][1];
        std::error_code ec;
        fs::remove_all(folder, ec);
        fs::create_directories(folder, ec);
        Name(kStandInFolders[i][0], folder);
        g_defaults[i].clear();  // the caller's now: a later case keeps them unless it names its own
    }
    return base;
}

bool ResetStandIn(std::string* problem) {
    std::string module;
    dl_iterate_phdr(&FindServiceModule, &module);
    if (module.empty()) return true;  // never loaded: nothing to reset
    void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_NOLOAD);
    using Reset = std::int32_t (*)();
    auto reset = handle ? reinterpret_cast<Reset>(dlsym(handle, "QelResetServicesForTest")) : nullptr;
    const std::int32_t hr = reset ? reset() : -1;
    if (handle) dlclose(handle);
    if (hr < 0 && problem)
        *problem = reset ? "a living service of the stand-in has no rebuild" : "the service module has no reset";
    return hr >= 0;
}

} // namespace scratch

// Every test program's main: GoogleTest with a scratch folder per case.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const char* root = std::getenv("QUELVA_TEST_TMP");
    const fs::path program = fs::path(argc > 0 ? argv[0] : "tests").filename();
    g_programFolder = root && *root ? fs::path(root) : fs::temp_directory_path() / "quelva-tests" / program;
    g_processFolder = g_programFolder / ("process-" + std::to_string(getpid()));
    std::error_code ec;
    fs::create_directories(g_processFolder, ec);
    Name("QUELVA_TEST_TMP", g_programFolder);
    DefaultStandInFolders(g_processFolder);
    ::testing::UnitTest::GetInstance()->listeners().Append(new CaseFolders);
    const int result = RUN_ALL_TESTS();
    fs::remove_all(g_processFolder, ec);
    return result;
}
