// The factory factor calculation of a factor-set procedure: pure rate factors from the pure
// steps' shots, written to the method file with the beams' factor-set status.
#include "calc/CalculationModule.h"
#include "calc/CalculationStatus.h"
#include "calc/ElementLines.h"
#include "calc/FactorSetProcedure.h"
#include "calc/SensitivityCalibration.h"
#include "platform/Text.h"
#include <algorithm>
#include <map>

namespace {
std::atomic<bool> g_systemStopping{false};

std::u16string Number(int n) { return plat::FromUtf8(std::to_string(n)); }

// The calculation's beam index of a mode beam: its place among the mode's enabled beams; -1 when
// that beam is not enabled.
int CalcBeamIndex(QelMode* mode, int beamNumber) {
    if (!mode) return beamNumber - 1;
    int index = 0;
    for (int b = 1; b <= mode->GetBeamCount(); ++b) {
        const QelBeamRecord* beam = mode->GetBeam(b);
        if (!beam || !beam->enabled) continue;
        if (b == beamNumber) return index;
        ++index;
    }
    return -1;
}

// A step's repeats as one spectrum: counts and live times summed.
bool SumOf(const std::vector<CalShotSpectrum>& spectra, CalcSpectrum& out) {
    out = {};
    for (const CalShotSpectrum& s : spectra) {
        if (s.counts.empty() || s.liveSeconds <= 0.0) continue;
        if (out.counts.empty()) {
            out.counts.assign(s.counts.size(), 0.0);
            out.offsetKeV = s.offsetKeV;
            out.gainKeV = s.gainKeV;
        }
        // Repeats of one step share the energy scale; another length is not the same detector.
        if (s.counts.size() != out.counts.size()) return false;
        for (std::size_t c = 0; c < s.counts.size(); ++c) out.counts[c] += s.counts[c];
        out.liveTimeSeconds += s.liveSeconds;
    }
    return out.liveTimeSeconds > 0.0;
}

}  // namespace

double CFactorSetProcedure::PureRateOf(const CalcPureStepShots& step, const std::vector<int>& beamElements) {
    CalcSpectrum spectrum;
    CSensitivityCalibration pure;
    pure.SetElements(beamElements);
    if (!SumOf(step.spectra, spectrum) || !pure.AddPureElementSpectrum(step.element, spectrum)) return -1.0;
    return pure.Sensitivity(step.element);
}

int CFactorSetProcedure::CalcBeamIndexOf(QelMode* mode, int beamNumber) { return CalcBeamIndex(mode, beamNumber); }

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

bool CFactorSetProcedure::CalcFactors(CCalculationModule* calculation, const std::u16string& methodPath, int mode,
                                      bool notMode15, int iterations, bool factorSet, bool debugInformation,
                                      bool iterationFlag) {
    (void)mode;
    (void)notMode15;
    (void)factorSet;
    (void)debugInformation;
    (void)iterationFlag;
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
    // The pure steps of each beam index, in the procedure's order.
    std::vector<std::vector<const CalcPureStepShots*>> stepsOfBeam(static_cast<std::size_t>(std::max(beams, 0)));
    for (const CalcPureStepShots& step : m_pureShots) {
        const int index = CalcBeamIndex(modeObject, step.beamNumber);
        if (index >= 0 && index < beams) stepsOfBeam[static_cast<std::size_t>(index)].push_back(&step);
    }
    int total = 0;
    for (const auto& steps : stepsOfBeam) total += static_cast<int>(steps.size());
    if (total == 0) return fail(u"The pure procedure has no step on the method's beams", 0, {}, {}, {});
    total *= iterations;

    std::vector<CalcFactorTable> tables(static_cast<std::size_t>(beams));
    int done = 0;
    for (int iteration = 1; iteration <= iterations; ++iteration) {
        const std::u16string iterationText = Number(iteration) + u"/" + Number(iterations);
        for (int b = 0; b < beams; ++b) {
            const auto& steps = stepsOfBeam[static_cast<std::size_t>(b)];
            if (steps.empty()) continue;
            const std::u16string beamText = Number(b + 1);
            std::vector<int> elements;
            for (const CalcPureStepShots* step : steps) elements.push_back(step->element);
            CalcFactorTable table = calculation->GetPureRateFactors(b);
            for (const CalcPureStepShots* step : steps) {
                const int progress = done * 100 / total;
                if (Aborted()) return fail(kUserAborted, progress, step->step, beamText, iterationText);
                Report(progress, step->step, beamText, iterationText, {});
                if (step->element <= 0)
                    return fail(u"No element for the pure step " + step->step, progress, step->step, beamText,
                                iterationText);
                const double rate = PureRateOf(*step, elements);
                if (rate < 0.0)
                    return fail(u"No shot of the pure step " + step->step + u" on beam " + beamText, progress,
                                step->step, beamText, iterationText);
                std::string id;
                // An element the beam's table lacks has no factor to set.
                if (calculation->GetRegionID(b, step->element, id)) {
                    if (rate <= 0.0)
                        return fail(u"No net counts of " + step->step + u" in its region on beam " + beamText,
                                    progress, step->step, beamText, iterationText);
                    table[id] = {rate, table.count(id) ? table[id].second : 0.0};
                }
                ++done;
            }
            tables[static_cast<std::size_t>(b)] = std::move(table);
        }
    }
    if (Aborted()) return fail(kUserAborted, 100, {}, {}, {});
    for (int b = 0; b < beams; ++b) {
        if (stepsOfBeam[static_cast<std::size_t>(b)].empty()) continue;
        calculation->SetPureRateFactors(tables[static_cast<std::size_t>(b)], b);
        calculation->SetFactorSetStatus(b, CCalculationModule::kFactorSetCalculated);
    }
    if (!methodPath.empty()) calculation->SetSettingsFile(plat::ToUtf8(methodPath));
    if (!calculation->SaveFile()) return fail(u"The method file could not be written: " + methodPath, 100, {}, {}, {});
    if (m_statusSink) {
        CalculationStatusEvent event;
        event.m_progress = 100;
        event.m_text = u"Factors written";
        m_statusSink(event);
    }
    m_abortCalc = false;
    return true;
}
