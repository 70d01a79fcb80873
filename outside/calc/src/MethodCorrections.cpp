// The method's Compton, Cl, low-Pb and surface corrections of a test's readings.
#include "calc/MethodCorrections.h"
#include "calc/CalculationModule.h"
#include "calc/SensitivityCalibration.h"
#include "calc/XrfPhysics.h"
#include <cmath>

namespace {

// Corrects readings in place, row by row, with the factors the method holds for the row's beam and
// region. The Compton, chlorine, low-Pb and surface steps run in that order, each on the fraction
// the step before left. A row without a valid beam or region ID stays as it was.
constexpr int kChlorine = 17;

// A zero, negative or NaN first factor makes the entry count as absent; the second may have either
// sign.
bool Usable(const std::pair<double, double>& factor) {
    return factor.first > 0.0 && std::isfinite(factor.first) && std::isfinite(factor.second);
}

// The row's reading becomes `fraction`; its error and limit keep their share of it.
void Rescale(ElementConcentration& row, double fraction) {
    // From 0.02 to 0.03 the scale is 1.5, so an error of 0.002 becomes 0.003. A reading of zero
    // gives no ratio, so its error and limit stay.
    if (row.fraction > 0.0 && std::isfinite(fraction)) {
        const double scale = fraction / row.fraction;
        row.error2s *= std::fabs(scale);
        row.lod *= std::fabs(scale);
    }
    row.fraction = fraction;
}

// The net rate of an element's region in a beam's spectrum (counts per live second).
double NetRateOf(const CalcCorrectedBeam& beam, int z) {
    if (!beam.calibration || !beam.spectrum) return 0.0;
    const std::vector<ElementConcentration> relative = beam.calibration->Quantify(*beam.spectrum);
    for (const ElementConcentration& r : relative)
        if (r.z == z) return r.fraction * beam.calibration->Sensitivity(z);
    return 0.0;
}

}  // namespace

void ApplyMethodCorrections(const CCalculationModule& method, const std::vector<CalcCorrectedBeam>& beams,
                            const std::vector<std::size_t>& beamOf, std::vector<ElementConcentration>& rows) {
    double chlorine = 0.0;
    // In percent, like the threshold it is compared with, and taken before the loop so that
    // corrections to the chlorine row don't alter it.
    for (const ElementConcentration& row : rows)
        if (row.z == kChlorine) chlorine = std::max(row.fraction, 0.0) * 100.0;
    // The Compton rate of each beam, measured once when a table asks for it.
    std::vector<double> comptonRate(beams.size(), -1.0);
    for (std::size_t r = 0; r < rows.size() && r < beamOf.size(); ++r) {
        if (beamOf[r] >= beams.size()) continue;
        const CalcCorrectedBeam& beam = beams[beamOf[r]];
        ElementConcentration& row = rows[r];
        std::string id;
        if (!method.GetRegionID(beam.beam, row.z, id)) continue;
        auto entry = [&](const CalcFactorTable& table) {
            const auto it = table.find(id);
            return it != table.end() && Usable(it->second) ? &it->second : nullptr;
        };
        if (const auto* compton = entry(method.GetComptonFactors(beam.beam))) {
            double& rate = comptonRate[beamOf[r]];
            // A negative rate means not yet measured. A zero from a missing model or spectrum is
            // kept too and skips the step.
            if (rate < 0.0) rate = beam.model && beam.spectrum ? XrfMeasuredComptonRate(*beam.model, *beam.spectrum) : 0.0;
            // Replaces the reading instead of scaling it: factors 2 and 0.5 with rates 3 and 10
            // give 1.1 percent, stored as 0.011.
            if (rate > 0.0) Rescale(row, (compton->first * NetRateOf(beam, row.z) / rate + compton->second) / 100.0);
        }
        if (const auto* cl = entry(method.GetClExponentialCorrectionFactors(beam.beam)); cl && row.z != kChlorine)
            if (chlorine > cl->second) Rescale(row, row.fraction * std::exp(cl->first * (chlorine - cl->second)));
        // The limit is tested on the fraction as the earlier steps left it.
        if (const auto* lowPb = entry(method.GetLowPbSolderFactors(beam.beam)); lowPb && row.fraction < kLowContentFraction)
            Rescale(row, row.fraction * lowPb->first);
        if (const auto* surface = entry(method.GetSurfaceCaliFactors(beam.beam)))
            Rescale(row, row.fraction * surface->first + surface->second / 100.0);
    }
}

