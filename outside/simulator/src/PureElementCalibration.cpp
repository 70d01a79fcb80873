// Calibration from simulated pure-element spectra.
#include "simulator/PureElementCalibration.h"
#include "calc/ElementLines.h"
#include "simulator/ReferenceSampleSet.h"
#include <algorithm>
#include <random>

namespace sim {

// Builds sensitivity calibrations from simulated spectra of pure elements. A Build keeps the
// elements or regions whose analysis line the beam excites, sets them on the calibration and hands
// it to Measure, which simulates a standard for each region and finishes the calibration.
// ShippedRegions stops at laying out the regions and measures nothing. CalibrationCache builds
// once per beam and region table under its lock and keeps the outcome, failures included.
const std::vector<int>& PureElementCalibration::MeasuredElements() {
    // Left out: As (Ka on Pb La), Ba (La on Ti Ka), W (Lb on Au La), Sb (La on Sn Lb and Ca Ka);
    // W and Pd are measured only where a mode's own elements name them, so that the other
    // methods' calibrations stay as they were.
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

namespace {

// At least a count per second of the element's line in the pure element.
bool Excites(const SpectrumSynthesizer& synthesizer, const BeamSettings& beam, int z) {
    // LineRate answers for 10 µA, so the rate is scaled to the beam's current first: 0.6 per
    // second becomes 1.2 at 20 µA and passes.
    const EmissionLine line = CElementLines::AnalysisLine(z);
    return synthesizer.LineRate(z, line.line, beam.kV) * beam.uA / 10.0 >= 1.0;
}

}  // namespace

bool PureElementCalibration::Build(const SpectrumSynthesizer& synthesizer, const BeamSettings& beam,
                                   CSensitivityCalibration& out, std::string& error, std::uint64_t seed,
                                   double standardSeconds) {
    std::vector<int> excited;
    for (int z : MeasuredElements())
        if (Excites(synthesizer, beam, z)) excited.push_back(z);
    // The regions must be set before Measure runs, because it takes its standards from
    // out.Regions().
    out.SetElements(excited);
    return Measure(synthesizer, beam, out, error, seed, standardSeconds);
}

bool PureElementCalibration::Build(const SpectrumSynthesizer& synthesizer, const BeamSettings& beam,
                                   const std::vector<AnalysisRegion>& regions, CSensitivityCalibration& out,
                                   std::string& error, std::uint64_t seed, double standardSeconds) {
    std::vector<AnalysisRegion> excited;
    // The range test comes first so that no line is looked up for a number outside 1 to 103; a
    // region failing either test is dropped without an error.
    for (const AnalysisRegion& region : regions)
        if (region.z >= 1 && region.z <= 103 && Excites(synthesizer, beam, region.z)) excited.push_back(region);
    out.SetRegions(excited);
    return Measure(synthesizer, beam, out, error, seed, standardSeconds);
}

bool PureElementCalibration::Measure(const SpectrumSynthesizer& synthesizer, const BeamSettings& beam,
                                     CSensitivityCalibration& out, std::string& error, std::uint64_t seed,
                                     double standardSeconds) {
    // One generator runs through the standards in region order. The same seed and regions repeat
    // the same counts, while adding or dropping a region changes the noise of those after it.
    std::mt19937_64 rng(seed);
    BeamSettings standard = beam;
    standard.liveTimeSeconds = standardSeconds;
    for (const AnalysisRegion& region : out.Regions()) {
        SimulatedSpectrum s = synthesizer.Measure(ReferenceSampleSet::PureElement(region.z), standard, rng);
        // A refused spectrum ends the build and leaves out partly filled.
        if (!out.AddPureElementSpectrum(region.z, ToCalc(s))) {
            error = "no spectrum of " + CElementLines::Symbol(region.z);
            return false;
        }
    }
    return out.Finish(error);
}

std::vector<AnalysisRegion> PureElementCalibration::ShippedRegions(const SpectrumSynthesizer& synthesizer,
                                                                   const BeamSettings& beam) {
    return ShippedRegions(synthesizer, beam, {});
}

std::vector<AnalysisRegion> PureElementCalibration::ShippedRegions(const SpectrumSynthesizer& synthesizer,
                                                                   const BeamSettings& beam,
                                                                   const std::vector<int>& alsoMeasured) {
    std::vector<int> elements = MeasuredElements();
    elements.insert(elements.end(), alsoMeasured.begin(), alsoMeasured.end());
    // unique removes neighbours only, so the list is sorted first; an element in both lists, such
    // as 29, is then kept once.
    std::sort(elements.begin(), elements.end());
    elements.erase(std::unique(elements.begin(), elements.end()), elements.end());
    CSensitivityCalibration calibration(synthesizer.Detector().fwhmAtMnKaKeV);
    std::vector<int> excited;
    for (int z : elements)
        if (z >= 1 && z <= 103 && Excites(synthesizer, beam, z)) excited.push_back(z);
    calibration.SetElements(excited);
    return calibration.Regions();
}

// The pointer stays owned by the cache and is null when the build failed.
const CSensitivityCalibration* CalibrationCache::For(const BeamSettings& beam) {
    return Calibrate(beam, nullptr).calibration.get();
}

const CSensitivityCalibration* CalibrationCache::For(const BeamSettings& beam, const std::vector<AnalysisRegion>& regions,
                                                     std::string& error) {
    const Built& built = Calibrate(beam, &regions);
    error = built.error;
    return built.calibration.get();
}

// The returned reference is read after the lock is released, so a stored entry must not be erased
// or changed later. The lock is held while building, so a second caller for the same beam waits
// instead of building again.
const CalibrationCache::Built& CalibrationCache::Calibrate(const BeamSettings& beam,
                                                           const std::vector<AnalysisRegion>* regions) {
    std::lock_guard lock(lock_);
    std::vector<std::tuple<int, double, double>> windows;
    if (regions)
        for (const AnalysisRegion& r : *regions) windows.emplace_back(r.z, r.lowKeV, r.highKeV);
    // A table's calibration is told from the measured elements' own even when it names no region.
    if (regions) windows.emplace_back(0, 0.0, 0.0);
    // The current is in the key because it decides which elements count as excited; the live time
    // is not, since Measure replaces it with standardSeconds. Regions enter in their given order,
    // so a reordered table is built anew.
    Key key{beam.kV, beam.uA, beam.filter.z, beam.filter.thicknessUm, std::move(windows)};
    if (auto it = calibrations_.find(key); it != calibrations_.end()) return it->second;
    Built built{std::make_unique<CSensitivityCalibration>(synthesizer_.Detector().fwhmAtMnKaKeV), {}};
    const bool ok = regions ? PureElementCalibration::Build(synthesizer_, beam, *regions, *built.calibration, built.error)
                            : PureElementCalibration::Build(synthesizer_, beam, *built.calibration, built.error);
    // The entry is kept without a calibration but with its error, so later calls get the same
    // failure without another build.
    if (!ok) built.calibration.reset();
    return calibrations_.emplace(std::move(key), std::move(built)).first->second;
}

}  // namespace sim
