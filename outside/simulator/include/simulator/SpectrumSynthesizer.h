// Synthesis of the spectrum the simulated instrument measures on a sample: every element line
// with its intensity in the sample's matrix (the shared fluorescence physics), Rayleigh and
// Compton scatter of the tube's lines and continuum, a detector whose resolution grows with
// energy, and Poisson counting noise.
#pragma once
#include "calc/XrfPhysics.h"
#include "simulator/ReferenceSample.h"
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace sim {

// The excitation and acquisition of one beam.
struct BeamSettings {
    BeamSettings(double kV_ = 40.0, double uA_ = 10.0, double liveTimeSeconds_ = 10.0, XrfFilter filter_ = {})
        : kV(kV_), uA(uA_), liveTimeSeconds(liveTimeSeconds_), filter(filter_) {}
    double kV = 40.0;
    double uA = 10.0;
    double liveTimeSeconds = 10.0;
    XrfFilter filter;  // open unless set
};

// The primary-beam filter a mode's beam names ("Al", "Cu", "Mo"; "None" or nothing: open), as
// the instrument's filter wheel holds it; nullopt for a name it does not hold.
std::optional<XrfFilter> FilterNamed(const std::string& name);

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
    // The same, piled up when the detector's resolving interval (seconds) is positive.
    std::vector<double> Expected(const ReferenceSample& sample, const BeamSettings& beam, double pileUpSeconds) const;
    // A measured spectrum: each channel drawn from a Poisson distribution around the expected value,
    // piled up when the detector's resolving interval (seconds) is positive.
    SimulatedSpectrum Measure(const ReferenceSample& sample, const BeamSettings& beam, std::mt19937_64& rng,
                              double pileUpSeconds = 0.0) const;
    // The same of expected counts given by channel.
    SimulatedSpectrum Counted(const std::vector<double>& expected, const BeamSettings& beam, std::mt19937_64& rng) const;

    // Expected count rate (per second, nominal current) of one fluorescence line of a pure element.
    double LineRate(int z, int line, double kV) const;
    // Expected count rate (per second at the beam's current) of one line of an element in a sample.
    double LineRate(const ReferenceSample& sample, int z, int line, const BeamSettings& beam) const;
    // The physics of a beam on this instrument's tube, geometry and detector.
    std::shared_ptr<const CXrfModel> Model(const BeamSettings& beam) const;
    static XrfComposition CompositionOf(const ReferenceSample& sample);

private:
    void AddGaussian(std::vector<double>& spectrum, double energy, double counts, double sigmaKeV) const;
    // Expected counts per channel per µA second, made once per composition and beam.
    std::shared_ptr<const std::vector<double>> PerExposure(const ReferenceSample& sample, const BeamSettings& beam) const;

    struct Cache {
        std::mutex lock;
        std::map<std::vector<double>, std::shared_ptr<const std::vector<double>>> spectra;
    };
    DetectorSettings detector_;
    int anode_;
    std::shared_ptr<Cache> cache_ = std::make_shared<Cache>();
};

}  // namespace sim
