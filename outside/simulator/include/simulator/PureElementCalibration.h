// The calculation library's sensitivity calibration made from the simulated instrument's
// spectra of pure elements, as a real instrument is calibrated on pure-element standards.
#pragma once
#include "calc/CalcSpectrum.h"
#include "calc/SensitivityCalibration.h"
#include "simulator/SpectrumSynthesizer.h"
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

namespace sim {

class PureElementCalibration {
public:
    // The elements the instrument measures (Na upwards, without those whose lines the detector
    // cannot tell from a neighbour's).
    static const std::vector<int>& MeasuredElements();
    // Calibrates for one beam: pure-element spectra of `standardSeconds` each at the beam's
    // voltage and current. Elements the beam does not excite are left out.
    static bool Build(const SpectrumSynthesizer& synthesizer, const BeamSettings& beam, CSensitivityCalibration& out,
                      std::string& error, std::uint64_t seed = 7, double standardSeconds = 200.0);
    // The same over given regions (a method's region table) instead of the measured elements'
    // own: the regions of the elements the beam excites, in their order.
    static bool Build(const SpectrumSynthesizer& synthesizer, const BeamSettings& beam,
                      const std::vector<AnalysisRegion>& regions, CSensitivityCalibration& out, std::string& error,
                      std::uint64_t seed = 7, double standardSeconds = 200.0);
    // The regions Build measures for a beam: the measured elements it excites, each with the
    // calibration's window about its line (a table of them measures as Build does).
    static std::vector<AnalysisRegion> ShippedRegions(const SpectrumSynthesizer& synthesizer, const BeamSettings& beam);
    // The same with elements beyond the measured ones (a mode's own), all in atomic-number order.
    static std::vector<AnalysisRegion> ShippedRegions(const SpectrumSynthesizer& synthesizer, const BeamSettings& beam,
                                                      const std::vector<int>& alsoMeasured);
    static CalcSpectrum ToCalc(const SimulatedSpectrum& spectrum);

private:
    // The pure-element spectra of the calibration's regions, one after another from one seed.
    static bool Measure(const SpectrumSynthesizer& synthesizer, const BeamSettings& beam, CSensitivityCalibration& out,
                        std::string& error, std::uint64_t seed, double standardSeconds);
};

// The calibrations of one synthesizer by beam voltage, current, filter and region table, each
// built once; a test and a later re-run of its spectra use the same one.
class CalibrationCache {
public:
    explicit CalibrationCache(SpectrumSynthesizer synthesizer) : synthesizer_(std::move(synthesizer)) {}
    const SpectrumSynthesizer& Synthesizer() const { return synthesizer_; }
    // Null when the beam cannot be calibrated.
    const CSensitivityCalibration* For(const BeamSettings& beam);
    // Over the regions of a method's region table (a calibration per beam and table); null with
    // the reason when the regions cannot be calibrated (kept: the table is not tried again).
    const CSensitivityCalibration* For(const BeamSettings& beam, const std::vector<AnalysisRegion>& regions,
                                       std::string& error);

private:
    struct Built {
        std::unique_ptr<CSensitivityCalibration> calibration;
        std::string error;
    };
    using Key = std::tuple<double, double, int, double, std::vector<std::tuple<int, double, double>>>;
    const Built& Calibrate(const BeamSettings& beam, const std::vector<AnalysisRegion>* regions);

    SpectrumSynthesizer synthesizer_;
    std::mutex lock_;
    std::map<Key, Built> calibrations_;
};

}  // namespace sim
