// A grade library of 600 grades of 8 elements: writing its records as the shipped library is
// installed, against exporting it to CSV and importing that file into an empty library (checked
// whole, built beside it and swapped in). The import should take at most three times the write.
#include "BenchFolder.h"
#include "GradeLibraryCsv.h"
#include "ShippedGradeLibrary.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

// Times three steps of a grade library's life: writing records, exporting them to CSV and
// importing that CSV. The benchmarks share one scratch folder but set up their own inputs, so each
// can run alone. A failed call aborts the program, so no time is reported for work that was not
// done.
fs::path Folder() { return bench::ScratchFolder("quelva_gradelib_bench"); }

std::vector<ShippedGradeLibrary::Grade> Grades() {
    static const int kZ[] = {26, 24, 28, 42, 25, 14, 29, 22};
    std::vector<ShippedGradeLibrary::Grade> grades;
    for (int i = 0; i < 600; ++i) {
        ShippedGradeLibrary::Grade g{plat::FromUtf8("Grade " + std::to_string(i)), {}};
        for (int k = 0; k < 8; ++k) g.ranges.push_back({kZ[k], 0.1 * k + i % 7, 0.1 * k + i % 7 + 1.5});
        grades.push_back(std::move(g));
    }
    return grades;
}

// Removing a folder that does not exist is no error, so this also serves the first run.
void FreshFolder(const fs::path& folder) {
    fs::remove_all(folder);
    fs::create_directories(folder);
}

void BM_WriteRecords(benchmark::State& state) {
    const auto grades = Grades();
    for (auto _ : state) {
        // Emptying the folder is kept out of the time, and each pass starts with no records from
        // the last.
        state.PauseTiming();
        FreshFolder(Folder() / "written");
        state.ResumeTiming();
        std::string error;
        if (!ShippedGradeLibrary::WriteRecords(Folder() / "written", grades, error)) std::abort();
    }
}

void BM_Export(benchmark::State& state) {
    FreshFolder(Folder() / "source");
    std::string error;
    if (!ShippedGradeLibrary::WriteRecords(Folder() / "source", Grades(), error)) std::abort();
    for (auto _ : state) {
        std::u16string failure;
        if (!GradeLibraryCsv::Export(Folder() / "source", Folder() / "lib.csv", {}, failure)) std::abort();
    }
}

void BM_Import(benchmark::State& state) {
    FreshFolder(Folder() / "source");
    std::string error;
    std::u16string failure;
    // The export runs only if the write succeeded, as it reads those records.
    if (!ShippedGradeLibrary::WriteRecords(Folder() / "source", Grades(), error) ||
        !GradeLibraryCsv::Export(Folder() / "source", Folder() / "lib.csv", {}, failure))
        std::abort();
    for (auto _ : state) {
        state.PauseTiming();
        FreshFolder(Folder() / "imported");
        state.ResumeTiming();
        GradeLibraryCsv::Report report;
        // Zero alone is not enough: the count must also be 600, or an import that dropped grades
        // would pass for a fast one.
        if (GradeLibraryCsv::Import(Folder() / "imported", Folder() / "lib.csv", {}, nullptr, nullptr, report) != 0 ||
            report.imported != 600)
            std::abort();
    }
}

}  // namespace

BENCHMARK(BM_WriteRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Export)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Import)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
