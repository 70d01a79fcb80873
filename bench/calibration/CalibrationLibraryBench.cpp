// Loading (InitLibraries) and saving the empirical calibration libraries of 50 models with 500
// steps in all and 1,000 shots of 2,048 channels, against reading and writing the same number of
// bytes as one file. The goal: at most three times the plain file's time.
#include "calc/CalibrationModule.h"
#include "platform/Files.h"
#include <benchmark/benchmark.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The process id keeps simultaneous runs apart. The path is worked out anew on each call but stays
// the same within a run, so the files written by one benchmark are found by the others.
fs::path Folder() { return fs::temp_directory_path() / ("quelva_calibration_bench_" + std::to_string(getpid())); }
fs::path ProcedureFile() { return Folder() / "EmpCalProcLib.dat"; }
fs::path ShotFile() { return Folder() / "EmpCalShotLib1.dat"; }
fs::path PlainFile() { return Folder() / "plain.bin"; }

// Every new module needs this before InitLibraries or Save, so that it works on the files in the
// scratch folder.
void PointAtFiles(CCalibrationModule& module) {
    module.GetCalibrationProcedureLibrary()->m_filePath = plat::ToU16(ProcedureFile());
    module.GetCalibrationShotLibrary()->m_filePath = plat::ToU16(ShotFile());
}

// The libraries, written once per run.
std::size_t MakeLibraries() {
    // The byte count doubles as the mark that the files exist: 0 means not yet written. Each
    // benchmark calls this before its timed loop, so any of them can be run alone, and repeated
    // calls cost nothing.
    static std::size_t bytes = 0;
    if (bytes) return bytes;
    fs::create_directories(Folder());
    CCalibrationModule module;
    PointAtFiles(module);
    CCalibrationProcedureLibrary& procedures = *module.GetCalibrationProcedureLibrary();
    CCalibrationShotLibrary& shots = *module.GetCalibrationShotLibrary();
    const char16_t* symbols[] = {u"Fe", u"Cr", u"Ni", u"Mo", u"Cu", u"Zn", u"Pb", u"Mn"};
    for (int m = 0; m < 50; ++m) {
        // The letter repeats after 26 models, but the number keeps the names distinct: model 0 is
        // "Model A0" and model 26 is "Model A26".
        auto model = std::make_unique<CFactorSetProcedure>(u"Model " + std::u16string(1, char16_t(u'A' + m % 26)) +
                                                           plat::ToU16(fs::path(std::to_string(m))));
        // The curves come before the steps, because the loop below links each new step to the
        // curves the model already has.
        for (const char16_t* symbol : symbols) model->AddFactorSetCurve(std::make_unique<CFactorSetCurve>(symbol));
        for (int s = 0; s < 10; ++s) {
            auto step = std::make_unique<CFactorSetStep>(u"Ref\\Standard " + plat::ToU16(fs::path(std::to_string(s))));
            step->m_acquisitionTimeMs = 10000;
            for (const char16_t* symbol : symbols) step->AddAssay(CAssay(symbol, 1.5 * s, 0.01));
            // The step's ownership moves into the model here, so the local pointer is empty
            // afterwards. The curves are linked through the returned pointer instead, eight links
            // per step.
            CFactorSetStep* added = model->AddFactorSetStep(std::move(step));
            for (int c = 0; c < model->GetNumberOfFactorSetCurves(); ++c) model->GetFactorSetCurve(c)->AddAssociatedFactorStep(added);
        }
        procedures.AddFactorSetProcedure(std::move(model));
    }
    for (int n = 0; n < 1000; ++n) {
        auto shot = std::make_unique<CCalibrationShot>();
        // The names repeat every ten shots and match those of the steps above, so each of the ten
        // standards has 100 shots.
        shot->m_name = u"Ref\\Standard " + plat::ToU16(fs::path(std::to_string(n % 10)));
        shot->m_testTimeMs = 10000;
        shot->m_condition = CExposureCondition(40.0f, 10.0f, 2);
        shot->m_spectrum.counts.resize(2048);
        // The counts are made up but the same on every run, and stay between 0 and 49999. Shot 3
        // has 7 x 7919 + 3 = 55436 in channel 7, which becomes 5436. The largest product, 2047 x
        // 7919, fits easily in an int.
        for (int c = 0; c < 2048; ++c) shot->m_spectrum.counts[std::size_t(c)] = std::uint32_t((c * 7919 + n) % 50000);
        shot->m_spectrum.liveSeconds = 9.5;
        shots.AddCalibrationShot(std::move(shot));
    }
    if (!procedures.Save() || !shots.Save()) std::abort();
    // The sizes are taken after both saves, so the plain file gets exactly as many bytes as the
    // two libraries together.
    bytes = fs::file_size(ProcedureFile()) + fs::file_size(ShotFile());
    std::vector<char> plain(bytes, 'x');
    std::ofstream(PlainFile(), std::ios::binary).write(plain.data(), std::streamsize(plain.size()));
    return bytes;
}

void BM_InitLibraries(benchmark::State& state) {
    const std::size_t bytes = MakeLibraries();
    for (auto _ : state) {
        // A new module for each pass makes every load start from empty libraries. Building and
        // destroying it are therefore part of the measured time.
        CCalibrationModule module;
        PointAtFiles(module);
        if (!module.InitLibraries(false, nullptr, nullptr, nullptr)) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(module.GetCalibrationShotLibrary()->GetNumberOfCalibrationShots());
    }
    // All four benchmarks count the same bytes per iteration, so their byte rates compare directly
    // as times.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes));
}

void BM_ReadPlainFile(benchmark::State& state) {
    const std::size_t bytes = MakeLibraries();
    for (auto _ : state) {
        // The vector is made inside the loop, so its allocation counts here just as the module's
        // does in the library benchmark.
        std::vector<std::uint8_t> data;
        if (!plat::ReadFileAll(PlainFile(), data)) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes));
}

void BM_SaveLibraries(benchmark::State& state) {
    const std::size_t bytes = MakeLibraries();
    CCalibrationModule module;
    PointAtFiles(module);
    // The libraries are loaded once outside the timing, so the loop measures only the two saves.
    // These write to the same paths that the other benchmarks read.
    module.InitLibraries(false, nullptr, nullptr, nullptr);
    for (auto _ : state)
        if (!module.GetCalibrationProcedureLibrary()->Save() || !module.GetCalibrationShotLibrary()->Save())
            state.SkipWithError("save failed");
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes));
}

void BM_WritePlainFile(benchmark::State& state) {
    const std::size_t bytes = MakeLibraries();
    // Filling the buffer is left out of the timing. The file keeps its size and content, so the
    // read benchmark may run before or after this one.
    const std::vector<char> plain(bytes, 'x');
    for (auto _ : state)
        if (!plat::WriteFileAtomic(PlainFile(), plain.data(), plain.size())) state.SkipWithError("write failed");
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes));
}

} // namespace

BENCHMARK(BM_InitLibraries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPlainFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveLibraries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WritePlainFile)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // The folder may go only after the last benchmark, since they all share its files. With the
    // error code, a failing removal does not throw, and a folder that was never made, as when a
    // filter selects no benchmark, is no error.
    std::error_code ec;
    fs::remove_all(Folder(), ec);
    return 0;
}
