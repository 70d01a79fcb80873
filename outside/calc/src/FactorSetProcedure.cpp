// An empirical model: its standards and curves, the points of a curve from the standards' shots
// and the least-squares fit of its factor.
#include "calc/FactorSetProcedure.h"
#include "calc/CalcSpectrum.h"
#include "calc/CalibrationShot.h"
#include "calc/CalibrationShotLibrary.h"
#include "calc/CalculationModule.h"
#include "calc/EnergyScaleCorrection.h"
#include "calc/ElementLines.h"
#include "calc/EmpiricalCurveFit.h"
#include "calc/EmpiricalFactor.h"
#include "calc/EmpiricalRates.h"
#include "platform/Text.h"
#include <algorithm>
#include <cmath>

namespace {

// The rate a curve reads from a step's shot of a mode beam (1 up), its spectrum read as a test of
// that beam of the calculation's mode reads it (as measured without a calculation), with its
// counting error; false when the shot gives none (no counts, no live time, or a normalisation rate
// of 0).
bool ShotRate(const CCalibrationStep& step, const CCalibrationShot& shot, const CCalculationModule* calculation, int beam,
              int z, int rateType, bool normaliseToTotal, bool compton, EmpiricalRate& rate) {
    QelMode* mode = calculation ? calculation->GetMode() : nullptr;
    // The scale is found by the standard's own lines.
    std::vector<int> elements;
    for (const CAssay& assay : step.m_assays)
        if (const int element = CElementLines::AtomicNumber(plat::ToUtf8(assay.m_symbol)); element > 0)
            elements.push_back(element);
    const CalcSpectrum spectrum =
        calculation ? CEnergyScaleCorrection::CorrectedShot(*calculation, mode, CCalculationModule::BeamIndexOf(mode, beam),
                                                            shot.m_spectrum, elements)
                    : shot.m_spectrum.ToCalc();
    const bool adjusted = rateType == kCalcResultAdjustedRate;
    if (!EmpiricalElementRate(spectrum, z, adjusted ? kCalcResultNetRate : rateType, normaliseToTotal, compton, rate))
        return false;
    // Adjusted: per µA of tube current, so shots at other currents compare.
    if (adjusted) {
        if (!(shot.m_condition.m_uA > 0.0f)) return false;
        rate.value /= shot.m_condition.m_uA;
        rate.error /= shot.m_condition.m_uA;
    }
    return std::isfinite(rate.value);
}

} // namespace

std::u16string CFactorSetProcedure::CreateProcedureNameForMethod(const std::u16string&, const std::u16string& model) {
    return model;
}

CFactorSetStep* CFactorSetProcedure::GetFactorSetStep(int index) const {
    return index >= 0 && index < GetNumberOfFactorSetSteps() ? m_steps[static_cast<std::size_t>(index)].get() : nullptr;
}

CFactorSetStep* CFactorSetProcedure::FindFactorSetStep(const std::u16string& name, int) const {
    for (const auto& step : m_steps)
        if (plat::EqualsNoCase(step->m_name, name)) return step.get();
    return nullptr;
}

CFactorSetStep* CFactorSetProcedure::AddFactorSetStep(std::unique_ptr<CFactorSetStep> step) {
    if (!step) return nullptr;
    m_steps.push_back(std::move(step));
    return m_steps.back().get();
}

CFactorSetStep* CFactorSetProcedure::AddFactorSetStepUnique(std::unique_ptr<CFactorSetStep> step) {
    if (!step) return nullptr;
    if (CFactorSetStep* present = FindFactorSetStep(step->m_name)) return present;
    return AddFactorSetStep(std::move(step));
}

bool CFactorSetProcedure::RemoveStepAt(int index) {
    CFactorSetStep* step = GetFactorSetStep(index);
    if (!step) return false;
    // The curves refer to the step: they let go of it before it goes.
    for (const auto& curve : m_curves) curve->RemoveAssociatedFactorStep(step);
    m_steps.erase(m_steps.begin() + index);
    return true;
}

CFactorSetCurve* CFactorSetProcedure::GetFactorSetCurve(int index) const {
    return index >= 0 && index < GetNumberOfFactorSetCurves() ? m_curves[static_cast<std::size_t>(index)].get() : nullptr;
}

CFactorSetCurve* CFactorSetProcedure::FindFactorSetCurve(const std::u16string& name) const {
    for (const auto& curve : m_curves)
        if (plat::EqualsNoCase(curve->m_name, name)) return curve.get();
    return nullptr;
}

CFactorSetCurve* CFactorSetProcedure::AddFactorSetCurve(std::unique_ptr<CFactorSetCurve> curve) {
    if (!curve) return nullptr;
    m_curves.push_back(std::move(curve));
    return m_curves.back().get();
}

bool CFactorSetProcedure::RemoveFactorSetCurveAt(int index) {
    if (!GetFactorSetCurve(index)) return false;
    m_curves.erase(m_curves.begin() + index);
    return true;
}

void CFactorSetProcedure::UpdateShotsFromCalibrationShotLibrary(const CCalibrationShotLibrary& library, int mode) {
    for (const auto& step : m_steps)
        if (m_factory)
            step->UpdateShots(library, CCalibrationStep::FactoryShotText(mode, step->m_beamNumber));
        else
            step->UpdateShots(library);
}

bool CFactorSetProcedure::GetEmpiricalPredictedConcentrationOrRateForCurve(
    int beam, const CCalculationModule* calculation, int rateType, bool normaliseToTotal, bool compton, const std::u16string& curveName,
    const CEmpiricalFactor*, std::vector<double>& x, std::vector<double>& y, std::vector<double>& error,
    std::vector<DATA_POINT>& points) const {
    x.clear();
    y.clear();
    error.clear();
    points.clear();
    const CFactorSetCurve* curve = FindFactorSetCurve(curveName);
    if (!curve) return false;
    const int z = CElementLines::AtomicNumber(plat::ToUtf8(curveName));
    if (z <= 0) return true;
    for (int i = 0; i < curve->GetNumberOfAssociatedFactorSteps(); ++i) {
        const CFactorSetStep* step = curve->GetAssociatedFactorStep(i);
        double concentration = 0.0, assayError = 0.0;
        if (!step->GetAssayForElement(curveName, concentration, assayError, 0)) continue;
        // The newest shot of the step for the beam gives the point.
        const CCalibrationShot* shot = nullptr;
        for (int s = step->GetNumberOfCalibrationShots(); s-- > 0 && !shot;) shot = step->GetCalibrationShot(s);
        EmpiricalRate rate;
        if (!shot || beam != step->m_beamNumber ||
            !ShotRate(*step, *shot, calculation, beam, z, rateType, normaliseToTotal, compton, rate))
            continue;
        x.push_back(concentration);
        y.push_back(rate.value);
        // The error of y, the rate's counting error, is what the fit weighs by.
        error.push_back(rate.error);
        points.push_back({i, false});
    }
    return true;
}

std::vector<double> CFactorSetProcedure::CalcEmpiricalFactor(const CCalculationModule* calculation, int rateType,
                                                             bool normaliseToTotal, bool compton,
                                                             const std::u16string& curve, bool linear, bool zeroOffset,
                                                             int& status, bool) const {
    std::vector<double> x, y, error;
    std::vector<DATA_POINT> points;
    if (!GetEmpiricalPredictedConcentrationOrRateForCurve(1, calculation, rateType, normaliseToTotal, compton, curve,
                                                          nullptr, x, y, error, points)) {
        status = 1;
        return {};
    }
    std::vector<double> coefficients = calc::FitEmpiricalCurve(x, y, error, linear, zeroOffset, status);
    if (status == calc::kEmpiricalFitSingular) status = 3;
    return coefficients;
}

CCalibrationStep* CFactorSetProcedure::GetStep(int index) const { return GetFactorSetStep(index); }
