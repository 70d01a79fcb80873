// Repeated measurements of a simulated sample through the engine's calculation, as a user runs
// them in a mode: the mode's beams and filters, one run per noise seed, on a few worker threads.
#pragma once
#include "MeasurementEngine.h"
#include "interfaces/QelModeManager.h"
#include "simulator/SpectrumSynthesizer.h"
#include <atomic>
#include <cmath>
#include <random>
#include <string>
#include <thread>
#include <vector>

struct EngineRun {
    std::vector<ElementConcentration> rows;  // empty when the calculation failed
    std::string error;
};

// One run per seed from `first` on in the mode; empty with the reason in `error` when the mode
// cannot be made current or has no beams to measure.
inline std::vector<EngineRun> RunSeeds(QelModeManager& modes, MeasurementEngine& engine,
                                       const sim::SpectrumSynthesizer& synth, int modeId,
                                       const sim::ReferenceSample& sample, int first, int count, std::string& error,
                                       int threads = 6) {
    QelPtr<QelMode> mode;
    std::vector<sim::BeamSettings> beams;
    std::u16string why;
    if (!plat::Succeeded(modes.SetCurrentMode(modeId, -1)) || !plat::Succeeded(modes.GetCurrentMode(mode.Out())) ||
        !mode || !MeasurementEngine::BeamsOf(*mode.Get(), 0.0, beams, why)) {
        error = "mode " + std::to_string(modeId) + " cannot measure: " + plat::ToUtf8(why);
        return {};
    }
    std::vector<EngineRun> runs(static_cast<std::size_t>(count));
    std::atomic<int> next{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < threads; ++w)
        workers.emplace_back([&] {
            for (int r = next++; r < count; r = next++) {
                std::mt19937_64 rng(static_cast<std::uint64_t>(first + r));
                std::vector<sim::SimulatedSpectrum> spectra;
                for (const sim::BeamSettings& beam : beams)
                    if (beam.liveTimeSeconds > 0.0) spectra.push_back(synth.Measure(sample, beam, rng));
                EngineRun& run = runs[static_cast<std::size_t>(r)];
                if (!engine.Calculate(mode.Get(), beams, spectra, run.rows, run.error)) run.rows.clear();
            }
        });
    for (std::thread& w : workers) w.join();
    return runs;
}

// The mean of repeated results and their standard deviation (0 for fewer than two).
struct Spread {
    double mean = 0.0, deviation = 0.0;
};
inline Spread SpreadOf(const std::vector<double>& values) {
    Spread s;
    const double n = static_cast<double>(values.size());
    if (values.empty()) return s;
    for (double v : values) s.mean += v;
    s.mean /= n;
    for (double v : values) s.deviation += (v - s.mean) * (v - s.mean);
    s.deviation = n > 1.0 ? std::sqrt(s.deviation / (n - 1.0)) : 0.0;
    return s;
}
