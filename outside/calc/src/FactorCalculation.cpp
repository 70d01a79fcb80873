// The factory factor calculation of a factor-set procedure: pure rate factors from the pure
// steps' shots, the factors they leave free fitted to the standards' certified compositions,
// written to the method file with the beams' factor-set status.
#include "calc/CalculationModule.h"
#include "calc/CalculationStatus.h"
#include "calc/ElementLines.h"
#include "calc/EnergyScaleCorrection.h"
#include "calc/FactorSetProcedure.h"
#include "calc/SensitivityCalibration.h"
#include "common/Folders.h"
#include "interfaces/QelMode.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <sstream>

namespace {
std::atomic<bool> g_systemStopping{false};

std::u16string Number(int n) { return plat::FromUtf8(std::to_string(n)); }

// A step's repeats as one spectrum, each shot read as `read` gives it (as measured without one):
// counts, the counts corrections took off and live times summed.
bool SumOf(const std::vector<CalShotSpectrum>& spectra, const CFactorSetProcedure::ShotReader& read, CalcSpectrum& out) {
    out = {};
    for (const CalShotSpectrum& shot : spectra) {
        if (shot.counts.empty() || shot.liveSeconds <= 0.0) continue;
        const CalcSpectrum s = read ? read(shot) : shot.ToCalc();
        if (out.counts.empty()) {
            out.counts.assign(s.counts.size(), 0.0);
            out.offsetKeV = s.offsetKeV;
            out.gainKeV = s.gainKeV;
        }
        // Repeats of one step share the energy scale; another length is not the same detector.
        if (s.counts.size() != out.counts.size()) return false;
        for (std::size_t c = 0; c < s.counts.size(); ++c) out.counts[c] += s.counts[c];
        if (!s.takenOff.empty()) {
            out.takenOff.resize(out.counts.size(), 0.0);
            for (std::size_t c = 0; c < s.takenOff.size() && c < out.takenOff.size(); ++c) out.takenOff[c] += s.takenOff[c];
        }
        out.liveTimeSeconds += s.liveTimeSeconds;
    }
    return out.liveTimeSeconds > 0.0;
}

}  // namespace

double CFactorSetProcedure::PureRateOf(const CalcPureStepShots& step, const std::vector<int>& beamElements,
                                       const ShotReader& read) {
    CalcSpectrum spectrum;
    CSensitivityCalibration pure;
    pure.SetElements(beamElements);
    if (!SumOf(step.spectra, read, spectrum) || !pure.AddPureElementSpectrum(step.element, spectrum)) return -1.0;
    // An element the beam cannot excite counts about nothing: noise is no missing shot.
    return std::max(pure.Sensitivity(step.element), 0.0);
}

std::vector<int> CFactorSetProcedure::StandardElementsOf(const CalcPureStepShots& step) {
    std::vector<int> elements;
    if (step.element > 0) elements.push_back(step.element);
    for (const auto& [z, fraction] : step.certified)
        if (z > 0 && std::find(elements.begin(), elements.end(), z) == elements.end()) elements.push_back(z);
    return elements;
}

int CFactorSetProcedure::CalcBeamIndexOf(QelMode* mode, int beamNumber) {
    return CCalculationModule::BeamIndexOf(mode, beamNumber);
}

void CFactorSetProcedure::SetSystemStopping(bool stopping) { g_systemStopping = stopping; }

bool CFactorSetProcedure::Aborted() const { return m_abortCalc || g_systemStopping; }

std::u16string CFactorSetProcedure::GetCalcFactorsError() const {
    std::lock_guard lock(m_errorLock);
    return m_calcError;
}

std::vector<CalcPureStepShots> CFactorSetProcedure::PureStepShotsOf(const std::vector<const CCalibrationStep*>& steps) {
    std::vector<CalcPureStepShots> out;
    for (const CCalibrationStep* step : steps) {
        if (!step) continue;
        CalcPureStepShots entry;
        entry.step = step->GetName();
        entry.beamNumber = step->m_beamNumber;
        // The step's element: its name, else its largest assay.
        entry.element = CElementLines::AtomicNumber(plat::ToUtf8(step->GetName()));
        double largest = -1.0;
        if (entry.element <= 0)
            for (const CAssay& assay : step->m_assays)
                if (const int z = CElementLines::AtomicNumber(plat::ToUtf8(assay.m_symbol));
                    z > 0 && assay.m_concentration > largest) {
                    largest = assay.m_concentration;
                    entry.element = z;
                }
        for (int i = 0; i < step->GetNumberOfCalibrationShots(); ++i)
            if (const CCalibrationShot* shot = step->GetCalibrationShot(i)) entry.spectra.push_back(shot->m_spectrum);
        // Assays are mass percent.
        for (const CAssay& assay : step->m_assays)
            if (const int z = CElementLines::AtomicNumber(plat::ToUtf8(assay.m_symbol)); z > 0 && assay.m_concentration > 0.0)
                entry.certified.emplace_back(z, assay.m_concentration / 100.0);
        out.push_back(std::move(entry));
    }
    return out;
}

void CFactorSetProcedure::Report(int progress, const std::u16string& standard, const std::u16string& beam,
                                 const std::u16string& iteration, const std::u16string& error) {
    if (!m_statusSink) return;
    CalculationStatusEvent event;
    event.m_progress = progress;
    event.m_status = CalcFactorsStatus{standard, beam, iteration, error};
    m_statusSink(event);
}

std::filesystem::path CFactorSetProcedure::DebugTableFileOf(const std::filesystem::path& methodFile) {
    return methodFile.parent_path() / (methodFile.stem().string() + "-FactorSet.csv");
}

std::filesystem::path CFactorSetProcedure::DebugOutputFileOf(const std::filesystem::path& folder, int mode) {
    return folder / ("FactorCalc-Mode" + std::to_string(mode) + ".csv");
}

namespace {

// Below this a certified fraction says too little about its region's factor to fit it.
constexpr double kMinFittedFraction = 1.0e-3;

// What the factor-set selection of the calibration page fits: by default the factors the pure
// steps left free; "Оригинал" none (the standards are read on the pure stage's factors);
// "Основан.на коэфф." every factor of a certified region, the pure steps' included; "Общ.ХимСостав"
// every factor over the whole certified composition, traces included. Outside mode 15 one table
// serves every base; in mode 15 each base has its own.
struct FactorSetChoice {
    bool fit = true, fitPure = false, perBase = false;
    double minFraction = kMinFittedFraction;
    static FactorSetChoice Of(int selection, bool perBase) {
        FactorSetChoice c;
        c.perBase = perBase;
        c.fit = selection != CFactorSetProcedure::kSelectionOriginal;
        c.fitPure = selection == CFactorSetProcedure::kSelectionFactors ||
                    selection == CFactorSetProcedure::kSelectionComposition;
        if (selection == CFactorSetProcedure::kSelectionComposition) c.minFraction = 0.0;
        return c;
    }
};

// A standard's base: the symbol of its largest certified element.
std::string MainElementOf(const CalcPureStepShots& standard) {
    const auto main = std::max_element(standard.certified.begin(), standard.certified.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    return main == standard.certified.end() ? std::string() : CElementLines::Symbol(main->first);
}

std::string Percent(double fraction) { return plat::FormatA("%.4f", fraction * 100.0); }

} // namespace

bool CFactorSetProcedure::CalcFactors(CCalculationModule* calculation, const std::u16string& methodPath, int mode,
                                      bool notMode15, int iterations, bool factorSet, bool debugInformation,
                                      bool iterationFlag) {
    {
        std::lock_guard lock(m_errorLock);
        m_calcError.clear();
    }
    auto fail = [this](const std::u16string& error, int progress, const std::u16string& standard,
                       const std::u16string& beam, const std::u16string& iteration) {
        {
            std::lock_guard lock(m_errorLock);
            m_calcError = error;
        }
        Report(progress, standard, beam, iteration, error);
        m_abortCalc = false;
        return false;
    };
    if (!calculation || calculation->GetNumberOfBeamConfig() == 0)
        return fail(u"No method is loaded for the factor calculation", 0, {}, {}, {});
    iterations = std::max(1, iterations);
    const int beams = calculation->GetNumberOfBeamConfig() - (calculation->GetExtraBeamConfig() ? 1 : 0);
    QelMode* modeObject = calculation->GetMode();
    // The factors of one mode are never calculated over another mode's method.
    if (modeObject && modeObject->GetModeId() != mode)
        return fail(u"The method loaded is of mode " + Number(modeObject->GetModeId()) + u", not of mode " + Number(mode), 0,
                    {}, {}, {});
    const FactorSetChoice choice = FactorSetChoice::Of(m_factorSetSelection, !notMode15);
    auto byBeam = [&](const std::vector<CalcPureStepShots>& steps) {
        std::vector<std::vector<const CalcPureStepShots*>> out(static_cast<std::size_t>(std::max(beams, 0)));
        for (const CalcPureStepShots& step : steps) {
            const int index = CCalculationModule::BeamIndexOf(modeObject, step.beamNumber);
            if (index >= 0 && index < beams) out[static_cast<std::size_t>(index)].push_back(&step);
        }
        return out;
    };
    // A step's shot of a beam as a test of that beam reads it: with the mode's corrections of its
    // spectrum, its scale found by the lines of the step's standard.
    auto readerOf = [calculation, modeObject](int b, const CalcPureStepShots& step) -> ShotReader {
        return [calculation, modeObject, b, elements = StandardElementsOf(step)](const CalShotSpectrum& shot) {
            return CEnergyScaleCorrection::CorrectedShot(*calculation, modeObject, b, shot, elements);
        };
    };
    // The pure steps and the standards of each beam index, in the procedure's order.
    const auto stepsOfBeam = byBeam(m_pureShots);
    std::vector<CalcPureStepShots> ownStandards;
    if (factorSet && !m_standardShots) {
        std::vector<const CCalibrationStep*> steps;
        for (const auto& step : m_steps) steps.push_back(step.get());
        ownStandards = PureStepShotsOf(steps);
    }
    const auto standardsOfBeam = byBeam(m_standardShots ? *m_standardShots : ownStandards);
    int pureTotal = 0, standardTotal = 0;
    for (const auto& steps : stepsOfBeam) pureTotal += static_cast<int>(steps.size());
    if (factorSet)
        for (const auto& steps : standardsOfBeam) standardTotal += static_cast<int>(steps.size());
    if (pureTotal == 0) return fail(u"The pure procedure has no step on the method's beams", 0, {}, {}, {});
    const int total = pureTotal + standardTotal * iterations;
    int done = 0;

    // The debug output: the pure steps' rates, then the standards read on the factors written.
    std::ostringstream output;
    output << "Stage;Beam;Step;Element;Certified %;Measured %;Error 2s %;Region;Factor\n";
    // The pure stage: one pass, the pure steps' rates are what they are.
    const std::u16string pureIteration = u"1/1";
    std::vector<CalcFactorTable> tables(static_cast<std::size_t>(beams));
    for (int b = 0; b < beams; ++b) {
        const auto& steps = stepsOfBeam[static_cast<std::size_t>(b)];
        tables[static_cast<std::size_t>(b)] = calculation->GetPureRateFactors(b);
        if (steps.empty()) continue;
        const std::u16string beamText = Number(b + 1);
        std::vector<int> elements;
        for (const CalcPureStepShots* step : steps) elements.push_back(step->element);
        CalcFactorTable& table = tables[static_cast<std::size_t>(b)];
        for (const CalcPureStepShots* step : steps) {
            const int progress = done * 100 / total;
            if (Aborted()) return fail(kUserAborted, progress, step->step, beamText, pureIteration);
            Report(progress, step->step, beamText, pureIteration, {});
            if (step->element <= 0)
                return fail(u"No element for the pure step " + step->step, progress, step->step, beamText, pureIteration);
            const double rate = PureRateOf(*step, elements, readerOf(b, *step));
            if (rate < 0.0)
                return fail(u"No shot of the pure step " + step->step + u" on beam " + beamText, progress, step->step,
                            beamText, pureIteration);
            std::string id;
            // An element the beam's table lacks has no factor to set.
            if (calculation->GetRegionID(b, step->element, id)) {
                if (rate <= 0.0)
                    return fail(u"No net counts of " + step->step + u" in its region on beam " + beamText, progress,
                                step->step, beamText, pureIteration);
                table[id] = {rate, table.count(id) ? table[id].second : 0.0};
            }
            // Every step, its rate as the factor where the beam has its region.
            output << "Pure;" << b + 1 << ';' << plat::ToUtf8(step->step) << ';' << CElementLines::Symbol(step->element)
                   << ";;;;" << id << ';' << (id.empty() ? std::string() : plat::FormatA("%.6g", rate)) << '\n';
            ++done;
        }
    }
    // The calculation reads the factors from the module: the standards are calculated with them.
    for (int b = 0; b < beams; ++b)
        if (!stepsOfBeam[static_cast<std::size_t>(b)].empty())
            calculation->SetPureRateFactors(tables[static_cast<std::size_t>(b)], b);

    // The factor-set stage; fitted per base, a standard's factors go into the pure table of its
    // base (its main element), which the calculation takes for samples of that base.
    std::vector<std::map<std::string, CalcFactorTable>> based(static_cast<std::size_t>(beams));
    auto BaseOf = [&choice](const CalcPureStepShots& standard) {
        return choice.perBase ? MainElementOf(standard) : std::string();
    };
    // The factor a standard of a base is calculated with: its base's, else the base-less one.
    auto FactorOf = [&](int b, const std::string& base, const std::string& id) -> const std::pair<double, double>* {
        const auto& own = based[static_cast<std::size_t>(b)];
        if (const auto it = base.empty() ? own.end() : own.find(base); it != own.end())
            if (const auto factor = it->second.find(id); factor != it->second.end()) return &factor->second;
        const auto factor = tables[static_cast<std::size_t>(b)].find(id);
        return factor != tables[static_cast<std::size_t>(b)].end() ? &factor->second : nullptr;
    };
    if (choice.perBase)
        for (int b = 0; b < beams; ++b)
            for (const CalcPureStepShots* standard : standardsOfBeam[static_cast<std::size_t>(b)])
                if (const std::string base = MainElementOf(*standard); !base.empty())
                    if (CalcFactorTable own = calculation->GetPureRateFactors(b, base); !own.empty())
                        based[static_cast<std::size_t>(b)][base] = std::move(own);
    std::ostringstream table;
    table << "Iteration;Beam;Standard;Element;Certified %;Measured %;Region;Factor;Dilution;Fitted\n";
    // Each standard's repeats as one spectrum, corrected once: the factors do not change them.
    std::map<const CalcPureStepShots*, CalcSpectrum> standardSpectra;
    if (factorSet && standardTotal > 0) {
        // The free regions of each beam: of elements that no pure step of the beam measured and
        // that a standard of the beam certifies.
        std::vector<std::map<int, std::string>> free(static_cast<std::size_t>(beams));
        for (int b = 0; b < beams; ++b) {
            std::set<int> pure;
            for (const CalcPureStepShots* step : stepsOfBeam[static_cast<std::size_t>(b)]) pure.insert(step->element);
            for (const CalcPureStepShots* standard : standardsOfBeam[static_cast<std::size_t>(b)]) {
                const std::u16string beamText = Number(b + 1);
                if (!SumOf(standard->spectra, readerOf(b, *standard), standardSpectra[standard]))
                    return fail(u"No shot of the standard " + standard->step + u" on beam " + beamText,
                                done * 100 / total, standard->step, beamText, u"1/" + Number(iterations));
                if (standard->certified.empty())
                    return fail(u"No certified composition of the standard " + standard->step, done * 100 / total,
                                standard->step, beamText, u"1/" + Number(iterations));
                for (const auto& [z, fraction] : standard->certified) {
                    std::string id;
                    if (choice.fit && fraction >= choice.minFraction && (choice.fitPure || !pure.count(z)) &&
                        calculation->GetRegionID(b, z, id) && tables[static_cast<std::size_t>(b)].count(id))
                        free[static_cast<std::size_t>(b)][z] = id;
                }
            }
        }
        for (int iteration = 1; iteration <= iterations; ++iteration) {
            const std::u16string iterationText = Number(iteration) + u"/" + Number(iterations);
            double largestChange = 0.0;
            // Calculated before any factor moves: a round fits every beam on the same readings.
            std::vector<CalcFactorTable> next = tables;
            std::vector<std::map<std::string, CalcFactorTable>> nextBased = based;
            for (int b = 0; b < beams; ++b) {
                const auto& standards = standardsOfBeam[static_cast<std::size_t>(b)];
                if (standards.empty()) continue;
                const std::u16string beamText = Number(b + 1);
                const auto& fitted = free[static_cast<std::size_t>(b)];
                // Per base (none unless fitted per base) and fitted element its standards'
                // certified values and readings over them.
                std::map<std::pair<std::string, int>, std::vector<std::pair<double, double>>> ratios;
                for (const CalcPureStepShots* standard : standards) {
                    const int progress = done * 100 / total;
                    if (Aborted()) return fail(kUserAborted, progress, standard->step, beamText, iterationText);
                    Report(progress, standard->step, beamText, iterationText, {});
                    std::vector<ElementConcentration> read;
                    std::string error;
                    if (!calculation->QuantifyBeam(b, standardSpectra.at(standard), read, error))
                        return fail(u"The standard " + standard->step + u" could not be calculated on beam " + beamText +
                                        u": " + plat::FromUtf8(error),
                                    progress, standard->step, beamText, iterationText);
                    for (const auto& [z, certified] : standard->certified) {
                        const auto row = std::find_if(read.begin(), read.end(),
                                                      [z = z](const ElementConcentration& e) { return e.z == z; });
                        std::string id;
                        const bool inBeam = calculation->GetRegionID(b, z, id);
                        const std::pair<double, double>* factor = inBeam ? FactorOf(b, BaseOf(*standard), id) : nullptr;
                        table << iteration << ';' << b + 1 << ';' << plat::ToUtf8(standard->step) << ';'
                              << CElementLines::Symbol(z) << ';' << Percent(certified) << ';'
                              << (row != read.end() ? Percent(row->fraction) : std::string()) << ';'
                              << (inBeam ? id : std::string()) << ';'
                              << (factor ? plat::FormatA("%.6g;%.6g", factor->first, factor->second)
                                      : std::string(";"))
                              << ';' << (fitted.count(z) ? "1" : "0") << '\n';
                        if (row != read.end() && fitted.count(z) && certified >= choice.minFraction && certified > 0.0)
                            ratios[{BaseOf(*standard), z}].emplace_back(certified, row->fraction / certified);
                    }
                    ++done;
                }
                // A reading goes as 1/factor: a reading r times its certified value c asks for the
                // factor times r. By least squares of the readings' deviations (weights c^2) the
                // factor takes the weighted mean r of its standards.
                for (const auto& [key, values] : ratios) {
                    const auto& [base, z] = key;
                    CalcFactorTable& into = base.empty() ? next[static_cast<std::size_t>(b)]
                                                         : nextBased[static_cast<std::size_t>(b)][base];
                    // A base's table starts from the base-less factor of a region it has none of.
                    if (const auto own = into.find(fitted.at(z)); !base.empty() && (own == into.end() || !(own->second.first > 0.0)))
                        into[fitted.at(z)] = tables[static_cast<std::size_t>(b)].at(fitted.at(z));
                    auto factor = into.find(fitted.at(z));
                    if (factor == into.end() || !(factor->second.first > 0.0)) continue;
                    double numerator = 0.0, denominator = 0.0;
                    for (const auto& [c, r] : values) {
                        numerator += c * c * r;
                        denominator += c * c;
                    }
                    const double g = numerator / denominator;
                    if (!(g > 0.0)) continue;
                    largestChange = std::max(largestChange, std::fabs(g - 1.0));
                    factor->second.first *= g;
                }
            }
            tables = std::move(next);
            based = std::move(nextBased);
            for (int b = 0; b < beams; ++b) {
                if (standardsOfBeam[static_cast<std::size_t>(b)].empty()) continue;
                calculation->SetPureRateFactors(tables[static_cast<std::size_t>(b)], b);
                for (const auto& [base, own] : based[static_cast<std::size_t>(b)])
                    calculation->SetPureRateFactors(own, b, base);
            }
            if (!iterationFlag && largestChange < kFactorTolerance) {
                // Settled: the rounds left are not needed.
                done = total;
                break;
            }
        }
    }
    if (Aborted()) return fail(kUserAborted, 100, {}, {}, {});
    if (m_debugOutput) {
        // Skipped, the factor-set stage leaves its standards unread.
        for (int b = 0; factorSet && b < beams; ++b)
            for (const CalcPureStepShots* standard : standardsOfBeam[static_cast<std::size_t>(b)]) {
                if (Aborted()) return fail(kUserAborted, 100, standard->step, Number(b + 1), {});
                const auto spectrum = standardSpectra.find(standard);
                std::vector<ElementConcentration> read;
                std::string error;
                if (spectrum == standardSpectra.end() || !calculation->QuantifyBeam(b, spectrum->second, read, error))
                    return fail(u"The standard " + standard->step + u" could not be calculated on beam " + Number(b + 1) +
                                    u": " + plat::FromUtf8(error),
                                100, standard->step, Number(b + 1), {});
                for (const auto& [z, certified] : standard->certified) {
                    const auto row = std::find_if(read.begin(), read.end(),
                                                  [z = z](const ElementConcentration& e) { return e.z == z; });
                    std::string id;
                    const std::pair<double, double>* factor =
                        calculation->GetRegionID(b, z, id) ? FactorOf(b, BaseOf(*standard), id) : nullptr;
                    output << "FactorSet;" << b + 1 << ';' << plat::ToUtf8(standard->step) << ';' << CElementLines::Symbol(z)
                           << ';' << Percent(certified) << ';'
                           << (row != read.end() ? Percent(row->fraction) + ';' + Percent(row->error2s) : std::string(";"))
                           << ';' << id << ';'
                           << (factor ? plat::FormatA("%.6g", factor->first) : std::string())
                           << '\n';
                }
            }
        const std::filesystem::path file = DebugOutputFileOf(
            m_debugOutputFolder.empty() ? common::SystemDataFolder() / "CalibrationSummary" : m_debugOutputFolder, mode);
        std::error_code ec;
        std::filesystem::create_directories(file.parent_path(), ec);
        const std::string text = output.str();
        if (!plat::WriteFileAtomic(file, text.data(), text.size()))
            return fail(u"The debug output could not be written: " + plat::ToU16(file), 100, {}, {}, {});
    }
    for (int b = 0; b < beams; ++b) {
        if (stepsOfBeam[static_cast<std::size_t>(b)].empty() && standardsOfBeam[static_cast<std::size_t>(b)].empty())
            continue;
        calculation->SetFactorSetStatus(b, CCalculationModule::kFactorSetCalculated);
    }
    if (!methodPath.empty()) calculation->SetSettingsFile(plat::ToUtf8(methodPath));
    if (!calculation->SaveFile()) return fail(u"The method file could not be written: " + methodPath, 100, {}, {}, {});
    if (debugInformation) {
        const std::string text = table.str();
        const std::filesystem::path file = DebugTableFileOf(calculation->SettingsFile());
        if (!plat::WriteFileAtomic(file, text.data(), text.size()))
            return fail(u"The factor-set table could not be written: " + plat::ToU16(file), 100, {}, {}, {});
    }
    if (m_statusSink) {
        CalculationStatusEvent event;
        event.m_progress = 100;
        event.m_text = u"Factors written";
        m_statusSink(event);
    }
    m_abortCalc = false;
    return true;
}
