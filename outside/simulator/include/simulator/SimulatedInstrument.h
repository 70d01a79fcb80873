// The simulated instrument's acquisition: measures a sample beam after beam in steps of the
// acquisition time, reporting progress and each beam's spectrum, and stops when asked.
#pragma once
#include "simulator/ReferenceSample.h"
#include "simulator/SpectrumSynthesizer.h"
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>
#include <random>
#include <vector>

namespace sim {

class SimulatedInstrument {
public:
    // Waits the given seconds of acquisition (the caller scales them to real time); false when
    // the run is to stop.
    using Wait = std::function<bool(double seconds)>;
    struct Callbacks {
        Callbacks(std::function<void(int)> progress = {}, std::function<void(int, const SimulatedSpectrum&)> spectrum = {})
            : onProgress(std::move(progress)), onSpectrum(std::move(spectrum)) {}
        std::function<void(int progress)> onProgress;  // 1..99 while acquiring
        std::function<void(int beamIndex, const SimulatedSpectrum&)> onSpectrum;
        // Asked about the spectrum so far of a beam once every second after decideAfterSeconds of
        // it: true ends the run there, that beam's spectrum being the last one reported.
        std::function<bool(int beamIndex, const SimulatedSpectrum&)> decided;
        double decideAfterSeconds = 0.0;
    };
    enum class Outcome { Completed, Stopped };

    explicit SimulatedInstrument(SpectrumSynthesizer synthesizer = {}, std::uint64_t seed = 1);

    const SpectrumSynthesizer& Synthesizer() const { return synth_; }
    void Reseed(std::uint64_t seed);
    // The detector's pile-up resolving interval, seconds (0, the default: no pile-up).
    void SetPileUpInterval(double seconds) { pileUpSeconds_.store(seconds > 0.0 ? seconds : 0.0); }
    double PileUpInterval() const { return pileUpSeconds_.load(); }
    // The detector's partial-collection layer, nm, that gives its lines their low-energy tail
    // (0, the default: none).
    void SetLowEnergyTail(double layerNm) { tailNm_.store(layerNm > 0.0 && std::isfinite(layerNm) ? layerNm : 0.0); }
    double LowEnergyTail() const { return tailNm_.load(); }

    // The mean counts a measurement of the sample gives on this detector as it is now: with its
    // pile-up and drift.
    std::vector<double> Expected(const ReferenceSample& sample, const BeamSettings& beam) const;

    // Acquires every beam with a positive time, in order; the spectra of the finished beams are in
    // `spectra`. A stop during a beam ends the run before that beam's spectrum is reported.
    Outcome Acquire(const ReferenceSample& sample, const std::vector<BeamSettings>& beams, const Wait& wait,
                    const Callbacks& callbacks, std::vector<SimulatedSpectrum>& spectra);

private:
    SimulatedSpectrum Measured(const ReferenceSample& sample, const BeamSettings& beam);
    static void Add(SimulatedSpectrum& sum, const SimulatedSpectrum& part);

    SpectrumSynthesizer synth_;
    std::mutex rngLock_;
    std::mt19937_64 rng_;
    std::atomic<double> pileUpSeconds_{0.0};
    std::atomic<double> tailNm_{0.0};
};

}  // namespace sim
