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

// One run's spectra of the sample in the beams: Poisson counts of the seed, or the expected
// counts for seed 0.
inline std::vector<sim::SimulatedSpectrum> SpectraOf(const sim::SpectrumSynthesizer& synth,
                                                     const sim::ReferenceSample& sample,
                                                     const std::vector<sim::BeamSettings>& beams, std::uint64_t seed) {
    std::vector<sim::SimulatedSpectrum> spectra;
    std::mt19937_64 rng(seed);
    for (const sim::BeamSettings& beam : beams) {
        if (!(beam.liveTimeSeconds > 0.0)) continue;
        spectra.push_back(synth.Measure(sample, beam, rng));
        if (seed != 0) continue;
        const std::vector<double> expected = synth.Expected(sample, beam);
        for (std::size_t i = 0; i < expected.size(); ++i)
            spectra.back().counts[i] = static_cast<std::uint32_t>(std::lround(expected[i]));
    }
    return spectra;
}

// One run per seed from `first` on in the mode's beams.
inline std::vector<EngineRun> RunSpectra(MeasurementEngine& engine, const sim::SpectrumSynthesizer& synth, QelMode* mode,
                                         const std::vector<sim::BeamSettings>& beams,
                                         const sim::ReferenceSample& sample, int first, int count, int threads = 6) {
    std::vector<EngineRun> runs(static_cast<std::size_t>(count));
    std::atomic<int> next{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < threads; ++w)
        workers.emplace_back([&] {
            for (int r = next++; r < count; r = next++) {
                EngineRun& run = runs[static_cast<std::size_t>(r)];
                const auto spectra = SpectraOf(synth, sample, beams, static_cast<std::uint64_t>(first + r));
                if (!engine.Calculate(mode, beams, spectra, run.rows, run.error)) run.rows.clear();
            }
        });
    for (std::thread& w : workers) w.join();
    return runs;
}

// The same in the mode made current; empty with the reason in `error` when the mode cannot be
// made current or has no beams to measure.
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
    return RunSpectra(engine, synth, mode.Get(), beams, sample, first, count, threads);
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

// Element z's results over runs: their spread beside the mean of their reported sigmas.
struct SpreadAndSigma {
    double spread = 0.0, sigma = 0.0;
    std::size_t results = 0;
};
inline SpreadAndSigma SpreadAgainstSigma(const std::vector<EngineRun>& runs, int z) {
    std::vector<double> values;
    double sigma = 0.0;
    for (const EngineRun& run : runs)
        for (const ElementConcentration& e : run.rows)
            if (e.z == z) {
                values.push_back(e.fraction);
                sigma += e.error2s / 2.0;
            }
    SpreadAndSigma out;
    out.results = values.size();
    out.sigma = values.empty() ? 0.0 : sigma / static_cast<double>(values.size());
    out.spread = SpreadOf(values).deviation;
    return out;
}
