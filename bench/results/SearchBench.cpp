// The stored-result search with one element condition over 100,000 results of 20 elements each,
// through the system service and, for comparison, through the sqlite3 shell running the same SELECT
// on the same database file.
#include "BenchFolder.h"
#include "ResultDatabase.h"
#include "ResultSearch.h"
#include "SystemService.h"
#include "platform/Text.h"
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sqlite3.h>

namespace {

// A multiple of 500, so the division in Expected is exact: 100,000 / 500 = 200.
constexpr int kResults = 100000;

std::filesystem::path Folder() {
    return bench::ScratchFolder("quelva_results_bench");
}

// Made once per run: Mo is above 5 % in one result of 500.
void MakeDatabase() {
    // Both benchmarks and both of their arguments share this one database. The rows are written
    // only when the folder is not yet marked complete, so a change to the values below has no
    // effect on a folder that already is.
    bench::MakeResultDatabase(Folder(), Folder() / "QuelvaData.sdf", [](SqliteDatabase& db) {
        for (int id = 1; id <= kResults; ++id) {
            char date[32];
            // Days stop at 28 so that the date exists in every month; id 1 gives 2026-02-02 01:01.
            std::snprintf(date, sizeof date, "2026-%02d-%02d %02d:%02d:00.000", 1 + id % 12, 1 + id % 28, id % 24, id % 60);
            auto r = db.Prepare("INSERT INTO AnalysisResults(ID, TestID, TestDate, ModeID, Status) VALUES(?1, ?2, ?3, 5, 1)");
            r.Bind(1, static_cast<long long>(id)).Bind(2, plat::FromUtf8(std::to_string(id))).Bind(3, plat::FromUtf8(date)).Run();
            for (int e = 0; e < bench::kResultElements; ++e) {
                // Position 3 is Mo in kResultSymbols, so the index here must follow that table's
                // order. Fe, at position 0, gets 0.1 in every result.
                const double level = e == 3 ? (id % 500 == 0 ? 6.0 : 2.0) : 0.1 * (e + 1);
                auto el = db.Prepare("INSERT INTO ElementResults(AnalysisID, Position, Name, Level) VALUES(?1, ?2, ?3, ?4)");
                el.Bind(1, static_cast<long long>(id)).Bind(2, static_cast<long long>(e))
                    .Bind(3, plat::FromUtf8(bench::kResultSymbols[e])).BindDouble(4, level).Run();
            }
        }
    });
}

// 0: a rare level (Mo above 5 %, 200 results); 1: a level every result has (Fe from 0.1 %).
ResultSearchFilter Condition(int which) {
    ResultSearchFilter f;
    // The symbol is in lower case here but stored as "Mo", so the 200 expected results also depend
    // on a match that ignores case. The Fe limit equals the stored 0.1, so a level at the limit
    // has to count as found.
    f.elements = {which == 0 ? ElementCondition{u"mo", 5.0, -1.0} : ElementCondition{u"Fe", 0.1, -1.0}};
    return f;
}
std::size_t Expected(int which) {
    return which == 0 ? kResults / 500 : kResults;
}

void SearchThroughTheService(benchmark::State& state) {
    MakeDatabase();
    auto system = new SystemService(std::make_shared<bench::FolderContext>(Folder()));
    std::vector<ResultListEntry> found;
    for (auto _ : state) {
        // The search comes first, then its list is read; both are inside the measured time.
        system->SearchResults(Condition(static_cast<int>(state.range(0))));
        system->GetSearchResults(found);
        benchmark::DoNotOptimize(found.data());
    }
    // Checked once after the loop, on the list left by the last iteration, to keep the check out
    // of the timing.
    if (found.size() != Expected(static_cast<int>(state.range(0)))) state.SkipWithError("wrong number of results found");
    state.counters["found"] = static_cast<double>(found.size());
    system->Release();
}
BENCHMARK(SearchThroughTheService)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same SELECT with the bound values written in, run by the sqlite3 shell; skipped without one.
void SearchThroughTheShell(benchmark::State& state) {
    MakeDatabase();
    std::string sql;
    std::vector<ResultSearch::Parameter> parameters;
    ResultSearch::SearchSql(Condition(static_cast<int>(state.range(0))), sql, parameters);
    // From the highest number down: replacing "?1" first would also hit the start of "?10".
    for (std::size_t i = parameters.size(); i > 0; --i) {
        const std::string name = "?" + std::to_string(i);
        const ResultSearch::Parameter& p = parameters[i - 1];
        const std::string value = p.number ? plat::ToUtf8(p.text) : "'" + plat::ToUtf8(p.text) + "'";
        for (std::size_t at = sql.find(name); at != std::string::npos; at = sql.find(name))
            sql.replace(at, name.size(), value);
    }
    const auto script = Folder() / ("search" + std::to_string(state.range(0)) + ".sql");
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before the shell reads it.
    std::ofstream(script) << sql << ";\n";
    const std::string command = "sqlite3 '" + (Folder() / "QuelvaData.sdf").string() + "' < '" +
                                script.string() + "' > /dev/null 2>&1";
    if (std::system("sqlite3 -version > /dev/null 2>&1") != 0) {
        state.SkipWithError("no sqlite3 shell");
        return;
    }
    // Each iteration also pays for starting the shell and printing the rows, which the service's
    // time does not include.
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("the shell failed");
    state.SetLabel(sql);
}
// Real time, because the work happens in a child process whose CPU time is not counted in this
// one's.
BENCHMARK(SearchThroughTheShell)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
