// The CSV export of 100,000 stored results of 20 elements each (one day) through the export
// writer, against the sqlite3 shell writing the same join (AnalysisResults with ElementResults, by
// ID and Position) as CSV from the same database file. "maxrss_kb" is the peak memory: of this
// process for the writer (10,000 results first, then 100,000: it must not grow with the results),
// of the shell's own process for the shell (measured from its exit, so this process's peak is not
// counted in). Baseline: ExportThroughTheShell beside ExportThroughTheWriter/100000.
#include "BenchFolder.h"
#include "ResultDatabase.h"
#include "ExportWriter.h"
#include "platform/Text.h"
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::filesystem::path Folder() { return bench::ScratchFolder("quelva_export_bench"); }
std::filesystem::path Database() { return Folder() / "results.db"; }

// Made once per run: 10,000 results on 1 May, 100,000 on 2 May.
void MakeDatabase() {
    bench::MakeResultDatabase(Folder(), Database(), [](SqliteDatabase& db) {
        int id = 0;
        for (auto [day, count] : {std::pair{1, 10000}, std::pair{2, 100000}})
            for (int n = 0; n < count; ++n) {
                ++id;
                char date[32];
                std::snprintf(date, sizeof date, "2026-05-%02d %02d:%02d:%02d.%03d", day, n / 3600000 % 24,
                              n / 60000 % 60, n / 1000 % 60, n % 1000);
                auto r = db.Prepare("INSERT INTO AnalysisResults(ID, TestID, Name, TestDate, ModeID, Status)"
                                    " VALUES(?1, ?2, ?3, ?4, 5, 1)");
                r.Bind(1, static_cast<long long>(id)).Bind(2, plat::FromUtf8(std::to_string(id)))
                    .Bind(3, u"Проба").Bind(4, plat::FromUtf8(date)).Run();
                for (int e = 0; e < bench::kResultElements; ++e) {
                    auto el = db.Prepare("INSERT INTO ElementResults(AnalysisID, Position, Name, Level, Error, LOD, BelowLOD)"
                                         " VALUES(?1, ?2, ?3, ?4, 0.01, 0.005, 0)");
                    el.Bind(1, static_cast<long long>(id)).Bind(2, static_cast<long long>(e))
                        .Bind(3, plat::FromUtf8(bench::kResultSymbols[e])).BindDouble(4, 0.1 * (e + 1) + id % 7).Run();
                }
            }
    });
}

long MaxRss(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_maxrss;
}

// Arg: the results of the day exported (10,000 or 100,000).
void ExportThroughTheWriter(benchmark::State& state) {
    MakeDatabase();
    SqliteDatabase db;
    if (!db.Open(Database())) std::abort();
    ExportLayout layout;
    layout.fields = {{1, u"№ записи", "ID", false}, {3, u"Имя", "Name", false}};
    for (const char* s : bench::kResultSymbols) layout.elements.push_back(plat::FromUtf8(s));
    layout.errorColumn = true;
    ExportRun run;
    run.file = Folder() / "writer.csv";
    run.separator = u',';
    run.firstDay.wYear = run.lastDay.wYear = 2026;
    run.firstDay.wMonth = run.lastDay.wMonth = 5;
    run.firstDay.wDay = run.lastDay.wDay = state.range(0) == 10000 ? 1 : 2;
    for (auto _ : state)
        if (ExportWriter::WriteResults(db, layout, run, {}, {}, {}) < 0) state.SkipWithError("the export failed");
    state.counters["maxrss_kb"] = static_cast<double>(MaxRss(RUSAGE_SELF));
    state.counters["file_mb"] = static_cast<double>(std::filesystem::file_size(run.file)) / 1e6;
}
BENCHMARK(ExportThroughTheWriter)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Runs the program with its output into the file; false when it could not run or failed. The
// child's own peak memory goes to peakKb.
bool RunToFile(const std::vector<std::string>& argv, const std::filesystem::path& out, long& peakKb) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0) ::_exit(127);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (::wait4(child, &status, 0, &usage) != child) return false;
    peakKb = usage.ru_maxrss;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The shell writing the 2 May join, 2,000,000 rows; skipped without a shell.
void ExportThroughTheShell(benchmark::State& state) {
    MakeDatabase();
    const auto out = Folder() / "shell.csv";
    long peakKb = 0;
    if (!RunToFile({"sqlite3", "-version"}, out, peakKb)) {
        state.SkipWithError("no sqlite3 shell");
        return;
    }
    const std::vector<std::string> command = {
        "sqlite3", "-csv", Database().string(),
        "SELECT a.ID, a.Name, e.Name, e.Level, e.Error FROM AnalysisResults a JOIN"
        " ElementResults e ON e.AnalysisID = a.ID WHERE a.TestDate >= '2026-05-02'"
        " ORDER BY a.ID, e.Position"};
    long highest = 0;
    for (auto _ : state) {
        if (!RunToFile(command, out, peakKb)) {
            state.SkipWithError("the shell failed");
            break;
        }
        highest = std::max(highest, peakKb);
    }
    state.counters["maxrss_kb"] = static_cast<double>(highest);
    state.counters["file_mb"] = static_cast<double>(std::filesystem::file_size(out)) / 1e6;
}
BENCHMARK(ExportThroughTheShell)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
