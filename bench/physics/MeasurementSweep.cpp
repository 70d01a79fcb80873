// The measurement as a user runs it, swept over many noise seeds: every shipped bulk sample and
// compositions no mode was tuned to, each in every mode shipped for its kind (the shipped beams,
// filters and balance rules through the engine's calculation). Per sample and mode it prints the
// runs without a result, the share of absent-element results reported as detected, the limits of
// 0, the share of results within 3 sigma of the truth, the spread of each element's results over
// its reported 1-sigma and the noise-free run's error on the main elements, each against its goal
// and with the seed of a run that misses it; a table of every sample and mode at the end, those
// that miss a goal first. QUELVA_SWEEP_DETAIL=1 adds the table by element. The time is that of
// the whole sweep of a sample in a mode; EngineCalculation times one test's calculation.
#include "BenchFolder.h"
#include "EngineRuns.h"
#include "MeasurementEngine.h"
#include "SweptSamples.h"
#include "TestContext.h"
#include "calc/ElementLines.h"
#include "interfaces/QelModeManager.h"
#include "simulator/ReferenceSampleSet.h"
#include "simulator/SpectrumSynthesizer.h"
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

namespace {

constexpr int kThreads = 6;

// The goals: absent elements detected in at most 0.3 % of their results, 99 % of all results
// within 3 sigma of the truth, the spread within a factor 1.3 of the reported sigma (for an
// element at five times its limit or more) and the noise-free main elements (10 % or more)
// within 2 % of their content.
constexpr double kFalseDetectionShare = 0.003;
constexpr double kWithin3Share = 0.99;
constexpr double kSpreadFactor = 1.3;
constexpr double kSpreadAboveLimits = 5.0;
constexpr double kMajor = 0.1;
constexpr double kMajorRelative = 0.02;
// Elements of 1 to 10 % are shown beside them, without a goal.
constexpr double kMinor = 0.01;

int FromEnvironment(const char* name, int fallback) {
    const char* given = std::getenv(name);
    const int n = given ? std::atoi(given) : 0;
    return n > 0 ? n : fallback;
}

// Seeds per sample and mode: 200, or QUELVA_SWEEP_SEEDS for a longer look at rare failures.
int Seeds() {
    static const int seeds = FromEnvironment("QUELVA_SWEEP_SEEDS", 200);
    return seeds;
}

// The first seed: 1, or QUELVA_SWEEP_FIRST to look at one seed again (the failing ones are named).
int FirstSeed() {
    static const int first = FromEnvironment("QUELVA_SWEEP_FIRST", 1);
    return first;
}

bool Flag(const char* name) {
    const char* given = std::getenv(name);
    return given && std::atoi(given) > 0;
}

// QUELVA_SWEEP_NAME_BEYOND=1 names every result more than 3 sigma from the truth, by seed.
bool NameBeyond() {
    static const bool name = Flag("QUELVA_SWEEP_NAME_BEYOND");
    return name;
}

// QUELVA_SWEEP_NAME_FALSE=1 names every absent element reported as detected, by seed.
bool NameFalse() {
    static const bool name = Flag("QUELVA_SWEEP_NAME_FALSE");
    return name;
}

bool Detail() {
    static const bool detail = Flag("QUELVA_SWEEP_DETAIL");
    return detail;
}

// The shipped bulk samples, the compositions of the accuracy goal and those the other engine tests make.
const std::vector<sim::ReferenceSample>& Samples() {
    static const std::vector<sim::ReferenceSample> samples = [] {
        std::vector<sim::ReferenceSample> all = swept::ShippedBulk();
        for (const auto* made : {&swept::Made(), &swept::MoreMade()}) all.insert(all.end(), made->begin(), made->end());
        return all;
    }();
    return samples;
}

struct Case {
    const sim::ReferenceSample* sample;
    int mode;
    std::string Name() const { return sample->name + " (mode " + std::to_string(mode) + ")"; }
};

const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = [] {
        std::vector<Case> all;
        for (const sim::ReferenceSample& sample : Samples())
            for (int mode : swept::ModesOf(sample.kind)) all.push_back({&sample, mode});
        return all;
    }();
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
    std::vector<EngineRun> Runs(const Case& c, int first, int count, std::string& error) {
        return RunSeeds(*modes.Get(), *static_cast<MeasurementEngine*>(engine.Get()), synth, c.mode, *c.sample, first,
                        count, error, kThreads);
    }
};

// A count of results and the first seed at which one of them counted.
struct Count {
    long n = 0;
    int seed = 0;
    void Add(bool counts, int at) {
        if (!counts) return;
        if (n++ == 0) seed = at;
    }
};

struct Tally {
    double truth = 0.0;
    std::vector<double> values;
    double sigma = 0.0, lod = 0.0;
    Count beyond3, detected, zeroLimit;
    double noiseFree = NAN;
    // The run farthest from the truth: the one that shows a spread wider than the errors.
    double farthest = -1.0;
    int farthestSeed = 0;
    ElementConcentration farthestRow;
};

// What a sample in a mode gives against each goal.
struct Outcome {
    std::string name, error;  // the case, and the reason the mode could not measure
    Count failed;             // runs without a result
    std::string failure;      // the first failed run's error
    long absent = 0, results = 0;
    Count falseDetected, zeroLimit, beyond3;
    std::string falseWhat, zeroWhat, beyondWhat;  // the element of the first counted result
    double worstSpread = 1.0;                     // the ratio farthest from 1 of the elements judged
    std::string spreadWhat;
    int spreadSeed = 0;  // the seed of that element's run farthest from the truth
    double worstMajor = 0.0;  // the noise-free run's largest relative error on a main element
    std::string majorWhat;
    double worstMinor = 0.0;  // the same of the elements of 1 to 10 %
    std::string minorWhat;
    std::string noiseFreeError;

    bool FalseDetectionsMet() const { return falseDetected.n <= kFalseDetectionShare * absent; }
    bool Within3Met() const { return results - beyond3.n >= kWithin3Share * results; }
    bool SpreadMet() const { return worstSpread < kSpreadFactor && worstSpread > 1.0 / kSpreadFactor; }
    bool MajorsMet() const { return noiseFreeError.empty() && worstMajor <= kMajorRelative; }
    bool Met() const {
        return error.empty() && failed.n == 0 && zeroLimit.n == 0 && FalseDetectionsMet() && Within3Met() &&
               SpreadMet() && MajorsMet();
    }
};

std::mutex outcomesLock;
std::vector<Outcome>& Outcomes() {
    static std::vector<Outcome> outcomes;
    return outcomes;
}

std::string Symbol(int z) { return CElementLines::Symbol(z); }

// Every seed of a sample in its mode, tallied by element, and the noise-free run.
Outcome Sweep(const Case& c, std::map<int, Tally>& by) {
    Outcome out;
    out.name = c.Name();
    Engine& e = Engine::Get();
    const std::vector<EngineRun> runs = e.Runs(c, FirstSeed(), Seeds(), out.error);
    if (runs.empty()) return out;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const EngineRun& run = runs[r];
        const int seed = FirstSeed() + static_cast<int>(r);
        if (run.rows.empty() && out.failed.n == 0) out.failure = run.error;
        out.failed.Add(run.rows.empty(), seed);
        for (const ElementConcentration& row : run.rows) {
            Tally& t = by[row.z];
            t.truth = c.sample->FractionOf(row.z);
            t.values.push_back(row.fraction);
            t.sigma += row.error2s / 2.0;
            t.lod += row.lod;
            const bool beyond = !(std::fabs(row.fraction - t.truth) <= 1.5 * row.error2s);
            if (beyond && NameBeyond())
                std::printf("%s seed %d: %s %.6g +- %.3g (2s), limit %.3g%s\n", out.name.c_str(), seed,
                            row.symbol.c_str(), row.fraction, row.error2s, row.lod, row.belowLod ? "" : ", detected");
            t.beyond3.Add(beyond, seed);
            if (std::fabs(row.fraction - t.truth) > t.farthest) {
                t.farthest = std::fabs(row.fraction - t.truth);
                t.farthestSeed = seed;
                t.farthestRow = row;
            }
            if (t.truth == 0.0 && !row.belowLod && NameFalse())
                std::printf("%s seed %d: %s %.6g +- %.3g (2s), limit %.3g, absent but detected\n", out.name.c_str(),
                            seed, row.symbol.c_str(), row.fraction, row.error2s, row.lod);
            t.detected.Add(!row.belowLod, seed);
            t.zeroLimit.Add(!(row.lod > 0.0), seed);
        }
    }
    std::string error;
    const std::vector<EngineRun> noiseFree = e.Runs(c, 0, 1, error);
    if (noiseFree.empty() || noiseFree[0].rows.empty())
        out.noiseFreeError = noiseFree.empty() ? error : noiseFree[0].error;
    else
        for (const ElementConcentration& row : noiseFree[0].rows) by[row.z].noiseFree = row.fraction;
    return out;
}

// The goals judged over the tallies: for each, the worst element and the seed of a run that shows it.
void Judge(Outcome& out, const sim::ReferenceSample& sample, const std::map<int, Tally>& by) {
    auto mark = [](Count& total, std::string& what, const Count& of, int z) {
        if (of.n > 0 && (total.n == 0 || of.seed < total.seed)) {
            total.seed = of.seed;
            what = Symbol(z);
        }
        total.n += of.n;
    };
    for (const auto& [z, t] : by) {
        const long n = static_cast<long>(t.values.size());
        out.results += n;
        mark(out.beyond3, out.beyondWhat, t.beyond3, z);
        mark(out.zeroLimit, out.zeroWhat, t.zeroLimit, z);
        if (t.truth == 0.0) {
            out.absent += n;
            mark(out.falseDetected, out.falseWhat, t.detected, z);
        } else if (n > 1 && t.truth >= kSpreadAboveLimits * t.lod / static_cast<double>(n)) {
            const double ratio = SpreadOf(t.values).deviation / (t.sigma / static_cast<double>(n));
            if (std::fabs(std::log(ratio)) > std::fabs(std::log(out.worstSpread))) {
                out.worstSpread = ratio;
                out.spreadWhat = Symbol(z);
                out.spreadSeed = t.farthestSeed;
            }
        }
    }
    // A polymer has no main element the beams see: there its elements of a percent or more.
    const bool hasMajor = std::any_of(sample.elements.begin(), sample.elements.end(),
                                      [](const sim::ElementFraction& f) { return f.z >= 11 && f.massFraction >= kMajor; });
    for (const sim::ElementFraction& f : sample.elements) {
        if (f.z < 11 || f.massFraction < kMinor) continue;
        const auto it = by.find(f.z);
        const double read = it == by.end() ? NAN : it->second.noiseFree;
        const double relative = std::isnan(read) ? INFINITY : std::fabs(read - f.massFraction) / f.massFraction;
        const bool major = f.massFraction >= kMajor || !hasMajor;
        double& worst = major ? out.worstMajor : out.worstMinor;
        std::string& what = major ? out.majorWhat : out.minorWhat;
        if (relative > worst || what.empty()) {
            worst = relative;
            what = Symbol(f.z);
        }
    }
}

void PrintByElement(const Outcome& out, const std::map<int, Tally>& by) {
    std::printf("\n%s: %ld of %d runs gave no result\n", out.name.c_str(), out.failed.n, Seeds());
    std::printf("  %-3s %10s %9s %9s %9s %8s %8s %7s %9s  %s\n", "el", "truth", "bias %", "noiseless", "limit", "rsd %",
                "spr/sig", "|z|>3", "detected", "farthest run: seed, reading +- 2s");
    for (const auto& [z, t] : by) {
        const double n = static_cast<double>(t.values.size());
        const auto [mean, spread] = SpreadOf(t.values);
        const double sigma = t.sigma / n;
        const double bias = t.truth > 0.0 ? 100.0 * (mean - t.truth) / t.truth : 0.0;
        const double noiseless = t.truth > 0.0 ? 100.0 * (t.noiseFree - t.truth) / t.truth : t.noiseFree;
        const double rsd = t.truth > 0.0 ? 100.0 * spread / t.truth : 0.0;
        std::printf("  %-3s %10.6f %9.2f %9.3g %9.2g %8.3g %8.2f %6.1f%% %8.1f%%  %d, %.6g +- %.3g\n", Symbol(z).c_str(),
                    t.truth, bias, noiseless, t.lod / n, rsd, sigma > 0.0 ? spread / sigma : 0.0, 100.0 * t.beyond3.n / n,
                    100.0 * t.detected.n / n, t.farthestSeed, t.farthestRow.fraction, t.farthestRow.error2s);
    }
}

std::string Seeded(long n, int seed, const std::string& what = {}) {
    if (n == 0) return "0";
    return std::to_string(n) + " (" + (what.empty() ? "" : what + " ") + "seed " + std::to_string(seed) + ")";
}

// One line of the table: each goal's figure, with "!" where it misses.
void PrintLine(const Outcome& o) {
    if (!o.error.empty()) {
        std::printf("! %-32s %s\n", o.name.c_str(), o.error.c_str());
        return;
    }
    char detected[96], within[96], spread[80], major[48], minor[48] = "-";
    const double falseShare = o.absent > 0 ? 100.0 * o.falseDetected.n / o.absent : 0.0;
    std::snprintf(detected, sizeof detected, "%s%.2f %% %s", o.FalseDetectionsMet() ? "" : "!", falseShare,
                  Seeded(o.falseDetected.n, o.falseDetected.seed, o.falseWhat).c_str());
    std::snprintf(within, sizeof within, "%s%.2f %% %s", o.Within3Met() ? "" : "!",
                  o.results > 0 ? 100.0 * (o.results - o.beyond3.n) / o.results : 0.0,
                  o.beyond3.n ? ("(" + o.beyondWhat + " seed " + std::to_string(o.beyond3.seed) + ")").c_str() : "");
    if (o.spreadWhat.empty())
        std::snprintf(spread, sizeof spread, "- (none at %.0fx its limit)", kSpreadAboveLimits);
    else
        std::snprintf(spread, sizeof spread, "%s%.2f %s (farthest seed %d)", o.SpreadMet() ? "" : "!", o.worstSpread,
                      o.spreadWhat.c_str(), o.spreadSeed);
    if (!o.noiseFreeError.empty())
        std::snprintf(major, sizeof major, "!no result");
    else if (o.majorWhat.empty())
        std::snprintf(major, sizeof major, "-");
    else
        std::snprintf(major, sizeof major, "%s%.2f %% %s", o.MajorsMet() ? "" : "!", 100.0 * o.worstMajor,
                      o.majorWhat.c_str());
    if (!o.minorWhat.empty())
        std::snprintf(minor, sizeof minor, "%.2f %% %s", 100.0 * o.worstMinor, o.minorWhat.c_str());
    std::printf("%s %-32s | failed %s%s | detected %s | limit 0 %s%s | |z|<=3 %s | spread/sigma %s | majors %s | 1-10 %% %s\n",
                o.Met() ? " " : "!", o.name.c_str(), o.failed.n ? "!" : "", Seeded(o.failed.n, o.failed.seed).c_str(),
                detected, o.zeroLimit.n ? "!" : "", Seeded(o.zeroLimit.n, o.zeroLimit.seed, o.zeroWhat).c_str(), within,
                spread, major, minor);
    if (o.failed.n) std::printf("    first failure: %s\n", o.failure.c_str());
}

void MeasurementSweep(benchmark::State& state, std::size_t index) {
    const Case& c = Cases()[index];
    std::map<int, Tally> by;
    Outcome out;
    for (auto _ : state) {
        by.clear();
        out = Sweep(c, by);
    }
    Judge(out, *c.sample, by);
    if (Detail()) PrintByElement(out, by);
    PrintLine(out);
    state.counters["failed"] = static_cast<double>(out.failed.n);
    state.counters["met"] = out.Met() ? 1 : 0;
    std::lock_guard lock(outcomesLock);
    Outcomes().push_back(std::move(out));
}

// One test's calculation through the engine on one thread (its spectra drawn again each time,
// which costs little beside it): an alloy, the soil of three beams, a polymer and a gold.
void EngineCalculation(benchmark::State& state, const char* sample, int mode) {
    const Case c{sim::ReferenceSampleSet::Shipped().Find(sample), mode};
    int seed = 1;
    for (auto _ : state) {
        std::string error;
        const std::vector<EngineRun> runs = RunSeeds(*Engine::Get().modes.Get(),
                                                     *static_cast<MeasurementEngine*>(Engine::Get().engine.Get()),
                                                     Engine::Get().synth, c.mode, *c.sample, seed++, 1, error, 1);
        if (runs.empty() || runs[0].rows.empty()) state.SkipWithError((error + (runs.empty() ? "" : runs[0].error)).c_str());
    }
}

BENCHMARK_CAPTURE(EngineCalculation, alloy, "SS 316", kModeAlloy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(EngineCalculation, soil, "Soil SL-1", kModeSoil)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(EngineCalculation, polymer, "PE RoHS", kModeRohs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(EngineCalculation, gold, "Gold 18K", swept::kModePreciousMetals)->Unit(benchmark::kMillisecond)->UseRealTime();

const bool kRegistered = [] {
    for (std::size_t i = 0; i < Cases().size(); ++i)
        benchmark::RegisterBenchmark(("MeasurementSweep/" + Cases()[i].Name()).c_str(), MeasurementSweep, i)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    return true;
}();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::vector<Outcome>& outcomes = Outcomes();
    std::stable_partition(outcomes.begin(), outcomes.end(), [](const Outcome& o) { return !o.Met(); });
    std::printf("\n%d seeds from %d; goals: no failed run, detected <= %.1f %% of absent-element results, no limit "
                "of 0, |z| <= 3 in >= %.0f %%, spread/sigma within 1/%.1f..%.1f (elements at %.0fx their limit), "
                "noise-free majors (>= %.0f %%, a polymer's >= %.0f %%) within %.0f %%\n",
                Seeds(), FirstSeed(), 100.0 * kFalseDetectionShare, 100.0 * kWithin3Share, kSpreadFactor, kSpreadFactor,
                kSpreadAboveLimits, 100.0 * kMajor, 100.0 * kMinor, 100.0 * kMajorRelative);
    for (const Outcome& o : outcomes) PrintLine(o);
    return 0;
}
