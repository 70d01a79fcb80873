// Peak memory of the stored-result search as the data page reads it, at 10,000, 100,000 and
// 1,000,000 results: the search, its summary (count and days) and windows of rows at the newest,
// the oldest and the middle result and around a result found by its id, against the baseline of
// the same search read as one whole list. Each run is a process of its own (this program started
// again), so "peak_kb" is that process's own peak; it should stay flat from 100,000 on, while the
// whole list grows with the results.
#include "BenchFolder.h"
#include "ResultDatabase.h"
#include "SystemService.h"
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kWindowRows = 256;
constexpr const char* kChildSwitch = "--search-child";
std::string g_self;

// Made once per size: results over a year of days, every one of mode 5, in one statement.
std::filesystem::path MakeDatabase(int results) {
    const auto folder = bench::ScratchFolder("quelva_search_memory") / std::to_string(results);
    bench::MakeResultDatabase(folder, folder / "QuelvaData.sdf", [results](SqliteDatabase& db) {
        auto fill = db.Prepare(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1)"
            " INSERT INTO AnalysisResults(ID, TestID, TestDate, ModeID, Status)"
            " SELECT i, i, printf('2026-%02d-%02d %02d:%02d:%02d.000', 1 + i % 12, 1 + i % 28, i % 24, i % 60,"
            " i / 60 % 60), 5, 1 FROM n");
        if (!fill || !fill.Bind(1, static_cast<long long>(results)).Run()) std::abort();
    });
    return folder;
}

// The data page's default filter: everything up to the end of this year, of mode 5.
ResultSearchFilter Filter() {
    ResultSearchFilter f;
    f.end.wYear = 2026;
    f.end.wMonth = 12;
    f.end.wDay = 31;
    f.end.wHour = 23;
    f.mode = 5;
    return f;
}

// In the child: the search read the page's way ("paged") or as one list ("whole"); the exit
// status says whether it found them all.
int ChildSearch(const char* folder, const char* how, int expected) {
    auto* system = new SystemService(std::make_shared<bench::FolderContext>(folder));
    bool right = system->SearchResults(Filter()) == plat::S_OK;
    if (std::strcmp(how, "whole") == 0) {
        std::vector<ResultListEntry> list;
        system->GetSearchResults(list);
        right = right && static_cast<int>(list.size()) == expected;
    } else {
        ResultSearchSummary summary;
        system->GetSearchSummary(summary);
        right = right && summary.count == expected;
        std::vector<ResultListEntry> window;
        int shown = -1;
        for (int first : {summary.count - kWindowRows, 0, summary.count / 2}) {
            system->GetSearchWindow(std::max(0, first), kWindowRows, window);
            right = right && !window.empty();
            if (!window.empty()) shown = window.back().id;
        }
        const int at = system->FindSearchPosition(shown);
        system->GetSearchWindow(std::max(0, at - kWindowRows / 2), kWindowRows, window);
        right = right && at >= 0 && !window.empty();
    }
    system->Release();
    return right ? 0 : 1;
}

// One child run: its own peak memory in kB and its time in ms; false when it failed.
bool RunChild(const std::filesystem::path& folder, const char* how, int expected, long& peakKb, double& ms) {
    const std::string count = std::to_string(expected);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        ::execl(g_self.c_str(), g_self.c_str(), kChildSwitch, folder.c_str(), how, count.c_str(), nullptr);
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (::wait4(child, &status, 0, &usage) != child) return false;
    ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    peakKb = usage.ru_maxrss;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Arg: the number of results. The paged reading and the whole list in turn, each its highest peak.
void BM_SearchPeakMemory(benchmark::State& state) {
    const int results = static_cast<int>(state.range(0));
    const auto folder = MakeDatabase(results);
    long paged = 0, whole = 0;
    std::vector<double> pagedMs;
    for (auto _ : state) {
        long kb = 0;
        double ms = 0;
        if (!RunChild(folder, "paged", results, kb, ms)) return state.SkipWithError("the paged search failed");
        paged = std::max(paged, kb);
        state.SetIterationTime(ms / 1000);
        pagedMs.push_back(ms);
        if (!RunChild(folder, "whole", results, kb, ms)) return state.SkipWithError("the whole list failed");
        whole = std::max(whole, kb);
    }
    state.counters["peak_kb"] = static_cast<double>(paged);
    state.counters["whole_list_peak_kb"] = static_cast<double>(whole);
}
BENCHMARK(BM_SearchPeakMemory)->Arg(10000)->Arg(100000)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], kChildSwitch) == 0) return ChildSearch(argv[2], argv[3], std::atoi(argv[4]));
    g_self = std::filesystem::canonical("/proc/self/exe").string();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
