// Calibration from simulated pure-element spectra.
#include "simulator/PureElementCalibration.h"
#include "calc/ElementLines.h"
#include "simulator/ReferenceSampleSet.h"
#include <random>

namespace sim {

const std::vector<int>& PureElementCalibration::MeasuredElements() {
    // Left out: As (Ka on Pb La), Ba (La on Ti Ka), W (Lb on Au La), Sb (La on Sn Lb and Ca Ka).
    static const std::vector<int> elements = {11, 12, 13, 14, 15, 16, 17, 19, 20, 22, 23, 24, 25, 26,
                                              27, 28, 29, 30, 35, 38, 40, 41, 42, 47, 48, 50, 79, 80, 82};
    return elements;
}

CalcSpectrum PureElementCalibration::ToCalc(const SimulatedSpectrum& spectrum) {
    CalcSpectrum c;
    c.counts.assign(spectrum.counts.begin(), spectrum.counts.end());
    c.offsetKeV = spectrum.offsetKeV;
    c.gainKeV = spectrum.gainKeV;
    c.liveTimeSeconds = spectrum.liveTimeSeconds;
    return c;
}

bool PureElementCalibration::Build(const SpectrumSynthesizer& synthesizer, const BeamSettings& beam,
                                   CSensitivityCalibration& out, std::string& error, std::uint64_t seed,
                                   double standardSeconds) {
    std::vector<int> excited;
    for (int z : MeasuredElements()) {
        EmissionLine line = CElementLines::AnalysisLine(z);
        // At least a count per second of the line in the pure element.
        if (synthesizer.LineRate(z, line.line, beam.kV) * beam.uA / 10.0 >= 1.0)
            excited.push_back(z);
    }
    out.SetElements(excited);
    std::mt19937_64 rng(seed);
    BeamSettings standard = beam;
    standard.liveTimeSeconds = standardSeconds;
    for (int z : excited) {
        SimulatedSpectrum s = synthesizer.Measure(ReferenceSampleSet::PureElement(z), standard, rng);
        if (!out.AddPureElementSpectrum(z, ToCalc(s))) {
            error = "no spectrum of " + CElementLines::Symbol(z);
            return false;
        }
    }
    return out.Finish(error);
}

const CSensitivityCalibration* CalibrationCache::For(const BeamSettings& beam) {
    std::lock_guard lock(lock_);
    const auto key = std::make_tuple(beam.kV, beam.uA, beam.filter.z, beam.filter.thicknessUm);
    if (auto it = calibrations_.find(key); it != calibrations_.end()) return it->second.get();
    auto calibration = std::make_unique<CSensitivityCalibration>(synthesizer_.Detector().fwhmAtMnKaKeV);
    std::string error;
    if (!PureElementCalibration::Build(synthesizer_, beam, *calibration, error)) return nullptr;
    return calibrations_.emplace(key, std::move(calibration)).first->second.get();
}

}  // namespace sim
