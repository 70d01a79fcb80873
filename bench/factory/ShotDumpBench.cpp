// The shot library dump of 1,000 full shots against a plain fprintf of the same matrix: the dump
// (matrix, 100-row pieces, appends) should stay within 1.5 times of it.
#include "BenchFolder.h"
#include "calc/CalibrationShotLibrary.h"
#include "factory/ShotSummaries.h"
#include <benchmark/benchmark.h>
#include <cstdio>
#include <filesystem>
#include <random>
#include <vector>

namespace {

// Compares the time to dump a generated shot library with the time to print a matrix of the same
// size by hand. Both benchmarks read one static library, built on the first call, and each writes
// its own scratch file and removes it after its loop.
constexpr int kShots = 1000;
constexpr int kChannels = 2048;

const CCalibrationShotLibrary& Library() {
    static CCalibrationShotLibrary library = [] {
        CCalibrationShotLibrary l;
        // The fixed seed gives the same counts on every run with the same standard library, so
        // timings can be compared.
        std::mt19937 rng(5);
        std::poisson_distribution<std::uint32_t> counts(400.0);
        for (int n = 0; n < kShots; ++n) {
            auto shot = std::make_unique<CCalibrationShot>();
            shot->m_name = u"Fe";
            shot->m_type = u"Pure";
            // Real times cycle from 10 to 16 seconds, so the count rates differ between shots with
            // like counts.
            shot->m_spectrum.realSeconds = 10.0 + n % 7;
            shot->m_spectrum.liveSeconds = 9.0;
            shot->m_spectrum.gainKeV = 0.02;
            for (int c = 0; c < kChannels; ++c) shot->m_spectrum.counts.push_back(counts(rng));
            l.AddCalibrationShot(std::move(shot));
        }
        return l;
    }();
    return library;
}

std::filesystem::path File(const char* name) { return bench::ScratchFolder("quelva_shot_dump_bench") / name; }

void BM_Dump(benchmark::State& state) {
    const CCalibrationShotLibrary& library = Library();
    const auto path = File("shot_dump_bench.csv");
    auto writer = shotsummary::FileWriter(path.u16string());
    for (auto _ : state)
        if (shotsummary::WriteDump(library, writer) != shotsummary::DumpResult::kWritten) state.SkipWithError("write failed");
    std::filesystem::remove(path);
}
BENCHMARK(BM_Dump)->Unit(benchmark::kMillisecond);

// The same rows, already in a matrix, each value printed straight into the file.
void BM_PlainFprintf(benchmark::State& state) {
    const CCalibrationShotLibrary& library = Library();
    // The 11 rows ahead of the channels stay zero but are still printed, which makes 2059 rows of
    // 1000 values.
    const int rows = 11 + kChannels;
    std::vector<double> matrix(std::size_t(rows) * kShots, 0.0);
    // Filled before the loop, so the divisions are not timed. Rows are channels and columns are
    // shots: channel 0 of shot 3 lands at 11 * 1000 + 3 = 11003.
    for (int n = 0; n < kShots; ++n) {
        const CCalibrationShot& shot = *library.GetCalibrationShot(n);
        for (int c = 0; c < kChannels; ++c)
            matrix[std::size_t(11 + c) * kShots + n] = shot.m_spectrum.counts[std::size_t(c)] / shot.m_spectrum.realSeconds;
    }
    const auto path = File("shot_dump_plain.csv");
    for (auto _ : state) {
        // Opening with "wb" empties the file, so each pass writes it afresh instead of growing it.
        std::FILE* f = std::fopen(path.c_str(), "wb");
        for (int r = 0; r < rows; ++r) {
            for (int n = 0; n < kShots; ++n) std::fprintf(f, "%5.7f,", matrix[std::size_t(r) * kShots + n]);
            std::fputc('\n', f);
        }
        // Closing belongs to the timed work, since it flushes what stdio still holds in its
        // buffer.
        std::fclose(f);
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_PlainFprintf)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
