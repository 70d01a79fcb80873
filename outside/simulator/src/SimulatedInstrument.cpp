// Acquisition of the simulated instrument.
#include "simulator/SimulatedInstrument.h"
#include "simulator/DetectorDrift.h"
#include "simulator/DetectorPileUp.h"
#include "calc/DetectorTail.h"
#include <algorithm>
#include <cmath>

namespace sim {

namespace {
// Progress and stop requests are looked at every this many seconds of acquisition.
constexpr double kStepSeconds = 0.5;
// A beam that may end early is looked at once a second.
constexpr double kCheckSeconds = 1.0;
}  // namespace

// Measures a sample beam by beam, with counting noise around what the detector is expected to see.
// Acquire walks a beam in small steps, calling wait and the progress callback, and gets its counts
// from Measured. Measured takes the means from Expected, which applies tail, pile-up and drift in
// that order, and draws under a lock because Reseed touches the same generator. A beam is counted
// whole, or in parts when a decided callback may end it early.
SimulatedInstrument::SimulatedInstrument(SpectrumSynthesizer synthesizer, std::uint64_t seed)
    : synth_(synthesizer), rng_(seed) {}

std::vector<double> SimulatedInstrument::Expected(const ReferenceSample& sample, const BeamSettings& beam) const {
    // Drift, tail and pile-up are read once here, so a setting changed by another thread does not
    // alter a calculation halfway.
    const DetectorDrift drift = CurrentDetectorDrift();
    const CalcDetectorTail tail{tailNm_.load()};
    const double pileUp = pileUpSeconds_.load();
    const DetectorSettings& detector = synth_.Detector();
    std::vector<double> expected;
    if (!tail.Any()) {
        expected = synth_.Expected(sample, beam, pileUp);
    } else {
        // Each photon's charge is collected (the tail) before pulses pile up, and the drifted scale
        // places what the processor counts.
        expected = tail.Applied(synth_.Expected(sample, beam), detector.offsetKeV, detector.gainKeV);
        if (pileUp > 0.0)
            expected = PiledUp(expected, beam.liveTimeSeconds, pileUp, detector.offsetKeV, detector.gainKeV);
    }
    return drift.Any() ? drift.Applied(expected, detector, beam.liveTimeSeconds) : expected;
}

SimulatedSpectrum SimulatedInstrument::Measured(const ReferenceSample& sample, const BeamSettings& beam) {
    const std::vector<double> expected = Expected(sample, beam);
    // The lock covers the draw alone; the means are worked out before it, so a slow synthesis does
    // not hold up other threads.
    std::lock_guard<std::mutex> lock(rngLock_);
    return synth_.Counted(expected, beam, rng_);
}

void SimulatedInstrument::Add(SimulatedSpectrum& sum, const SimulatedSpectrum& part) {
    // The first part is copied whole, which also gives the sum its energy scale and channel count.
    if (sum.counts.empty()) {
        sum = part;
        return;
    }
    for (std::size_t c = 0; c < sum.counts.size() && c < part.counts.size(); ++c)
        sum.counts[c] += part.counts[c];
    sum.liveTimeSeconds += part.liveTimeSeconds;
    sum.realTimeSeconds += part.realTimeSeconds;
}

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
        // Steps are shortened to fit the beam evenly: 1.2 s gives ceil(2.4) = 3 steps of 0.4 s.
        int steps = std::max(1, static_cast<int>(std::ceil(beam.liveTimeSeconds / kStepSeconds)));
        double step = beam.liveTimeSeconds / steps;
        // A beam that may end early is counted in parts; the counts of the parts add up to one
        // measurement of their whole time.
        SimulatedSpectrum sofar;
        double counted = 0.0, nextCheck = std::max(callbacks.decideAfterSeconds, kCheckSeconds);
        bool decided = false;
        for (int s = 0; s < steps && !decided; ++s) {
            if (wait && !wait(step))
                return Outcome::Stopped;
            elapsed += step;
            if (callbacks.onProgress)
                callbacks.onProgress(std::clamp(static_cast<int>(100.0 * elapsed / total), 1, 99));
            const double beamSeconds = step * (s + 1);
            // The last step is not checked, as the beam is over anyway. With decideAfterSeconds 3
            // a 10 s beam is asked about at 3, 4 and so on up to 9 s. The 1e-9 keeps rounding in
            // step * (s + 1) from putting a check off by a step.
            if (!callbacks.decided || s + 1 == steps || beamSeconds + 1e-9 < nextCheck)
                continue;
            BeamSettings part = beam;
            // Just the time since the last check is drawn, as the earlier counts are already in
            // sofar.
            part.liveTimeSeconds = beamSeconds - counted;
            Add(sofar, Measured(sample, part));
            counted = beamSeconds;
            nextCheck = beamSeconds + kCheckSeconds;
            decided = callbacks.decided(static_cast<int>(i), sofar);
        }
        // Counts what the checks left over; if none took place, counted is 0 and the whole beam is
        // drawn at once.
        if (!decided && counted < beam.liveTimeSeconds) {
            BeamSettings part = beam;
            part.liveTimeSeconds = beam.liveTimeSeconds - counted;
            Add(sofar, Measured(sample, part));
        }
        spectra.push_back(sofar);
        if (callbacks.onSpectrum)
            callbacks.onSpectrum(static_cast<int>(i), spectra.back());
        if (decided)
            return Outcome::Completed;
    }
    return Outcome::Completed;
}

}  // namespace sim
