// Acquisition of the simulated instrument.
#include "simulator/SimulatedInstrument.h"
#include <algorithm>
#include <cmath>

namespace sim {

namespace {
// Progress and stop requests are looked at every this many seconds of acquisition.
constexpr double kStepSeconds = 0.5;
}  // namespace

SimulatedInstrument::SimulatedInstrument(SpectrumSynthesizer synthesizer, std::uint64_t seed)
    : synth_(synthesizer), rng_(seed) {}

void SimulatedInstrument::Reseed(std::uint64_t seed) {
    std::lock_guard<std::mutex> lock(rngLock_);
    rng_.seed(seed);
}

SimulatedInstrument::Outcome SimulatedInstrument::Acquire(const ReferenceSample& sample,
                                                          const std::vector<BeamSettings>& beams, const Wait& wait,
                                                          const Callbacks& callbacks,
                                                          std::vector<SimulatedSpectrum>& spectra) {
    spectra.clear();
    double total = 0.0;
    for (const BeamSettings& b : beams)
        total += std::max(b.liveTimeSeconds, 0.0);
    double elapsed = 0.0;
    for (std::size_t i = 0; i < beams.size(); ++i) {
        const BeamSettings& beam = beams[i];
        if (beam.liveTimeSeconds <= 0.0)
            continue;
        int steps = std::max(1, static_cast<int>(std::ceil(beam.liveTimeSeconds / kStepSeconds)));
        double step = beam.liveTimeSeconds / steps;
        for (int s = 0; s < steps; ++s) {
            if (wait && !wait(step))
                return Outcome::Stopped;
            elapsed += step;
            if (callbacks.onProgress)
                callbacks.onProgress(std::clamp(static_cast<int>(100.0 * elapsed / total), 1, 99));
        }
        SimulatedSpectrum spectrum;
        {
            std::lock_guard<std::mutex> lock(rngLock_);
            spectrum = synth_.Measure(sample, beam, rng_);
        }
        spectra.push_back(spectrum);
        if (callbacks.onSpectrum)
            callbacks.onSpectrum(static_cast<int>(i), spectra.back());
    }
    return Outcome::Completed;
}

}  // namespace sim
