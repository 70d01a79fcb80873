// An empirical model: its standards and curves, the points of a curve from the standards' shots
// and the least-squares fit of its factor.
#include "calc/FactorSetProcedure.h"
#include "calc/CalcSpectrum.h"
#include "calc/CalibrationShot.h"
#include "calc/CalibrationShotLibrary.h"
#include "calc/ElementLines.h"
#include "calc/EmpiricalFactor.h"
#include "calc/RegionIntegral.h"
#include "calc/SpectrumBackground.h"
#include "platform/Text.h"
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Half the width of an element's region: about the detector's resolution at its line.
constexpr double kRegionHalfWidthKeV = 0.2;
// The tube's anode (rhodium) and its Compton peak at the 90 degree geometry, broadened.
constexpr int kAnode = 45;
constexpr double kComptonHalfWidthKeV = 0.6;
constexpr int kBackgroundWindow = 40;

double ComptonEnergyKeV() {
    for (const EmissionLine& line : CElementLines::Lines(kAnode))
        if (std::strncmp(line.name, "Ka", 2) == 0) return line.energyKeV / (1.0 + line.energyKeV / 511.0);
    return 0.0;
}

// The rate a curve reads from a shot; false when the shot gives none (no counts, no live time,
// or a normalisation rate of 0).
bool ShotRate(const CCalibrationShot& shot, int z, int rateType, bool normaliseToTotal, bool compton, double& rate) {
    const CalShotSpectrum& s = shot.m_spectrum;
    if (s.counts.empty() || !(s.liveSeconds > 0.0) || !(s.gainKeV > 0.0)) return false;
    CalcSpectrum spectrum;
    spectrum.counts.assign(s.counts.begin(), s.counts.end());
    spectrum.offsetKeV = s.offsetKeV;
    spectrum.gainKeV = s.gainKeV;
    spectrum.liveTimeSeconds = s.liveSeconds;
    const std::vector<double> background = CSpectrumBackground::Estimate(spectrum.counts, kBackgroundWindow);
    const double energy = CElementLines::AnalysisEnergy(z);
    const RegionCounts counts =
        CRegionIntegral::Integrate(spectrum, background, energy - kRegionHalfWidthKeV, energy + kRegionHalfWidthKeV);
    rate = (rateType == kCalcResultRawRate ? counts.gross : counts.net) / s.liveSeconds;
    // Adjusted: per µA of tube current, so shots at other currents compare.
    if (rateType == kCalcResultAdjustedRate) {
        if (!(shot.m_condition.m_uA > 0.0f)) return false;
        rate /= shot.m_condition.m_uA;
    }
    double divisor = 1.0;
    if (normaliseToTotal) {
        double total = 0.0;
        for (double c : spectrum.counts) total += c;
        divisor = total / s.liveSeconds;
    } else if (compton) {
        const double e = ComptonEnergyKeV();
        divisor = CRegionIntegral::Integrate(spectrum, background, e - kComptonHalfWidthKeV, e + kComptonHalfWidthKeV)
                      .gross / s.liveSeconds;
    }
    if (!(divisor > 0.0)) return false;
    rate /= divisor;
    return std::isfinite(rate);
}

// Solves the normal equations a x = b (n at most 3) by Gaussian elimination with pivoting.
bool Solve(std::vector<std::vector<double>> a, std::vector<double> b, std::vector<double>& x) {
    const std::size_t n = b.size();
    for (std::size_t c = 0; c < n; ++c) {
        std::size_t pivot = c;
        for (std::size_t r = c + 1; r < n; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
        if (std::fabs(a[pivot][c]) < 1e-300) return false;
        std::swap(a[c], a[pivot]);
        std::swap(b[c], b[pivot]);
        for (std::size_t r = c + 1; r < n; ++r) {
            const double f = a[r][c] / a[c][c];
            for (std::size_t k = c; k < n; ++k) a[r][k] -= f * a[c][k];
            b[r] -= f * b[c];
        }
    }
    x.assign(n, 0.0);
    for (std::size_t i = n; i-- > 0;) {
        double sum = b[i];
        for (std::size_t k = i + 1; k < n; ++k) sum -= a[i][k] * x[k];
        x[i] = sum / a[i][i];
    }
    return std::all_of(x.begin(), x.end(), [](double v) { return std::isfinite(v); });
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

void CFactorSetProcedure::UpdateShotsFromCalibrationShotLibrary(const CCalibrationShotLibrary& library, int) {
    for (const auto& step : m_steps) step->UpdateShots(library);
}

bool CFactorSetProcedure::GetEmpiricalPredictedConcentrationOrRateForCurve(
    int beam, const CCalculationModule*, int rateType, bool normaliseToTotal, bool compton, const std::u16string& curveName,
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
        double rate = 0.0;
        if (!shot || beam != step->m_beamNumber || !ShotRate(*shot, z, rateType, normaliseToTotal, compton, rate)) continue;
        x.push_back(concentration);
        y.push_back(rate);
        error.push_back(assayError);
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
    // Unknowns: the powers of x the fit uses (c0 left out with a zero offset).
    std::vector<int> powers;
    if (!zeroOffset) powers.push_back(0);
    powers.push_back(1);
    if (!linear) powers.push_back(2);
    if (x.size() < powers.size()) {
        status = 2;
        return {};
    }
    const std::size_t n = powers.size();
    std::vector<std::vector<double>> a(n, std::vector<double>(n, 0.0));
    std::vector<double> b(n, 0.0);
    for (std::size_t p = 0; p < x.size(); ++p)
        for (std::size_t i = 0; i < n; ++i) {
            const double fi = std::pow(x[p], powers[i]);
            b[i] += fi * y[p];
            for (std::size_t k = 0; k < n; ++k) a[i][k] += fi * std::pow(x[p], powers[k]);
        }
    std::vector<double> solved;
    if (!Solve(a, b, solved)) {
        status = 3;
        return {};
    }
    std::vector<double> coefficients(linear ? 2 : 3, 0.0);
    for (std::size_t i = 0; i < n; ++i) coefficients[static_cast<std::size_t>(powers[i])] = solved[i];
    status = 0;
    return coefficients;
}
