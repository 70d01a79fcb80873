// The measurement as a user runs it, swept over many noise seeds: every shipped bulk sample and
// compositions no mode was tuned to, each in its mode (the shipped beams, filters and balance
// rules through the engine's calculation). Per element it prints the bias against the
// composition's truth, the spread of the results over the reported 1-sigma, the share of results
// more than 3 sigma from the truth and, for an absent element, the share reported as detected.
// The time is that of the whole sweep of a sample.
#include "BenchFolder.h"
#include "EngineRuns.h"
#include "MeasurementEngine.h"
#include "TestContext.h"
#include "calc/ElementLines.h"
#include "interfaces/QelModeManager.h"
#include "simulator/ReferenceSampleSet.h"
#include "simulator/SpectrumSynthesizer.h"
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace {

constexpr int kThreads = 6;

// Seeds per sample: 200, or QUELVA_SWEEP_SEEDS for a longer look at rare failures.
int Seeds() {
    static const int seeds = [] {
        const char* given = std::getenv("QUELVA_SWEEP_SEEDS");
        const int n = given ? std::atoi(given) : 0;
        return n > 0 ? n : 200;
    }();
    return seeds;
}

// The first seed: 1, or QUELVA_SWEEP_FIRST to look at one seed again (the failing ones are named).
int FirstSeed() {
    const char* given = std::getenv("QUELVA_SWEEP_FIRST");
    const int first = given ? std::atoi(given) : 0;
    return first > 0 ? first : 1;
}

// QUELVA_SWEEP_NAME_BEYOND=1 names every result more than 3 sigma from the truth, by seed.
bool NameBeyond() {
    static const bool name = [] {
        const char* given = std::getenv("QUELVA_SWEEP_NAME_BEYOND");
        return given && std::atoi(given) > 0;
    }();
    return name;
}

struct Case {
    sim::ReferenceSample sample;
    int mode;
};

sim::ReferenceSample Made(const char* name, const char* kind, std::vector<sim::ElementFraction> elements) {
    return {name, kind, std::move(elements)};
}

const sim::ReferenceSample& Shipped(const char* name) { return *sim::ReferenceSampleSet::Shipped().Find(name); }

const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
        {Shipped("SS 316"), kModeAlloy},
        {Shipped("Brass C360"), kModeAlloy},
        {Shipped("Ti-6Al-4V"), kModeAlloy},
        {Shipped("Inconel 625"), kModeAlloy},
        {Shipped("Gold 18K"), kModeAlloy},
        {Shipped("Soil SL-1"), kModeSoil},
        {Shipped("PE RoHS"), kModeRohs},
        {Shipped("PE clean"), kModeRohs},
        {Made("duplex", "alloy", {{26, 0.675}, {24, 0.22}, {28, 0.055}, {42, 0.031}, {25, 0.015}, {14, 0.004}}), kModeAlloy},
        {Made("Al 7075", "alloy", {{13, 0.899}, {30, 0.056}, {12, 0.025}, {29, 0.016}, {24, 0.0023}, {26, 0.0017}}), kModeAlloy},
        {Made("Al 6061", "alloy", {{13, 0.9725}, {12, 0.01}, {14, 0.006}, {26, 0.0035}, {29, 0.0028}, {24, 0.002},
                                   {30, 0.0012}, {25, 0.0008}, {22, 0.0007}}),
         kModeAlloy},
        {Made("Al 5083", "alloy", {{13, 0.9335}, {12, 0.045}, {25, 0.007}, {26, 0.004}, {14, 0.004}, {30, 0.0025},
                                   {24, 0.0015}, {22, 0.0015}, {29, 0.001}}),
         kModeAlloy},
        {Made("Al 2024", "alloy", {{13, 0.92}, {29, 0.044}, {12, 0.015}, {25, 0.006}, {26, 0.005}, {14, 0.005},
                                   {30, 0.0025}, {22, 0.0015}, {24, 0.001}}),
         kModeAlloy},
        {Made("Cu-Ni 70/30", "alloy", {{29, 0.687}, {28, 0.30}, {26, 0.008}, {25, 0.005}}), kModeAlloy},
        {Made("Ti-3Al-2.5V", "alloy", {{22, 0.942}, {13, 0.03}, {23, 0.025}, {26, 0.003}}), kModeAlloy},
        {Made("17-4PH", "alloy", {{26, 0.74}, {24, 0.16}, {28, 0.045}, {29, 0.04}, {25, 0.007}, {14, 0.005}, {41, 0.003}}),
         kModeAlloy},
        {Made("Hastelloy C-276", "alloy",
              {{28, 0.5725}, {42, 0.16}, {24, 0.155}, {26, 0.055}, {74, 0.0375}, {27, 0.015}, {25, 0.005}}),
         kModeAlloyPlus},
        {Made("alloy 600", "alloy",
              {{28, 0.74}, {24, 0.155}, {26, 0.08}, {25, 0.01}, {29, 0.005}, {14, 0.005}, {22, 0.003}, {13, 0.002}}),
         kModeAlloy},
        {Made("tin bronze", "alloy", {{29, 0.88}, {50, 0.10}, {30, 0.02}}), kModeAlloy},
        {Made("Inconel 718", "alloy",
              {{28, 0.53}, {24, 0.19}, {26, 0.18}, {41, 0.05}, {42, 0.03}, {22, 0.01}, {13, 0.005}, {27, 0.005}}),
         kModeAlloy},
        {Made("Waspaloy", "alloy", {{28, 0.573}, {24, 0.195}, {27, 0.135}, {42, 0.043}, {22, 0.03}, {13, 0.014}, {26, 0.01}}),
         kModeAlloy},
        {Made("Co 39 Ni 22 Cr 22 W 14", "alloy",
              {{27, 0.3886}, {28, 0.22}, {24, 0.22}, {74, 0.14}, {26, 0.015}, {25, 0.0125}, {14, 0.0035}, {57, 0.0004}}),
         kModeAlloyPlus},
        {Made("Co 61 Cr 28 W 4.5", "alloy",
              {{27, 0.605}, {24, 0.28}, {74, 0.045}, {28, 0.025}, {26, 0.025}, {14, 0.011}, {25, 0.009}}),
         kModeAlloyPlus},
        {Made("gold 14K", "gold", {{79, 0.585}, {29, 0.27}, {47, 0.1}, {30, 0.045}}), kModeAlloy},
        {Made("soil Pb", "soil", {{8, 0.49}, {14, 0.27}, {13, 0.075}, {26, 0.045}, {20, 0.04}, {19, 0.022}, {12, 0.015},
                                  {11, 0.012}, {22, 0.004}, {82, 0.01}, {6, 0.017}}),
         kModeSoil},
        {Made("laterite", "soil", {{8, 0.43}, {26, 0.35}, {13, 0.1}, {14, 0.08}, {28, 0.015}, {24, 0.015}, {25, 0.005},
                                   {22, 0.005}, {12, 0.005}}),
         kModeSoil},
        {Made("soil Fe 3 Zn 0.2", "soil", {{8, 0.48}, {14, 0.30}, {13, 0.08}, {20, 0.04}, {26, 0.03}, {19, 0.02}, {12, 0.015},
                                           {11, 0.01}, {22, 0.004}, {30, 0.002}, {6, 0.019}}),
         kModeSoil},
        {Made("PVC", "polymer", {{6, 0.8116}, {1, 0.1379}, {17, 0.05}, {48, 0.0005}}), kModeRohs},
        {Made("ABS Br Pb", "polymer", {{6, 0.85}, {1, 0.1475}, {35, 0.002}, {82, 0.0005}}), kModeRohs},
    };
    return cases;
}

// The engine over a context of its own (the services as the module keeps them), made once.
struct Engine {
    std::shared_ptr<TestContext> context = MakeContext(bench::ScratchFolder("quelva_physics_sweep"));
    QelPtr<QelModeManager> modes = context->Get<QelModeManager>(kQelModeManagerId);
    QelPtr<QelMeasurementEngine> engine = context->Get<QelMeasurementEngine>(kQelMeasurementEngineId);
    sim::SpectrumSynthesizer synth;
    static Engine& Get() {
        static Engine& engine = *new Engine;  // kept: its services outlive the benchmark's statics
        return engine;
    }
};

struct Tally {
    double truth = 0.0;
    std::vector<double> values;
    double sigma = 0.0, lod = 0.0;
    int beyond3 = 0, detected = 0;
};

// Every seed of a sample in its mode, tallied by element; the runs that gave no result.
int Sweep(const Case& c, std::map<int, Tally>& by) {
    Engine& e = Engine::Get();
    std::string error;
    const std::vector<EngineRun> runs = RunSeeds(*e.modes.Get(), *static_cast<MeasurementEngine*>(e.engine.Get()), e.synth,
                                                 c.mode, c.sample, FirstSeed(), Seeds(), error, kThreads);
    if (runs.empty()) {
        std::printf("%s: %s\n", c.sample.name.c_str(), error.c_str());
        return Seeds();
    }
    int failed = 0;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const EngineRun& run = runs[r];
        if (run.rows.empty()) {
            ++failed;
            std::printf("%s seed %d: %s\n", c.sample.name.c_str(), FirstSeed() + static_cast<int>(r), run.error.c_str());
        }
        for (const ElementConcentration& row : run.rows) {
            Tally& t = by[row.z];
            t.truth = c.sample.FractionOf(row.z);
            t.values.push_back(row.fraction);
            t.sigma += row.error2s / 2.0;
            t.lod += row.lod;
            const bool beyond = !(std::fabs(row.fraction - t.truth) <= 1.5 * row.error2s);
            t.beyond3 += beyond;
            if (beyond && NameBeyond())
                std::printf("%s seed %d: %s %.6g +- %.3g (2s), limit %.3g%s\n", c.sample.name.c_str(),
                            FirstSeed() + static_cast<int>(r), row.symbol.c_str(), row.fraction, row.error2s, row.lod,
                            row.belowLod ? "" : ", detected");
            t.detected += !row.belowLod;
        }
    }
    return failed;
}

void Print(const Case& c, const std::map<int, Tally>& by, int failed) {
    std::printf("\n%s (mode %d): %d of %d runs gave no result\n", c.sample.name.c_str(), c.mode, failed, Seeds());
    std::printf("  %-3s %10s %9s %9s %8s %7s %9s\n", "el", "truth", "bias %", "limit", "spr/sig", "|z|>3", "detected");
    for (const auto& [z, t] : by) {
        const double n = static_cast<double>(t.values.size());
        const auto [mean, spread] = SpreadOf(t.values);
        const double sigma = t.sigma / n;
        const double bias = t.truth > 0.0 ? 100.0 * (mean - t.truth) / t.truth : 0.0;
        std::printf("  %-3s %10.6f %9.2f %9.2g %8.2f %6.1f%% %8.1f%%\n", CElementLines::Symbol(z).c_str(), t.truth, bias,
                    t.lod / n, sigma > 0.0 ? spread / sigma : 0.0, 100.0 * t.beyond3 / n, 100.0 * t.detected / n);
    }
}

void MeasurementSweep(benchmark::State& state, std::size_t index) {
    const Case& c = Cases()[index];
    std::map<int, Tally> by;
    int failed = 0;
    for (auto _ : state) {
        by.clear();
        failed = Sweep(c, by);
    }
    Print(c, by, failed);
    state.counters["failed"] = failed;
}

const bool kRegistered = [] {
    for (std::size_t i = 0; i < Cases().size(); ++i)
        benchmark::RegisterBenchmark(("MeasurementSweep/" + Cases()[i].sample.name).c_str(), MeasurementSweep, i)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
