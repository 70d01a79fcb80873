// Every shipped sample measured through the engine in the modes of its kind, a few noise seeds
// each, every reading, error and limit printed in full precision: a change to the physics that
// must not move the numbers is checked by running this before and after it.
//   physics_readings > before.txt            prints the readings
//   physics_readings --against before.txt    compares them (relative 1e-9), exit 1 on a difference
//   physics_readings --sample NAME SEEDS     prints one sample's readings over more seeds
//   physics_readings --swept SEEDS           prints those of every swept sample in each of its modes
#include "BenchFolder.h"
#include "EngineRuns.h"
#include "MeasurementEngine.h"
#include "SweptSamples.h"
#include "TestContext.h"
#include "calc/ElementLines.h"
#include "interfaces/QelModeManager.h"
#include "simulator/ReferenceSampleSet.h"
#include "simulator/SpectrumSynthesizer.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

constexpr int kSeeds = 6;
constexpr double kRelative = 1e-9;

std::vector<int> ModesOf(const std::string& kind) {
    if (kind == "alloy" || kind == "gold" || kind == "plated") return {kModeAlloy};
    if (kind == "soil") return {kModeSoil, kModeMining};
    if (kind == "polymer") return {kModeRohs};
    if (kind == "paint") return {kModeLeadPaint};
    return {};
}

// A sample in one of its modes.
using Case = std::pair<const sim::ReferenceSample*, int>;

// The shipped samples (or the one named) in the modes of their kind.
std::vector<Case> ShippedCases(const std::string& only = {}) {
    std::vector<Case> out;
    for (const sim::ReferenceSample& sample : sim::ReferenceSampleSet::Shipped().Samples())
        for (int mode : ModesOf(sample.kind))
            if (only.empty() || sample.name == only) out.push_back({&sample, mode});
    return out;
}

// Every sample the measurement sweep judges, in every mode shipped for its kind.
std::vector<Case> SweptCases() {
    static const std::vector<sim::ReferenceSample> samples = [] {
        std::vector<sim::ReferenceSample> all = swept::ShippedBulk();
        for (const auto* made : {&swept::Made(), &swept::MoreMade()}) all.insert(all.end(), made->begin(), made->end());
        return all;
    }();
    std::vector<Case> out;
    for (const sim::ReferenceSample& sample : samples)
        for (int mode : swept::ModesOf(sample.kind)) out.push_back({&sample, mode});
    return out;
}

// One line per reading: "sample|mode|seed|element" and its numbers, or the run's error.
std::vector<std::string> Readings(const std::vector<Case>& cases, int seeds = kSeeds) {
    const auto context = MakeContext(bench::ScratchFolder("quelva_physics_readings"));
    QelPtr<QelModeManager> modes = context->Get<QelModeManager>(kQelModeManagerId);
    QelPtr<QelMeasurementEngine> engine = context->Get<QelMeasurementEngine>(kQelMeasurementEngineId);
    const sim::SpectrumSynthesizer synth;
    std::vector<std::string> out;
    char line[512];
    for (const auto& [of, mode] : cases) {
        const sim::ReferenceSample& sample = *of;
        std::string error;
        const std::vector<EngineRun> runs =
            RunSeeds(*modes.Get(), *static_cast<MeasurementEngine*>(engine.Get()), synth, mode, sample, 1,
                     seeds, error);
        if (runs.empty()) out.push_back(sample.name + "|" + std::to_string(mode) + "|-|" + error);
        for (std::size_t s = 0; s < runs.size(); ++s) {
            const std::string key =
                sample.name + "|" + std::to_string(mode) + "|" + std::to_string(s + 1) + "|";
            if (runs[s].rows.empty()) out.push_back(key + "error " + runs[s].error);
            for (const ElementConcentration& row : runs[s].rows) {
                std::snprintf(line, sizeof line, "%s %.17g %.17g %.17g %d",
                              CElementLines::Symbol(row.z).c_str(), row.fraction, row.error2s, row.lod,
                              row.belowLod ? 1 : 0);
                out.push_back(key + line);
            }
        }
    }
    context->ReleaseAll();
    return out;
}

// Whether two lines agree: the same words, and numbers within kRelative of the larger.
bool Agree(const std::string& a, const std::string& b, double& worst) {
    std::istringstream x(a), y(b);
    std::string u, v;
    while (true) {
        const bool more = static_cast<bool>(x >> u), other = static_cast<bool>(y >> v);
        if (more != other) return false;
        if (!more) return true;
        if (u == v) continue;
        char* endU = nullptr;
        char* endV = nullptr;
        const double p = std::strtod(u.c_str(), &endU), q = std::strtod(v.c_str(), &endV);
        if (*endU || *endV) return false;
        const double relative = std::fabs(p - q) / std::max(std::fabs(p), std::fabs(q));
        worst = std::max(worst, relative);
        if (!(relative <= kRelative)) return false;
    }
}

} // namespace

int main(int argc, char** argv) {
    const bool one = argc >= 4 && std::strcmp(argv[1], "--sample") == 0;
    if (one || (argc >= 3 && std::strcmp(argv[1], "--swept") == 0)) {
        const std::vector<std::string> readings =
            Readings(one ? ShippedCases(argv[2]) : SweptCases(), std::max(std::atoi(argv[one ? 3 : 2]), 1));
        for (const std::string& line : readings)
            std::printf("%s\n", line.c_str());
        return readings.empty() ? 1 : 0;
    }
    const std::vector<std::string> now = Readings(ShippedCases());
    if (argc < 3 || std::strcmp(argv[1], "--against") != 0) {
        for (const std::string& line : now)
            std::printf("%s\n", line.c_str());
        return 0;
    }
    std::ifstream file(argv[2]);
    std::vector<std::string> before;
    for (std::string line; std::getline(file, line);)
        before.push_back(line);
    if (before.empty()) {
        std::fprintf(stderr, "no readings in %s\n", argv[2]);
        return 2;
    }
    int differ = 0;
    double worst = 0.0;
    std::string worstLine;
    for (std::size_t i = 0; i < std::max(now.size(), before.size()); ++i) {
        const std::string a = i < before.size() ? before[i] : "(none)",
                          b = i < now.size() ? now[i] : "(none)";
        double largest = 0.0;
        if (!Agree(a, b, largest) && differ++ < 20)
            std::printf("before: %s\n   now: %s\n", a.c_str(), b.c_str());
        if (largest > worst) worst = largest, worstLine = b;
    }
    std::printf("%zu readings, %d differ, largest relative difference %.3g (%s)\n", now.size(), differ, worst,
                worstLine.c_str());
    return differ == 0 ? 0 : 1;
}
