// A tree of many small and a few large files moved by the engine (stage, every file flushed before
// the commit, commit with backup): exported onto the simulated handheld and imported back onto
// the PC; against "cp -a" of the same tree followed by "sync -f" of its file system, and "cp -a"
// alone.
#include "platform/Files.h"
#include "platform/Kernel.h"
#include "platform/Process.h"
#include "platform/Text.h"
#include "transfer/TransferEngine.h"
#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr int kSmallFiles = 400;
constexpr int kLargeFiles = 3;
constexpr std::size_t kLargeBytes = 8u << 20;

fs::path Scratch() {
    static const fs::path folder = [] {
        fs::path f = fs::temp_directory_path() / ("transfer_bench_" + std::to_string(::getpid()));
        fs::remove_all(f);
        const fs::path source = f / "source";
        for (int i = 0; i < kSmallFiles; ++i) {
            const fs::path file = source / ("dir" + std::to_string(i % 20)) / ("small" + std::to_string(i) + ".dat");
            fs::create_directories(file.parent_path());
            std::ofstream(file, std::ios::binary) << std::string(1024 + i, static_cast<char>('a' + i % 26));
        }
        for (int i = 0; i < kLargeFiles; ++i)
            std::ofstream(source / ("large" + std::to_string(i) + ".bin"), std::ios::binary)
                << std::string(kLargeBytes, static_cast<char>('A' + i));
        fs::create_directories(f / "device");
        plat::SetRoot(plat::Root::Device, f / "device");
        return f;
    }();
    return folder;
}

// The scratch tree goes when the program ends.
struct ScratchRemover {
    ~ScratchRemover() {
        std::error_code ignored;
        fs::remove_all(fs::temp_directory_path() / ("transfer_bench_" + std::to_string(::getpid())), ignored);
    }
} g_scratchRemover;

void CleanDevice() {
    for (const auto& entry : fs::directory_iterator(Scratch() / "device")) fs::remove_all(entry.path());
}

bool Done(void* context, int event, const transfer::TransferProgressRecord* record) {
    if (event == transfer::kEventFinished) *static_cast<int*>(context) = record->result;
    return true;
}

void BM_EngineExport(benchmark::State& state) {
    const std::u16string source = plat::FromUtf8((Scratch() / "source").string());
    transfer::CTransferEngine engine;
    if (engine.Library().CeRapiInit() != 0) return state.SkipWithError("no handheld");
    for (auto _ : state) {
        state.PauseTiming();
        CleanDevice();
        state.ResumeTiming();
        int result = -1;
        engine.StartExport(source, u"\\Quelva", u"\\Stage", &Done, &result);
        engine.Wait();
        if (result != 0) {
            state.SkipWithError("transfer failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * (kLargeFiles * kLargeBytes + kSmallFiles * 1224));
}

// The handheld's copy of the tree, made once, imported onto the PC again and again.
void BM_EngineImport(benchmark::State& state) {
    // The scratch tree sets the device root the handheld is found under: it comes first.
    CleanDevice();
    transfer::CTransferEngine engine;
    if (engine.Library().CeRapiInit() != 0) return state.SkipWithError("no handheld");
    fs::copy(Scratch() / "source", Scratch() / "device" / "Quelva", fs::copy_options::recursive);
    const fs::path pc = Scratch() / "pc";
    const std::u16string destination = plat::FromUtf8((pc / "ABC123").string());
    const std::u16string stage = plat::FromUtf8((pc / "StageABC123").string());
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(pc);
        fs::create_directories(pc);
        state.ResumeTiming();
        int result = -1;
        engine.StartImport(u"\\Quelva", destination, stage, &Done, &result);
        engine.Wait();
        if (result != 0) {
            state.SkipWithError("transfer failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * (kLargeFiles * kLargeBytes + kSmallFiles * 1224));
}

bool RunTool(const char16_t* tool, const std::vector<std::u16string>& arguments) {
    plat::HANDLE process = plat::CreateProcess(tool, arguments);
    if (!process) return false;
    plat::WaitForSingleObject(process, plat::INFINITE);
    plat::CloseHandle(process);
    return true;
}

// state.range(0): whether the copy is flushed to the disk afterwards, as the engine's is.
void BM_CopyTree(benchmark::State& state) {
    const std::u16string source = plat::FromUtf8((Scratch() / "source").string());
    const std::u16string target = plat::FromUtf8((Scratch() / "device" / "Quelva").string());
    for (auto _ : state) {
        state.PauseTiming();
        CleanDevice();
        state.ResumeTiming();
        if (!RunTool(u"/bin/cp", {u"-a", source, target}) ||
            (state.range(0) && !RunTool(u"/bin/sync", {u"-f", target}))) {
            state.SkipWithError("cp or sync did not start");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * (kLargeFiles * kLargeBytes + kSmallFiles * 1224));
}

BENCHMARK(BM_EngineExport)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EngineImport)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CopyTree)->ArgName("sync")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
