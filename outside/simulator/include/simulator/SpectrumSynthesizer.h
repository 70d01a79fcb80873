// Synthesis of the spectrum the simulated instrument measures on a sample: element lines at
// their energies with their relative intensities, a detector whose resolution grows with energy,
// Rayleigh and Compton scatter of the tube's lines, a continuum, and Poisson counting noise.
#pragma once
#include "simulator/ReferenceSample.h"
#include <cstdint>
#include <random>
#include <vector>

namespace sim {

// The excitation and acquisition of one beam.
struct BeamSettings {
    double kV = 40.0;
    double uA = 10.0;
    double liveTimeSeconds = 10.0;
};

struct DetectorSettings {
    int channels = 2048;
    double gainKeV = 0.02;    // keV per channel
    double offsetKeV = 0.0;   // keV of channel 0
    double fwhmAtMnKaKeV = 0.150;
    double deadTimeUs = 1.0;  // per counted photon
};

// One measured spectrum: counts by channel, energy = channel x gain + offset.
struct SimulatedSpectrum {
    std::vector<std::uint32_t> counts;
    double offsetKeV = 0.0;
    double gainKeV = 0.0;
    double liveTimeSeconds = 0.0;
    double realTimeSeconds = 0.0;
};

class SpectrumSynthesizer {
public:
    SpectrumSynthesizer() : SpectrumSynthesizer(DetectorSettings{}, 45) {}
    explicit SpectrumSynthesizer(DetectorSettings detector, int tubeAnodeZ = 45);

    const DetectorSettings& Detector() const { return detector_; }
    int TubeAnode() const { return anode_; }
    // FWHM of the detector at an energy, keV.
    double FwhmAt(double energyKeV) const;

    // The expected counts per channel (no noise) for a sample under a beam.
    std::vector<double> Expected(const ReferenceSample& sample, const BeamSettings& beam) const;
    // A measured spectrum: each channel drawn from a Poisson distribution around the expected value.
    SimulatedSpectrum Measure(const ReferenceSample& sample, const BeamSettings& beam, std::mt19937_64& rng) const;

    // Expected count rate (per second, nominal current) of one fluorescence line of a pure element.
    double LineRate(int z, int line, double kV) const;

private:
    void AddGaussian(std::vector<double>& spectrum, double energy, double counts, double sigmaKeV) const;

    DetectorSettings detector_;
    int anode_;
};

}  // namespace sim
