// The run control of the simulated instrument.
#include "MeasurementEngine.h"
#include "ShippedRegions.h"
#include "TestCommandObject.h"
#include "calc/FingerprintMatch.h"
#include "AnalysisResultObject.h"
#include "CameraService.h"
#include "CalCheckResultObject.h"
#include "CalculationJournal.h"
#include "EngineService.h"
#include "GoldPlating.h"
#include "GradeLibraryManager.h"
#include "SpectrumObject.h"
#include "SystemStatusEvent.h"
#include "InstrumentService.h"
#include "ResultOptions.h"
#include "SystemService.h"
#include "SystemControlService.h"
#include "ResultGroupStore.h"
#include "ShermanTubeFile.h"
#include "calc/ElementBeamChoice.h"
#include "calc/ElementLines.h"
#include "calc/SpectrumFitting.h"
#include "calc/MeasuredRows.h"
#include "calc/MethodCorrections.h"
#include "interfaces/QelEngine.h"
#include "interfaces/QelErrorReporter.h"
#include "interfaces/QelEventHub.h"
#include "interfaces/QelMessages.h"
#include "interfaces/QelModeManager.h"
#include "interfaces/QelSystem.h"
#include "interfaces/QelTestInfoList.h"
#include "platform/Text.h"
#include "platform/Time.h"
#include "simulator/PureElementCalibration.h"
#include "simulator/ReferenceSampleSet.h"
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace {

// After a stored test every auto-increment field of the mode counts on by its step (a step of 0
// counts by 1, as the setup page shows it); a value that is no whole number stays.
void AdvanceAutoIncrementFields(QelMode* mode) {
    QelTestInfoList* raw = nullptr;
    if (!mode || plat::Failed(mode->GetTestInfoList(&raw)) || !raw) return;
    auto list = QelPtr<QelTestInfoList>::Adopt(raw);
    bool advanced = false;
    for (int i = 0; i < kTestInfoFieldCount; ++i) {
        plat::Variant item;
        if (plat::Failed(list->GetItem(i, &item)) || item.vt != plat::VT_UNKNOWN) break;
        auto* field = dynamic_cast<QelTestInfoItem*>(item.punkVal);
        if (!field || !field->IsUsed() || field->GetType() != kTestInfoAutoIncrement) continue;
        long long value = 0;
        if (!plat::ParseInt(plat::Trim(field->GetValue()), value)) continue;
        const int step = mode->GetAutoIncrementStep(i);
        value += step == 0 ? 1 : step;
        mode->SetSectionValue(u"res_test_info", plat::Format(u"Data%d", i + 1).c_str(),
                              plat::Variant::FromString(plat::FromUtf8(std::to_string(value))));
        advanced = true;
    }
    // Stored at once: a number a stored test used is never handed out again after a restart.
    if (advanced) mode->Save();
}

// Whether a repeat series goes on: the stand-in's system control asks the main window.
bool AskToContinue(QelSystemControl* control) {
    auto* own = dynamic_cast<SystemControlService*>(control);
    return !own || own->AskToContinueRepeats();
}

// The check standard and tube of the calibration check (about 36000 cps on the simulated SDD);
// its time and pass limits are instrument parameters 8 (ms), 3 (target count rate) and 2
// (resolution, eV).
constexpr const char* kCalCheckSample = "SS 316";
// The system value of the grade-match limit, and the limit while none is set.
constexpr int kSystemGradeMatchLimit = 16;
constexpr double kDefaultGradeMatchLimit = 3.0;
constexpr double kCalCheckKv = 40.0;
constexpr double kCalCheckUa = 2.0;

// The detector the DPP's settings give: series noise falls as 1/sqrt(peaking time) (DPP parameter
// 0, us; 150 eV at Mn Ka with 4 us, the Fano part staying), the dead time grows with the peaking
// time, and the gain (parameter 2) divides the keV per channel.
sim::DetectorSettings DetectorFor(double peakingUs, double gain) {
    sim::DetectorSettings detector;
    if (!(peakingUs > 0.0) || peakingUs > 100.0) peakingUs = 4.0;
    if (!(gain >= 0.25 && gain <= 4.0)) gain = 1.0;
    const double fanoAtMn = 2.3548 * 2.3548 * 0.115 * 0.00365 * 5.895;
    const double noiseAt4 = detector.fwhmAtMnKaKeV * detector.fwhmAtMnKaKeV - fanoAtMn;
    detector.fwhmAtMnKaKeV = std::sqrt(fanoAtMn + noiseAt4 * 4.0 / peakingUs);
    detector.deadTimeUs *= peakingUs / 4.0;
    detector.gainKeV /= gain;
    return detector;
}

// The spectrum object of one acquired beam, named for its run (one reference for the caller).
SpectrumObject* MakeSpectrum(const sim::SimulatedSpectrum& s, int beamIndex, int lastBeam, const std::u16string& name) {
    auto* spectrum = new SpectrumObject();
    spectrum->SetCounts(s.counts.data(), static_cast<int>(s.counts.size()), s.offsetKeV, s.gainKeV);
    plat::SYSTEMTIME now{};
    plat::GetLocalTime(&now);
    spectrum->SetTimes(s.liveTimeSeconds, s.realTimeSeconds, now);
    spectrum->SetNames(name.c_str(), name.c_str());
    spectrum->SetBeam(beamIndex, lastBeam);
    return spectrum;
}

// The method's pure rate factors of a beam as the scales of the calibration's regions (the
// calibration's pure rate over the method's): a base's own table over the base-less one, the
// dilution ("Разбавление": the factor holds for the pure element and grows by dilution x
// (1 - fraction) as the element is diluted), the relative offset (a region's rate read higher by
// that part) and the Sherman cut-offs.
class MethodRates {
public:
    MethodRates(const CCalculationModule& method, int beam, const CSensitivityCalibration& calibration,
                const std::string& base)
        : calibration_(calibration), rows_(calibration.Regions().size()) {
        CalcFactorTable pure = method.GetPureRateFactors(beam);
        CalcFactorTable offsets = method.GetRelativeRateOffsets(beam);
        CalcFactorTable cutoffs = method.GetShermanCutoffs(beam);
        if (!base.empty()) {
            const CalcFactorTable own = method.GetPureRateFactors(beam, base);
            perBase_ = !own.empty();
            for (const auto& [id, factor] : own)
                if (factor.first > 0.0) pure[id] = factor;
            for (const auto& [id, offset] : method.GetRelativeRateOffsets(beam, base)) offsets[id] = offset;
            for (const auto& [id, cutoff] : method.GetShermanCutoffs(beam, base)) cutoffs[id] = cutoff;
        }
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            Row& row = rows_[i];
            std::string id;
            if (!method.GetRegionID(beam, calibration.Regions()[i].z, id)) continue;
            row.sensitivity = calibration.Sensitivity(calibration.Regions()[i].z);
            if (const auto factor = pure.find(id); factor != pure.end() && factor->second.first > 0.0) {
                row.factor = factor->second.first;
                if (std::isfinite(factor->second.second)) row.dilution = factor->second.second;
            }
            if (const auto offset = offsets.find(id); offset != offsets.end() && std::isfinite(offset->second.first))
                row.offset = offset->second.first;
            if (const auto cutoff = cutoffs.find(id); cutoff != cutoffs.end()) row.cutoff = cutoff->second;
            diluted_ = diluted_ || (row.factor > 0.0 && row.dilution != 0.0);
        }
    }
    bool PerBase() const { return perBase_; }
    bool Diluted() const { return diluted_; }
    // At the fractions read (none: the pure element's factors).
    std::vector<double> Scales(const std::vector<ElementConcentration>* read) const {
        std::vector<double> scales(rows_.size(), 1.0);
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            const Row& row = rows_[i];
            if (!(row.factor > 0.0) || !(row.sensitivity > 0.0)) continue;
            double fraction = 1.0;
            if (read)
                for (const ElementConcentration& e : *read)
                    if (e.z == calibration_.Regions()[i].z) fraction = std::clamp(e.fraction, 0.0, 1.0);
            const double effective = row.factor * (1.0 + row.dilution * (1.0 - fraction));
            if (effective > 0.0) scales[i] = row.sensitivity / effective * (1.0 + row.offset);
        }
        return scales;
    }

    // The cut-offs on the fractions read of the rows of this beam (`beamOf` by row, as the test's
    // calculation gives it): below "NS Cut" times its standard deviation an element counts as
    // not detected; "%Огранич." caps what is reported of it (percent; 0 for none).
    void ApplyCutoffs(std::vector<ElementConcentration>& read, const std::vector<std::size_t>& beamOf,
                      std::size_t beam) const {
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            const auto [sigmas, limitPercent] = rows_[i].cutoff;
            for (std::size_t r = 0; r < read.size(); ++r) {
                ElementConcentration& e = read[r];
                if (e.z != calibration_.Regions()[i].z || r >= beamOf.size() || beamOf[r] != beam) continue;
                if (sigmas > 0.0 && std::isfinite(sigmas) && e.fraction < sigmas * e.error2s / 2.0) e.belowLod = true;
                if (limitPercent > 0.0 && std::isfinite(limitPercent)) e.fraction = std::min(e.fraction, limitPercent / 100.0);
            }
        }
    }

private:
    struct Row {
        double sensitivity = 0.0, factor = 0.0, dilution = 0.0, offset = 0.0;
        std::pair<double, double> cutoff{0.0, 0.0};
    };
    const CSensitivityCalibration& calibration_;
    std::vector<Row> rows_;
    bool perBase_ = false, diluted_ = false;
};

// The overlap corrections of each beam ("26Ka28Ka": the first region's element overlapped by
// the second's; `tables` by the test's beam, `beamOf` by row): an element's fraction less the
// factor times the overlapping one's, by the table of the beam it comes from, the amount taken
// off at most "Огранич." percent when that is set. All are taken from the fractions as read.
void ApplyOverlapCorrections(const std::vector<CalcFactorTable>& tables, const std::vector<std::size_t>& beamOf,
                             std::vector<ElementConcentration>& read) {
    const std::vector<ElementConcentration> before = read;
    auto fractionOf = [&before](int z) {
        for (const ElementConcentration& e : before)
            if (e.z == z) return std::max(e.fraction, 0.0);
        return 0.0;
    };
    for (std::size_t r = 0; r < read.size() && r < beamOf.size(); ++r) {
        if (beamOf[r] >= tables.size()) continue;
        for (const auto& [id, correction] : tables[beamOf[r]]) {
            if (id.size() < 8 || !std::isfinite(correction.first) || !std::isfinite(correction.second)) continue;
            const int overlapped = std::atoi(id.substr(0, 2).c_str()), overlapping = std::atoi(id.substr(4, 2).c_str());
            if (read[r].z != overlapped || overlapped == overlapping) continue;
            double amount = correction.first * fractionOf(overlapping);
            if (correction.second > 0.0) amount = std::min(amount, correction.second / 100.0);
            read[r].fraction -= amount;
        }
    }
}

// A beam's pure-element calibration: over the regions of the beam's region table (each its
// element and window; the light elements too, which the Al mode only leaves unreported) when the
// method has one, else over those its shipped table would hold: the measured elements' own and,
// where the beam's derived regions are the precious-metal method's, the precious metals'.
const CSensitivityCalibration* CalibrationOf(sim::CalibrationCache& calibrations, const sim::BeamSettings& settings,
                                             const CalcBeamSetup& setup, const CRegionTable& derived, std::string& error) {
    error.clear();
    if (!setup.regions && !HoldsPreciousMetalLines(derived)) return calibrations.For(settings);
    const std::vector<CalcRegion> table =
        setup.regions ? setup.regions->Regions() : ShippedMethodRegions(calibrations.Synthesizer(), settings, setup.filter, true);
    std::vector<AnalysisRegion> regions;
    for (const CalcRegion& region : table)
        regions.push_back({CElementLines::AtomicNumber(region.element), region.energyKeV, region.lowKeV, region.highKeV});
    return calibrations.For(settings, regions, error);
}

// A test's measured beams by the method: each by its pure-element calibration and FP model (the
// instrument's tube, with the beam routine's anode and the tube-condition file it names), the
// method's pure rate factors standing for the calibrations' pure rates, all beams in one matrix
// with each element from the beam the method's element configuration gives it (the mode's
// rational function in place of the FP iteration where it says so, and its FP deconvolution
// switch); then the method's cut-offs, overlap (the mode's Si-W and S-Mo factors among them)
// and other corrections of the beam each element comes from.
bool QuantifyByMethod(sim::CalibrationCache* calibrations, const XrfTube& instrumentTube,
                      const std::filesystem::path& settingsFolder, const CCalculationModule& method,
                      const std::vector<CCalculationModule::MeasuredBeam>& beams, std::vector<ElementConcentration>& out,
                      std::vector<std::size_t>& beamOf, std::string& error) {
    std::vector<int> calcBeams;
    std::vector<std::shared_ptr<const CXrfModel>> models;
    std::vector<CSensitivityCalibration::FpMeasurement> measured;
    XrfFpSettings fp = XrfFpSettings::FromSherman(CCalcRCSherman());
    const auto& config = method.GetBeamConfig();
    std::vector<sim::BeamSettings> beamSettings;
    const CalcModeCorrections corrections = method.GetModeCorrections();
    for (const CCalculationModule::MeasuredBeam& beam : beams) {
        CalcBeamSetup setup;
        const std::optional<XrfFilter> filter =
            method.GetBeamSetup(beam.beam, setup) ? sim::FilterNamed(setup.filter) : std::nullopt;
        const sim::BeamSettings settings{setup.kV, setup.uA, 0.0, filter.value_or(XrfFilter{})};
        beamSettings.push_back(settings);
        std::string why;
        const CSensitivityCalibration* calibration =
            calibrations && filter && beam.beam >= 0 && beam.beam < static_cast<int>(config.size())
                ? CalibrationOf(*calibrations, settings, setup, config[static_cast<std::size_t>(beam.beam)].GetRegionTable(), why)
                : nullptr;
        if (!calibration) {
            error = "no pure-element calibration of beam " + std::to_string(beam.beam + 1) + (why.empty() ? "" : ": " + why);
            return false;
        }
        XrfTube tube = instrumentTube;
        XrfBeam modelBeam{setup.kV, settings.filter};
        if (beam.beam < static_cast<int>(config.size()))
            if (const CCalcRCSherman* routine = config[static_cast<std::size_t>(beam.beam)].GetShermanRoutine()) {
                // The balance rule and iteration limit are those of the first measured beam's routine.
                if (measured.empty()) fp = XrfFpSettings::FromSherman(*routine);
                if (routine->GetCoherentZ() > 0) tube.anodeZ = routine->GetCoherentZ();
                modelBeam.gridStepKeV = routine->GetIntegrationStepKeV();
                const std::string file = routine->GetGenericTubeConditionFileName();
                if (!file.empty() && !ShermanTubeFile::Read(ShermanTubeFile::FileOf(settingsFolder, file), tube)) {
                    error = "the tube-condition file " + file + " cannot be read";
                    return false;
                }
            }
        models.push_back(CXrfModel::For(modelBeam, tube));
        measured.push_back({calibration, beam.spectrum, models.back().get(), {}, {}, corrections.fpDeconvolution, {}});
        calcBeams.push_back(beam.beam);
    }
    const std::vector<CElementBeamChoice::Configuration> configuration = CElementBeamChoice::Configured(method, calcBeams);
    for (std::size_t b = 0; b < measured.size() && b < configuration.size(); ++b) measured[b].config = configuration[b];
    auto ratesOf = [&](const std::string& base) {
        std::vector<MethodRates> rates;
        for (std::size_t b = 0; b < measured.size(); ++b) rates.emplace_back(method, calcBeams[b], *measured[b].calibration, base);
        return rates;
    };
    auto quantify = [&](const std::vector<MethodRates>& rates, const std::vector<ElementConcentration>* read) {
        for (std::size_t b = 0; b < measured.size(); ++b) measured[b].rateScale = rates[b].Scales(read);
        return CSensitivityCalibration::QuantifyBeams(measured, fp, out, error, &beamOf);
    };
    // The rational function in place of the FP iteration: on the regions' intensities relative
    // to the pure elements, each from the beam the FP calculation read it from.
    auto rational = [&](const std::vector<MethodRates>& rates) {
        std::vector<CalcRationalBeam> rationalBeams;
        for (std::size_t b = 0; b < measured.size(); ++b) {
            CalcRationalBeam beam{measured[b].model, {}, {}};
            const std::vector<double> scales = rates[b].Scales(nullptr);
            const std::vector<ElementConcentration> relative = measured[b].calibration->Quantify(measured[b].spectrum);
            for (std::size_t i = 0; i < relative.size(); ++i) {
                beam.regions.push_back(relative[i].z);
                beam.relative.push_back(relative[i].fraction * (i < scales.size() ? scales[i] : 1.0));
            }
            rationalBeams.push_back(std::move(beam));
        }
        if (!ApplyRationalFunction(rationalBeams, beamOf, out)) {
            error = "the rational function cannot be solved";
            return false;
        }
        return true;
    };
    const bool rationalFirst = corrections.rational != CalcModeCorrections::kNever;
    auto calculate = [&] {
        if (!quantify(ratesOf({}), nullptr) || (rationalFirst && !rational(ratesOf({})))) return false;
        // A base with a pure table of its own (the sample's main element) calculates with it.
        const auto main = std::max_element(out.begin(), out.end(), [](const ElementConcentration& a,
                                                                       const ElementConcentration& b) {
            return a.fraction < b.fraction;
        });
        const std::vector<MethodRates> based = ratesOf(main == out.end() ? std::string() : main->symbol);
        const bool perBase = std::any_of(based.begin(), based.end(), [](const MethodRates& r) { return r.PerBase(); });
        const bool diluted = std::any_of(based.begin(), based.end(), [](const MethodRates& r) { return r.Diluted(); });
        // With the rational function for the first estimate only, the FP calculation follows it.
        if ((perBase || (rationalFirst && corrections.rational != CalcModeCorrections::kAlways)) && !quantify(based, nullptr))
            return false;
        // With dilutions the factors follow the fractions read: a few passes settle them.
        for (int pass = 0; diluted && pass < 3; ++pass) {
            const std::vector<ElementConcentration> read = out;
            if (!quantify(based, &read)) return false;
        }
        if (corrections.rational == CalcModeCorrections::kAlways && (perBase || diluted) && !rational(based)) return false;
        std::vector<CalcFactorTable> overlaps;
        for (std::size_t b = 0; b < based.size(); ++b) {
            based[b].ApplyCutoffs(out, beamOf, b);
            overlaps.push_back(method.GetOverlapCorrectionFactors(calcBeams[b]));
            corrections.AddOverlaps(calcBeams[b], overlaps.back());
        }
        ApplyOverlapCorrections(overlaps, beamOf, out);
        std::vector<CalcCorrectedBeam> corrected;
        for (std::size_t b = 0; b < measured.size(); ++b)
            corrected.push_back({calcBeams[b], measured[b].calibration, &measured[b].spectrum, measured[b].model});
        ApplyMethodCorrections(method, corrected, beamOf, out);
        return true;
    };
    if (!calculate()) return false;
    // The calculation takes the sample as uniform: what a gold layer's L lines misfit of that
    // can explain of their neighbours' lines is no reading.
    if (calibrations && !measured.empty()) {
        const sim::BeamSettings& firstBeam = beamSettings.front();
        const std::vector<AnalysisRegion>& regions = measured.front().calibration->Regions();
        const bool goldByLBeta = std::any_of(regions.begin(), regions.end(), [](const AnalysisRegion& r) {
            return r.z == goldplating::kGold && r.energyKeV > 11.0;
        });
        // With Au read by its L-beta1 (an L2 line), a layer's L3 lines exceed what the Au read
        // gives them, and the fit reads their excess as what they overlap: L-alpha as W L-beta1
        // (and through W's lines less Zn, more Ni), L-beta5 as Br K-alpha. The two cannot be told
        // apart by these regions; where the layer shows (its misfit beyond noise with W left
        // out), the excess is the layer's: calculated again with the Au L3 lines at the excess
        // at which W L-beta1 reads none (from the misfit's on, each step where W's last two
        // readings put it), their counting noise falling on each row in proportion to how far
        // they overlap it.
        const goldplating::Misfit layer =
            goldplating::LayerMisfit(out, measured.front().spectrum, firstBeam, calibrations->Synthesizer());
        if (goldByLBeta && layer.valid) {
            auto tungsten = [&] {
                for (const ElementConcentration& e : out)
                    if (e.z == goldplating::kTungsten) return e.fraction;
                return 0.0;
            };
            CSensitivityCalibration::FpMeasurement::LineGroup& group = measured.front().lineGroup;
            double lastExcess = 0.0, lastTungsten = tungsten();
            group = {goldplating::kGold, layer.excess, layer.sigma};
            for (int step = 0; step < 3; ++step) {
                if (!calculate()) return false;
                const double now = tungsten();
                if (now == lastTungsten) break;
                const double next = std::clamp(group.excess - now * (group.excess - lastExcess) / (now - lastTungsten),
                                               0.0, 2.0 * layer.excess);
                lastExcess = group.excess;
                lastTungsten = now;
                group.excess = next;
            }
            if (!calculate()) return false;
        }
        const goldplating::Misfit misfit =
            goldplating::Measure(out, measured.front().spectrum, firstBeam, calibrations->Synthesizer());
        goldplating::AddToNeighbourErrors(misfit, out, goldByLBeta ? layer : goldplating::Misfit{});
        // What the calculation reads of an ideal layered item and of the even make-up, each from
        // its expected spectra in every beam.
        if (const auto item = goldplating::LayeredItemOf(misfit, out, measured.front().spectrum, firstBeam,
                                                         calibrations->Synthesizer())) {
            auto readingsOf = [&](const sim::ReferenceSample& sample, std::vector<ElementConcentration>& rows) {
                std::vector<CSensitivityCalibration::FpMeasurement> expected = measured;
                for (std::size_t b = 0; b < expected.size() && b < beamSettings.size(); ++b) {
                    sim::BeamSettings settings = beamSettings[b];
                    settings.liveTimeSeconds = expected[b].spectrum.liveTimeSeconds;
                    expected[b].spectrum.counts = calibrations->Synthesizer().Expected(sample, settings);
                }
                std::vector<std::size_t> of;
                std::string why;
                return CSensitivityCalibration::QuantifyBeams(expected, fp, rows, why, &of);
            };
            std::vector<ElementConcentration> plated, even;
            if (readingsOf(item->layered, plated) && readingsOf(item->even, even))
                goldplating::CorrectUnderKBeta(*item, plated, even, out);
        }
    }
    return true;
}

// A spectrum's fingerprint over the regions of the current method's first beam, as the
// fingerprint pages make them; false without a method.
bool MakeFingerprint(ServiceContextPtr& context, const sim::SimulatedSpectrum& spectrum, CFingerprint& record) {
    const auto engine = context->Get<QelEngine>(kQelEngineId);
    const auto* calc = engine ? static_cast<const CCalculationModule*>(engine->GetCalculationModule()) : nullptr;
    if (!calc) return false;
    record = CFingerprint(calc->GetFingerprintRegionCount());
    return calc->CreateFingerprints(
        CalcSpectrum{std::vector<double>(spectrum.counts.begin(), spectrum.counts.end()), spectrum.offsetKeV,
                     spectrum.gainKeV, spectrum.liveTimeSeconds},
        record);
}

}  // namespace

MeasurementEngine::MeasurementEngine(ServiceContextPtr context)
    : ServiceObject(kQelMeasurementEngineId), context_(std::move(context)),
      instrument_({}, static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count())),
      calibrations_(std::make_shared<sim::CalibrationCache>(instrument_.Synthesizer())) {
    // A newly loaded method's pure rate factors are the pure-element calibration's sensitivities
    // (counts per second per unit mass fraction), so results stay as they were until one is edited.
    std::weak_ptr<sim::CalibrationCache> cache = calibrations_;
    CCalculationModule::SetShippedPureRateFactorSource([cache](const CalcBeamSetup& setup, const CRegionTable& table) {
        CalcFactorTable factors;
        const auto calibrations = cache.lock();
        const std::optional<XrfFilter> filter = sim::FilterNamed(setup.filter);
        // A table that cannot be calibrated gets no factors; the test says why.
        std::string error;
        const CSensitivityCalibration* calibration =
            calibrations && filter ? CalibrationOf(*calibrations, {setup.kV, setup.uA, 0.0, *filter}, setup, table, error) : nullptr;
        if (!calibration) return factors;
        for (const AnalysisRegion& region : calibration->Regions()) {
            std::string id;
            if (table.GetRegionID(region.z, id)) factors[id] = {calibration->Sensitivity(region.z), 0.0};
        }
        return factors;
    });
    // The shipped Sherman routines name the simulated tube's anode.
    CCalculationModule::SetShippedTubeAnode(instrument_.Synthesizer().TubeAnode());
    // A beam is calculated by its pure-element calibration and FP model, the method's pure rate
    // factors standing for the calibration's pure rates; the tube the model takes is the
    // instrument's, with the routine's anode and the tube-condition file it names.
    XrfTube instrumentTube;
    instrumentTube.anodeZ = instrument_.Synthesizer().TubeAnode();
    const std::filesystem::path settingsFolder = context_->SettingsFolder();
    CCalculationModule::SetTestQuantifier([cache, instrumentTube, settingsFolder](
                                              const CCalculationModule& method,
                                              const std::vector<CCalculationModule::MeasuredBeam>& beams,
                                              std::vector<ElementConcentration>& out, std::vector<std::size_t>& beamOf,
                                              std::string& error) {
        return QuantifyByMethod(cache.lock().get(), instrumentTube, settingsFolder, method, beams, out, beamOf, error);
    });
}

MeasurementEngine::~MeasurementEngine() {
    // The run joined first: its calculation goes through the hooks below.
    Stop();
    CCalculationModule::SetShippedPureRateFactorSource(nullptr);
    CCalculationModule::SetShippedTubeAnode(0);
    CCalculationModule::SetTestQuantifier(nullptr);
}

bool MeasurementEngine::Calculate(QelMode* mode, const std::vector<sim::BeamSettings>& beams,
                                  const std::vector<sim::SimulatedSpectrum>& spectra,
                                  std::vector<ElementConcentration>& concentrations, std::string& error,
                                  std::vector<int>* modeBeamOf, std::vector<BeamPeakCorrection>* peaks) {
    concentrations.clear();
    if (modeBeamOf) modeBeamOf->clear();
    if (peaks) peaks->clear();
    CorrectedBeams corrected;
    if (!Correct(mode, beams, spectra, corrected, error)) return false;
    if (peaks) *peaks = corrected.peaks;
    return Quantify(corrected, concentrations, error, modeBeamOf);
}

CCalculationModule* MeasurementEngine::LiveCalculation() {
    const auto engine = context_->Get<QelEngine>(kQelEngineId);
    return engine ? static_cast<CCalculationModule*>(engine->GetCalculationModule()) : nullptr;
}

bool MeasurementEngine::Correct(QelMode* mode, const std::vector<sim::BeamSettings>& beams,
                                const std::vector<sim::SimulatedSpectrum>& spectra, CorrectedBeams& out,
                                std::string& error) {
    out = {};
    CCalculationModule* calc = LiveCalculation();
    if (!calc || !mode) {
        error = "no method is loaded";
        return false;
    }
    std::vector<CEnergyScaleCorrection::TestBeam> toCorrect;
    for (std::size_t b = 0; b < beams.size() && out.measured.size() < spectra.size(); ++b) {
        if (!(beams[b].liveTimeSeconds > 0.0)) continue;
        const int modeBeam = static_cast<int>(b) + 1;
        const sim::SimulatedSpectrum& spectrum = spectra[out.measured.size()];
        toCorrect.push_back({nullptr, spectrum.realTimeSeconds, beams[b].kV});
        out.modeBeams.push_back(modeBeam);
        out.measured.push_back({CCalculationModule::BeamIndexOf(mode, modeBeam), sim::PureElementCalibration::ToCalc(spectrum)});
    }
    for (std::size_t i = 0; i < out.measured.size(); ++i) toCorrect[i].spectrum = &out.measured[i].spectrum;
    const std::vector<PeakCorrectionOutcome> outcomes = CEnergyScaleCorrection::CorrectTest(*calc, mode, toCorrect);
    for (std::size_t i = 0; i < outcomes.size(); ++i) out.peaks.push_back({out.modeBeams[i], outcomes[i]});
    return true;
}

bool MeasurementEngine::Quantify(const CorrectedBeams& corrected, std::vector<ElementConcentration>& concentrations,
                                 std::string& error, std::vector<int>* modeBeamOf) {
    concentrations.clear();
    if (modeBeamOf) modeBeamOf->clear();
    CCalculationModule* calc = LiveCalculation();
    if (!calc) {
        error = "no method is loaded";
        return false;
    }
    std::vector<std::size_t> beamOf;
    if (!calc->QuantifyTest(corrected.measured, concentrations, &beamOf, error)) return false;
    if (modeBeamOf)
        for (std::size_t b : beamOf) modeBeamOf->push_back(corrected.modeBeams[b]);
    return true;
}

bool MeasurementEngine::BeamsOf(QelMode& mode, double commandSeconds, std::vector<sim::BeamSettings>& beams,
                                std::u16string& error) {
    beams.clear();
    // A mode with a beam selection ("Leap") measures only the beams it names.
    int leap = -1;
    {
        plat::Variant value;
        value.vt = plat::VT_I4;
        if (plat::Succeeded(mode.GetSectionValue(u"Leap", u"setting", &value)) && value.vt == plat::VT_I4)
            leap = value.lVal >= 0 && value.lVal <= 6 ? value.lVal : 0;
    }
    for (int b = 1; b <= mode.GetBeamCount(); ++b) {
        const QelBeamRecord* beam = mode.GetBeam(b);
        const bool selected = leap < 0 || (b <= 3 && ((leap + 1) & (1 << (b - 1))) != 0);
        // A beam measures for its longest test time.
        int minMs = 0, maxMs = 0, timeType = 0;
        const double seconds = plat::Succeeded(mode.GetBeamTimes(b, &minMs, &maxMs, &timeType)) ? maxMs / 1000.0
                                                                                                : beam ? beam->seconds : 0.0;
        if (beam && beam->enabled && selected) {
            const std::optional<XrfFilter> filter = sim::FilterNamed(plat::ToUtf8(beam->filter));
            // A filter the wheel does not hold is no beam to measure with.
            if (!filter) {
                error = u"The beam's filter is unknown: " + beam->filter;
                return false;
            }
            beams.push_back({beam->kV, beam->uA, commandSeconds > 0.0 ? commandSeconds : seconds, *filter});
        } else {
            beams.push_back({0.0, 0.0, 0.0});
        }
    }
    const auto first = std::find_if(beams.begin(), beams.end(), [](const sim::BeamSettings& b) { return b.liveTimeSeconds > 0.0; });
    if (first == beams.end() || (leap < 0 && first != beams.begin())) {
        error = u"The mode has no usable first beam or the sample is unknown";
        return false;
    }
    return true;
}

std::string MeasurementEngine::DefaultSample(int modeId) {
    switch (modeId) {
    case kModeSoil:
    case kModeMining:
        return "Soil SL-1";
    case kModeRohs:
    case kModeRohsPlastic:
    case kModeRohsElectronics:
        return "PE RoHS";
    case kModeLeadPaint:
        return "Paint Pb 1.0 on wood";
    default:
        return "SS 316";
    }
}

plat::HRESULT MeasurementEngine::Start() {
    {
        std::lock_guard lock(mutex_);
        if (subscribed_) return plat::S_FALSE;
    }
    auto hub = context_->Get<QelEventHub>(kQelEventHubId);
    if (!hub) return plat::E_FAIL;
    auto lookup = context_->Get<QelLookupService>(kQelLookupServiceId);
    plat::HRESULT hr = hub->Subscribe(kUserMessageId, this, &MeasurementEngine::OnUserMessage, 1);
    if (plat::Failed(hr)) return hr;
    std::lock_guard lock(mutex_);
    subscribed_ = true;
    hub_ = hub;
    if (!lookup_) lookup_ = lookup;
    return plat::S_OK;
}

plat::HRESULT MeasurementEngine::Stop() {
    QelPtr<QelEventHub> hub;
    {
        std::lock_guard lock(mutex_);
        subscribed_ = false;
        stopRequested_ = true;
        hub = hub_;
        hub_.Reset();
    }
    wake_.notify_all();
    if (hub) hub->UnsubscribeAll(this);
    std::thread worker;
    {
        std::lock_guard lock(mutex_);
        worker.swap(worker_);
    }
    if (worker.joinable()) worker.join();
    return plat::S_OK;
}

bool MeasurementEngine::IsRunning() {
    std::lock_guard lock(mutex_);
    return running_;
}

plat::HRESULT MeasurementEngine::WaitIdle(unsigned timeoutMs) {
    std::unique_lock lock(mutex_);
    return wake_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return !running_; }) ? plat::S_OK
                                                                                                 : plat::E_ABORT;
}

void MeasurementEngine::OnUserMessage(void* owner, QelObject* event) {
    auto* message = static_cast<QelUserMessage*>(event);
    if (!owner || !message) return;
    static_cast<MeasurementEngine*>(owner)->Command(message->GetCode(), message->GetText());
}

void MeasurementEngine::Command(int code, const std::u16string& text) {
    if (code == kTestCommandStop) {
        {
            std::lock_guard lock(mutex_);
            if (!running_) return;
            stopRequested_ = true;
        }
        wake_.notify_all();
        return;
    }
    if (code != kTestCommandStart && code != kTestCommandCalCheck) return;
    // One test at a time: a start while a test runs is not a second test.
    if (!BeginRun()) return;
    std::lock_guard lock(mutex_);
    worker_ = std::thread(&MeasurementEngine::Run, this, code, text);
}

void MeasurementEngine::Run(int kind, std::u16string sampleName) {
    QelPtr<QelTestCommand> command;
    {
        std::lock_guard lock(mutex_);
        command = command_;
    }
    if (kind == kTestCommandCalCheck)
        RunCalCheck();
    else if (command)
        RunTest(sampleName, command.Get());
    else
        RunSeries(sampleName);
    {
        std::lock_guard lock(mutex_);
        running_ = false;
        command_.Reset();
    }
    wake_.notify_all();
}

plat::HRESULT MeasurementEngine::RunCommand(QelTestCommand* command) {
    auto* own = dynamic_cast<TestCommandObject*>(command);
    if (!own) return plat::E_INVALIDARG;
    if (own->IsStopRequested()) return plat::S_FALSE;
    std::thread previous;
    {
        std::lock_guard lock(mutex_);
        if (running_ || !subscribed_) return plat::E_FAIL;
        running_ = true;
        stopRequested_ = false;
        command_ = QelPtr<QelTestCommand>::Share(command);
        previous.swap(worker_);
    }
    if (previous.joinable()) previous.join();
    // A stop of this command ends this test only.
    own->OnStop([this, command] {
        {
            std::lock_guard lock(mutex_);
            if (command_.Get() == command) stopRequested_ = true;
        }
        wake_.notify_all();
    });
    double scale = 1.0;
    if (!plat::ParseDouble(Setting(u"TimeScale"), scale) || scale < 0.0) scale = 1.0;
    SetUpInstrument(instrument_);
    std::lock_guard lock(mutex_);
    timeScale_ = scale;
    worker_ = std::thread(&MeasurementEngine::Run, this, kTestCommandStart, command->GetSampleName());
    return plat::S_OK;
}

bool MeasurementEngine::StoreFingerprint(QelTestCommand& command, const sim::SimulatedSpectrum& spectrum) {
    SystemService* system = System();
    const std::u16string library = command.GetTextValue(kFingerprintLibraryText);
    if (!system || library.empty()) return false;
    CFingerprint record(0);
    if (!MakeFingerprint(context_, spectrum, record)) return false;
    record.SetBeamIndex(0);
    record.SetName(command.GetSampleName());
    return system->AddFingerprint(record, library);
}

void MeasurementEngine::MatchFingerprints(QelMode* mode, const sim::SimulatedSpectrum& spectrum,
                                         AnalysisResultObject& result) {
    SystemService* system = System();
    if (!system) return;
    FingerprintLibraryParams params;
    params.libraryName = mode->GetFingerprintLibraryName();
    system->GetFingerprintLibraryParams(params);
    CFingerprintMatch matcher;
    matcher.SetSource([system] {
        std::vector<std::u16string> names, flags, selected;
        system->GetFingerprintLibraryList(names, flags);
        for (std::size_t i = 0; i < names.size() && i < flags.size(); ++i)
            if (flags[i] == u"1") selected.push_back(names[i]);
        std::vector<CFingerprint> records;
        system->GetFingerprintRecords(selected, records);
        return records;
    });
    matcher.LoadFingerprints();
    matcher.SetFPMatchCutoff(params.matchCutoff);
    matcher.SetFPSigmaCutoff(params.sigmaCutoff);
    CFingerprint measured(0);
    if (!MakeFingerprint(context_, spectrum, measured)) return;
    measured.SetBeamIndex(0);
    const auto best = matcher.BestMatches(measured, 3);
    for (std::size_t i = 0; i < best.size(); ++i) {
        result.SetMatchGradeName(static_cast<int>(i), best[i].first.c_str());
        result.SetMatchValue(static_cast<int>(i), best[i].second);
    }
}

bool MeasurementEngine::Wait(double seconds) {
    std::unique_lock lock(mutex_);
    auto span = std::chrono::duration<double>(seconds * timeScale_);
    wake_.wait_for(lock, span, [&] { return stopRequested_; });
    return !stopRequested_;
}

std::u16string MeasurementEngine::Setting(const char16_t* key) {
    std::u16string value;
    if (auto system = context_->Get<QelSystem>(kQelSystemId)) system->GetSettingText(u"Simulation", u"User1", key, value);
    return value;
}

void MeasurementEngine::SetUpInstrument(sim::SimulatedInstrument& instrument) {
    double seed = 0.0;
    if (plat::ParseDouble(Setting(u"Seed"), seed)) instrument.Reseed(static_cast<std::uint64_t>(seed));
    double pileUpNs = 0.0;
    if (!plat::ParseDouble(Setting(u"PileUpNs"), pileUpNs) || !std::isfinite(pileUpNs)) pileUpNs = 0.0;
    instrument.SetPileUpInterval(pileUpNs * 1e-9);
    double tailNm = 0.0;
    if (!plat::ParseDouble(Setting(u"LowEnergyTailNm"), tailNm)) tailNm = 0.0;
    instrument.SetLowEnergyTail(tailNm);
}

void MeasurementEngine::Post(QelObject* event) {
    if (auto hub = context_->Get<QelEventHub>(kQelEventHubId)) hub->Post(event, 1, 0);
    event->Release();
}

void MeasurementEngine::PostStatus(unsigned status, int progress, const std::u16string& text, const char16_t* source) {
    Post(new SystemStatusEvent(kSystemStatusReady | status, progress, text, source));
}

void MeasurementEngine::ReportError(const char16_t* text) {
    if (auto reporter = context_->Get<QelErrorReporter>(kQelErrorReporterId))
        reporter->ReportError(-1, text, kSeverityError, kQelMeasurementEngineId, 0);
}

double MeasurementEngine::IndexedReal(QelMode* mode, int index, double fallback) {
    plat::Variant value;
    value.vt = plat::VT_R8;
    if (plat::Failed(mode->GetIndexedValue(index, &value)) || value.vt != plat::VT_R8) return fallback;
    return value.dblVal;
}

void MeasurementEngine::MatchGrades(const std::vector<ElementConcentration>& concentrations, double limit,
                                    double nSigma, AnalysisResultObject& result) {
    auto manager = context_->Get<QelGradeLibraryManager>(kQelGradeLibraryManagerId);
    if (!manager) return;
    QelPtr<QelGradeLibraryList> list;
    if (plat::Failed(manager->GetGradeLibraries(list.Out())) || !list) return;
    std::vector<std::u16string> names;
    list->GetLibraryNames(names, kLibrariesInUse, kAlloyGradeLibraries);
    if (names.empty()) return;
    const std::u16string folder = GradeLibraryManager::SettingsFolderOf(manager.Get());
    // A record saved since the last test is read again.
    std::string signature = GradeLibraryList::Signature(folder, names);
    const auto engine = context_->Get<QelEngine>(kQelEngineId);
    const unsigned generation = engine ? static_cast<EngineService*>(engine.Get())->GradeMatchGeneration() : 0;
    if (!matcher_ || names != matcherNames_ || folder != matcherFolder_ || signature != matcherSignature_ ||
        generation != matcherGeneration_) {
        matcherGeneration_ = generation;
        matcher_ = std::make_unique<CGradeMatch>(folder, names, false, u"", u"", false);
        matcherNames_ = names;
        matcherFolder_ = folder;
        matcherSignature_ = std::move(signature);
    }
    const auto best = matcher_->BestMatches(concentrations, 3, limit, nSigma);
    for (std::size_t i = 0; i < best.size(); ++i) {
        result.SetMatchGradeName(static_cast<int>(i), best[i].first.c_str());
        result.SetMatchValue(static_cast<int>(i), best[i].second);
    }
    // Pass/fail: the result against the chosen grade, passed within the grade-match limit
    // (system value 16; 3 while none is set).
    auto system = context_->Get<QelSystem>(kQelSystemId);
    std::u16string library, grade;
    if (!system || !system->IsPassFailEnabled() || system->GetSelectedGrade(library, grade) != plat::S_OK ||
        grade.empty())
        return;
    const double value = matcher_->MatchValueOf(grade, library, concentrations);
    if (value < 0.0) return;
    const float set = system->GetSystemValueFloat(kSystemGradeMatchLimit);
    const double passLimit = set > 0.0f ? set : kDefaultGradeMatchLimit;
    result.SetPassFailResult(grade, value <= passLimit, value, static_cast<float>(passLimit));
}

SystemService* MeasurementEngine::System() {
    system_ = context_->Get<QelSystem>(kQelSystemId);
    return static_cast<SystemService*>(system_.Get());
}

bool MeasurementEngine::WaitHardwareDelay() {
    auto instrument = context_->Get<QelInstrument>(kQelInstrumentId);
    const double delay = instrument ? static_cast<InstrumentService*>(instrument.Get())->AcquisitionDelaySeconds() : 0.0;
    return delay <= 0.0 || Wait(delay);
}

bool MeasurementEngine::StopRequested() {
    std::lock_guard lock(mutex_);
    return stopRequested_;
}

void MeasurementEngine::RunSeries(const std::u16string& sampleName) {
    resultoptions::Repeats repeats;
    if (auto modes = context_->Get<QelModeManager>(kQelModeManagerId)) {
        QelMode* m = nullptr;
        if (plat::Succeeded(modes->GetCurrentMode(&m)) && m) repeats = resultoptions::RepeatsOf(*QelPtr<QelMode>::Adopt(m).Get());
    }
    if (repeats.count <= 1) {
        RunTest(sampleName);
        return;
    }
    std::vector<QelPtr<AnalysisResultObject>> results;
    for (int i = 0; i < repeats.count; ++i) {
        if (i > 0 && repeats.prompt) {
            // The last result reaches the window before the question does.
            if (auto hub = context_->Get<QelEventHub>(kQelEventHubId)) hub->Flush(2000);
            auto control = context_->Get<QelSystemControl>(kQelSystemControlId);
            const bool goOn = !control || AskToContinue(control.Get());
            if (!goOn) break;
        }
        // A stop between two tests ends the series as one during a test does.
        if (StopRequested()) {
            PostStatus(kStatusStopped, -1, u"Тест остановлен", kQelMeasurementEngineId);
            PostStatus(0, 0, u"", kQelMeasurementEngineId);
            return;
        }
        const SeriesStep step{i, repeats.count};
        QelPtr<AnalysisResultObject> result = RunTest(sampleName, nullptr, &step);
        if (!result) return;
        results.push_back(std::move(result));
    }
    QelPtr<QelAnalysisResult> average;
    if (repeats.average && static_cast<int>(results.size()) == repeats.count) {
        average = AverageOf(results);
        if (!average) ReportError(u"The average of the repeat series could not be stored");
    }
    PostStatus(kStatusDone, 100, u"Готов", kQelMeasurementEngineId);
    if (average) Post(average.Detach());
    PostStatus(0, 0, u"", kQelMeasurementEngineId);
}

QelPtr<QelAnalysisResult> MeasurementEngine::AverageOf(const std::vector<QelPtr<AnalysisResultObject>>& results) {
    SystemService* system = System();
    if (!system) return {};
    std::vector<GroupMember> members;
    for (const QelPtr<AnalysisResultObject>& r : results) {
        if (r->GetRecordId() < 0) continue;
        plat::BSTR testId = nullptr;
        r->GetTestId(&testId);
        members.push_back({r->GetRecordId(), testId ? testId : u""});
        plat::SysFreeString(testId);
    }
    QelAnalysisResult* average = nullptr;
    system->WithResults([&](SqliteDatabase& db) {
        const int group = ResultGroupStore::NewClosedGroup(db);
        if (group >= 0) ResultGroupStore::ComputeAverage(db, context_, group, members, true, &average);
    });
    return QelPtr<QelAnalysisResult>::Adopt(average);
}

QelPtr<AnalysisResultObject> MeasurementEngine::RunTest(const std::u16string& sampleName, QelTestCommand* command,
                                                        const SeriesStep* step) {
    QelPtr<QelMode> mode;
    if (auto modes = context_->Get<QelModeManager>(kQelModeManagerId)) {
        QelMode* m = nullptr;
        if (plat::Succeeded(modes->GetCurrentMode(&m))) mode = QelPtr<QelMode>::Adopt(m);
    }
    if (!mode) {
        ReportError(u"No analysis mode is selected");
        PostStatus(kStatusStopped, -1, u"Нет режима", kQelMeasurementEngineId);
        PostStatus(0, 0, u"", kQelMeasurementEngineId);
        return {};
    }
    const int modeId = mode->GetModeId();
    std::vector<sim::BeamSettings> beams;
    std::u16string beamError;
    const bool usable = BeamsOf(*mode.Get(), command ? command->GetDurationMs() / 1000.0 : 0.0, beams, beamError);
    std::optional<sim::ReferenceSample> named = NamedSample(Setting(u"Sample"));
    const sim::ReferenceSample* sample = named ? &*named : sim::ReferenceSampleSet::Shipped().Find(DefaultSample(modeId));
    if (!usable || !sample) {
        ReportError(usable ? u"The mode has no usable first beam or the sample is unknown" : beamError.c_str());
        PostStatus(kStatusStopped, -1, u"Ошибка", kQelMeasurementEngineId);
        PostStatus(0, 0, u"", kQelMeasurementEngineId);
        return {};
    }
    const auto firstMeasured = std::find_if(beams.begin(), beams.end(),
                                            [](const sim::BeamSettings& b) { return b.liveTimeSeconds > 0.0; });

    // Within a series the status names the test and the beam being measured.
    const int measuredBeams = static_cast<int>(std::count_if(
        beams.begin(), beams.end(), [](const sim::BeamSettings& b) { return b.liveTimeSeconds > 0.0; }));
    auto runningText = [&](int beamsDone) -> std::u16string {
        if (!step) return u"Измерение";
        return plat::Format(u"Повтор теста %i/%i Луч %i of %i", step->index + 1, step->count,
                            std::min(beamsDone + 1, measuredBeams), measuredBeams);
    };
    PostStatus(kStatusRunning, 0, runningText(0), kQelMeasurementEngineId);
    std::vector<sim::SimulatedSpectrum> spectra;
    std::vector<QelPtr<SpectrumObject>> posted;
    const int lastBeam = static_cast<int>(beams.size()) - 1;
    sim::SimulatedInstrument::Callbacks callbacks;
    int lastProgress = -1;
    callbacks.onProgress = [&](int progress) {
        if (progress == lastProgress) return;
        lastProgress = progress;
        PostStatus(kStatusRunning, progress, runningText(static_cast<int>(posted.size())), kQelMeasurementEngineId);
    };
    callbacks.onSpectrum = [&](int beamIndex, const sim::SimulatedSpectrum& s) {
        SpectrumObject* spectrum = MakeSpectrum(s, beamIndex, lastBeam, sampleName);
        spectrum->AddRef();
        posted.push_back(QelPtr<SpectrumObject>::Adopt(spectrum));
        Post(spectrum);
    };
    // A test whose verdict decides its end looks at the first beam's spectrum as it grows.
    const int firstIndex = static_cast<int>(firstMeasured - beams.begin());
    // The first beam alone, as the calculation of the whole test takes it.
    std::vector<sim::BeamSettings> firstOnly = beams;
    for (std::size_t b = 0; b < firstOnly.size(); ++b)
        if (static_cast<int>(b) != firstIndex) firstOnly[b].liveTimeSeconds = 0.0;
    resultoptions::Quantifier quantifySoFar = [&](const sim::SimulatedSpectrum& s, std::vector<ElementConcentration>& c) {
        std::string error;
        return Calculate(mode.Get(), firstOnly, {s}, c, error);
    };
    if (auto decided = resultoptions::EndWhenDecided(*context_, *mode.Get(), *firstMeasured, instrument_.Synthesizer(),
                                                     quantifySoFar)) {
        callbacks.decided = [firstIndex, decided](int beamIndex, const sim::SimulatedSpectrum& s) {
            return beamIndex == firstIndex && decided(s);
        };
        int minMs = 0, maxMs = 0, timeType = 0;
        if (plat::Succeeded(mode->GetBeamTimes(firstIndex + 1, &minMs, &maxMs, &timeType)))
            callbacks.decideAfterSeconds = minMs / 1000.0;
    }
    auto outcome = WaitHardwareDelay()
                       ? instrument_.Acquire(*sample, beams, [this](double s) { return Wait(s); }, callbacks, spectra)
                       : sim::SimulatedInstrument::Outcome::Stopped;
    double tubeSeconds = 0.0;
    for (const sim::SimulatedSpectrum& s : spectra)
        tubeSeconds += s.realTimeSeconds;
    if (SystemService* system = System()) system->AddExposureSeconds(tubeSeconds);
    if (outcome == sim::SimulatedInstrument::Outcome::Stopped) {
        // A command's end carries kStatusCommandEnded: its page reads it as the end of its test.
        PostStatus(kStatusStopped | (command ? kStatusCommandEnded : 0), -1, u"Тест остановлен",
                   kQelMeasurementEngineId);
        PostStatus(0, 0, u"", kQelMeasurementEngineId);
        return {};
    }
    if (command) {
        const bool stored = !spectra.empty() && StoreFingerprint(*command, spectra.front());
        if (!stored) ReportError(u"The fingerprint could not be stored");
        PostStatus(kStatusCommandEnded | (stored ? kStatusDone : kStatusStopped), stored ? 100 : -1,
                   stored ? u"Готов" : u"Ошибка", kQelMeasurementEngineId);
        PostStatus(0, 0, u"", kQelMeasurementEngineId);
        return {};
    }

    bool calibrated = true;
    for (const sim::BeamSettings& b : beams)
        if (b.liveTimeSeconds > 0.0 && !calibrations_->For(b)) calibrated = false;
    std::vector<ElementConcentration> concentrations;
    std::vector<int> modeBeamOf;
    std::string calcError;
    // The spectra as the mode corrects them, for every reading of the test. Every measured beam
    // is quantified, together. A calculation that fails (no convergence within the routine's
    // iteration limit) gives a failed result without numbers.
    CorrectedBeams corrected;
    const bool readable = !spectra.empty() && Correct(mode.Get(), beams, spectra, corrected, calcError);
    const bool calculated = calibrated && readable && Quantify(corrected, concentrations, calcError, &modeBeamOf);
    calcjournal::Record(*context_, mode.Get(), beams, spectra, concentrations, modeBeamOf, calculated, calcError,
                        PeakJournalLines(corrected.peaks));
    if (calibrated && !calculated) {
        concentrations.clear();
        ReportError((u"The concentrations could not be calculated: " + plat::FromUtf8(calcError)).c_str());
    }
    // The empirical calibration mode reports what the active model's curves read of the first
    // measured beam's corrected spectrum.
    std::u16string empiricalUnit;
    if (modeId == kModeEmpirical && readable && !corrected.measured.empty())
        EmpiricalConcentrations(mode.Get(), corrected.measured.front().spectrum, firstMeasured->uA, empiricalUnit,
                                concentrations);
    if (const auto engine = context_->Get<QelEngine>(kQelEngineId))
        if (auto* calc = static_cast<CCalculationModule*>(engine->GetCalculationModule())) {
            std::vector<int> calcBeams;
            for (std::size_t r = 0; r < concentrations.size(); ++r)
                calcBeams.push_back(CCalculationModule::BeamIndexOf(
                    mode.Get(), r < modeBeamOf.size() ? modeBeamOf[r] : static_cast<int>(firstMeasured - beams.begin()) + 1));
            auto system = context_->Get<QelSystem>(kQelSystemId);
            calc->ApplyUserFactors(*mode.Get(), system && system->GetSystemValue(5013) != 0, calcBeams, concentrations);
        }
    // With the Al mode off the method has no light elements: none is reported.
    const auto engine = context_->Get<QelEngine>(kQelEngineId);
    const bool lightElements = !engine || static_cast<EngineService*>(engine.Get())->MeasuresLightElements(mode.Get());
    std::vector<ElementResultRow> rows;
    std::vector<double> limits;
    // An empirical model's concentrations are shown in its own unit, the mode's otherwise.
    const bool ppm = empiricalUnit.empty() ? mode->GetUnitIndex() == 1 : empiricalUnit == u"PPM";
    MeasuredRows(concentrations, lightElements, ppm ? 1.0e6 : 100.0, rows, limits);
    resultoptions::ApplyCompounds(*mode.Get(), rows, limits);

    double seconds = 0.0;
    for (const sim::SimulatedSpectrum& s : spectra)
        seconds += s.liveTimeSeconds;
    plat::SYSTEMTIME now{};
    plat::GetLocalTime(&now);
    auto held = QelPtr<AnalysisResultObject>::Adopt(new AnalysisResultObject(context_));
    AnalysisResultObject* result = held.Get();
    result->SetName(0, sampleName.c_str());
    result->SetIdentity(modeId, mode->GetTitle().c_str(), mode->GetMethodName().c_str(), u"", 0, now);
    result->SetStatus(calculated ? kResultStatusOk : kResultStatusError,
                      calculated ? u"" : calibrated ? u"Ошибка расчёта" : u"Нет калибровки");
    if (calculated) ApplyPeakPolicy(PeakCorrectionSettings::Of(*mode.Get()).policy, corrected.peaks, *result);
    result->SetMeasurement(u"", static_cast<float>(seconds), static_cast<int>(seconds * 1000.0), true);
    result->SetElements(rows.data(), static_cast<int>(rows.size()), limits.data());
    if (!empiricalUnit.empty()) result->SetUnitText(empiricalUnit);
    for (int i = 0; i < 16; ++i) {
        std::u16string value, name;
        if (plat::Succeeded(mode->GetInfoField(i + 1, value, name))) result->SetInfoField(i, value.c_str(), name.c_str());
    }
    for (auto& s : posted)
        result->AddSpectrum(s.Get());
    // The mode's options: screening verdicts, the lead-paint reading.
    resultoptions::Apply(*context_, *mode.Get(), concentrations, spectra.empty() ? nullptr : &spectra.front(),
                         *firstMeasured, instrument_.Synthesizer(), *result);
    if (mode->GetModeValue(kFingerprintModeValue) != 0 && !spectra.empty())
        MatchFingerprints(mode.Get(), spectra.front(), *result);
    else if (calculated && (modeId == kModeAlloy || modeId == kModeAlloyPlus))
        MatchGrades(concentrations, IndexedReal(mode.Get(), kMatchLimitIndex, kDefaultMatchLimit),
                    IndexedReal(mode.Get(), kMatchSigmaIndex, kDefaultMatchSigma), *result);

    int id = -1;
    if (auto system = context_->Get<QelSystem>(kQelSystemId)) id = system->StoreResult(result);
    if (id < 0) ReportError(u"The result could not be stored in the results database");
    else AdvanceAutoIncrementFields(mode.Get());
    // The stored spectra carry the result's name from now on.
    const std::u16string display = result->GetDisplayName();
    for (auto& s : posted)
        s->SetNames(display.c_str(), sampleName.c_str());
    // With the camera on, the picture of the sample goes with the stored result.
    if (auto system = context_->Get<QelSystem>(kQelSystemId); id >= 0 && system && system->GetSystemValue(3003) > 0)
        if (auto camera = context_->Get<CameraService>(kQelCameraId)) camera->StoreSnapshot(display);
    // A test of a series leaves the run to the series.
    if (step) {
        PostStatus(kStatusRunning, 100, runningText(measuredBeams - 1), kQelMeasurementEngineId);
    } else {
        PostStatus(kStatusDone, 100, u"Готов", kQelMeasurementEngineId);
    }
    result->AddRef();
    Post(result);
    if (!step) PostStatus(0, 0, u"", kQelMeasurementEngineId);
    return held;
}

std::vector<std::string> MeasurementEngine::PeakJournalLines(const std::vector<BeamPeakCorrection>& corrections) {
    // The peak-correction journal can be switched off on its own (system value 1005).
    auto system = context_->Get<QelSystem>(kQelSystemId);
    std::vector<std::string> lines;
    if (system && system->GetSystemValue(kPeakJournalOffValue) != 0) return lines;
    for (const BeamPeakCorrection& beam : corrections)
        for (const std::string& line : beam.outcome.JournalLines()) lines.push_back(plat::FormatA("B%d ", beam.modeBeam) + line);
    return lines;
}

void MeasurementEngine::ApplyPeakPolicy(int policy, const std::vector<BeamPeakCorrection>& corrections,
                                        AnalysisResultObject& result) {
    std::vector<PeakCorrectionOutcome> outcomes;
    for (const BeamPeakCorrection& c : corrections) outcomes.push_back(c.outcome);
    const PeakPolicyVerdict verdict = PeakPolicyVerdict::Of(policy, outcomes);
    // The live test shows the scale as it is now: a passed check no longer stands.
    if (verdict.calCheckNeeded)
        if (SystemService* system = System()) system->SetStandardized(false);
    if (verdict.setsStatus) result.SetStatus(verdict.status, verdict.text.c_str());
}

void MeasurementEngine::RunCalCheck() {
    const sim::ReferenceSample* sample = sim::ReferenceSampleSet::Shipped().Find(kCalCheckSample);
    if (!sample) return;
    PostStatus(kStatusRunning, 0, u"Cal Check", kCalCheckSourceId);
    std::vector<sim::SimulatedSpectrum> spectra;
    sim::SimulatedInstrument::Callbacks callbacks;
    callbacks.onProgress = [&](int progress) { PostStatus(kStatusRunning, progress, u"Cal Check", kCalCheckSourceId); };
    // The check's spectrum is shown while it runs, as a test's is.
    callbacks.onSpectrum = [&](int beamIndex, const sim::SimulatedSpectrum& s) { Post(MakeSpectrum(s, beamIndex, 0, u"Cal Check")); };
    SystemService* system = System();
    const double checkSeconds = system ? system->InstrumentParameter(8) / 1000.0 : 10.0;
    const double minRate = system ? system->InstrumentParameter(3) : 1000.0;
    const double maxResolutionEv = system ? system->InstrumentParameter(2) : 250.0;
    const sim::BeamSettings beam{kCalCheckKv, kCalCheckUa, checkSeconds};
    // The check measures with the detector as the DPP is set.
    sim::SimulatedInstrument checkInstrument(
        sim::SpectrumSynthesizer(DetectorFor(system ? system->DppParameter(0) : 4.0, system ? system->DppParameter(2) : 1.0)),
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    SetUpInstrument(checkInstrument);
    auto outcome = WaitHardwareDelay()
                       ? checkInstrument.Acquire(*sample, {beam}, [this](double s) { return Wait(s); }, callbacks, spectra)
                       : sim::SimulatedInstrument::Outcome::Stopped;
    if (system && !spectra.empty()) system->AddExposureSeconds(spectra.front().realTimeSeconds);
    if (outcome == sim::SimulatedInstrument::Outcome::Stopped || spectra.empty()) {
        PostStatus(kStatusStopped, -1, u"Отмена Cal Check", kCalCheckSourceId);
        PostStatus(0, 0, u"", kCalCheckSourceId);
        return;
    }
    const sim::SimulatedSpectrum& s = spectra.front();
    double total = 0.0;
    for (std::uint32_t c : s.counts)
        total += c;
    const double rate = s.liveTimeSeconds > 0.0 ? total / s.liveTimeSeconds : 0.0;
    // The resolution: the fitted width of the standard's iron Ka.
    CSpectrumFitting fit;
    fit.SetSpectrum(std::vector<double>(s.counts.begin(), s.counts.end()), static_cast<int>(s.counts.size()),
                    s.offsetKeV, s.gainKeV);
    fit.FitAllPeaks(fit.FindPeaks(10, 0.5));
    const double feKa = CElementLines::AnalysisEnergy(26);
    double resolutionEv = 0.0;
    for (const CSpectrumFitting::Peak& p : fit.Peaks())
        if (p.fitted && std::fabs(p.energyKeV - feKa) < 0.05) resolutionEv = p.sigmaKeV * 2.3548 * 1000.0;
    const bool passed = rate >= minRate && resolutionEv > 0.0 && resolutionEv <= maxResolutionEv;
    if (system) system->SetStandardized(passed);
    plat::SYSTEMTIME now{};
    plat::GetLocalTime(&now);
    auto* check = new CalCheckResultObject();
    check->SetValues(passed ? kResultStatusOk : kResultStatusError, rate, static_cast<std::int16_t>(std::lround(resolutionEv)),
                     u"", u"Cal Check", now);
    int id = -1;
    if (auto system = context_->Get<QelSystem>(kQelSystemId)) id = system->StoreCalCheckResult(check);
    if (id < 0) ReportError(u"The calibration check could not be stored in the results database");
    // A finished check leaves the instrument ready, as a finished test does.
    PostStatus(kStatusDone, 100, u"Готов", kCalCheckSourceId);
    Post(check);
    PostStatus(0, 0, u"", kCalCheckSourceId);
}
