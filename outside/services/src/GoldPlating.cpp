// The gold-plating check of a gold-bearing result.
#include "GoldPlating.h"
#include <algorithm>
#include <cmath>

namespace goldplating {

namespace {
constexpr int kGold = 79;
// The Au L-alpha1 and L-beta1 lines, counted over about a detector FWHM each: counts of a
// window, unlike fitted peak areas, keep their Poisson noise, and the bulk's spectrum is counted
// alike, so what else falls in a window (Zn K-beta beside Au L-alpha) is in both.
constexpr double kLaKeV = 9.713, kLbKeV = 11.443, kHalfWidthKeV = 0.09;
// A uniform calculation reads Pt or Hg of 0.4 to 0.65 of the Au read times its L-line misfit
// from gold layers of 0.2 to 5 mg/cm2 over brass, silver and nickel: a standard deviation of half
// that product covers such a reading and puts it well under the 3-sigma limit.
constexpr double kNeighbourPerMisfit = 0.5;
constexpr int kNeighbours[] = {78, 80};

double WindowCounts(const std::vector<double>& counts, const CalcSpectrum& scale, double centreKeV) {
    if (!(scale.gainKeV > 0.0)) return 0.0;
    const auto first = static_cast<long>(std::ceil((centreKeV - kHalfWidthKeV - scale.offsetKeV) / scale.gainKeV));
    const auto last = static_cast<long>(std::floor((centreKeV + kHalfWidthKeV - scale.offsetKeV) / scale.gainKeV));
    double sum = 0.0;
    for (long c = std::max(first, 0L); c <= last && c < static_cast<long>(counts.size()); ++c)
        sum += counts[static_cast<std::size_t>(c)];
    return sum;
}
}  // namespace

Misfit Measure(const std::vector<ElementConcentration>& concentrations, const CalcSpectrum& spectrum,
               const sim::BeamSettings& beam, const sim::SpectrumSynthesizer& instrument) {
    Misfit out;
    sim::ReferenceSample bulk("measured", "alloy");
    double total = 0.0;
    for (const ElementConcentration& e : concentrations)
        if (!e.belowLod && e.fraction > 0.0) {
            bulk.elements.push_back({e.z, e.fraction});
            total += e.fraction;
            if (e.z == kGold) out.gold = e.fraction;
        }
    if (!(out.gold > 0.0) || !(total > 0.0) || spectrum.counts.empty()) return out;
    for (sim::ElementFraction& e : bulk.elements) e.massFraction /= total;
    sim::BeamSettings expectedBeam = beam;
    expectedBeam.liveTimeSeconds = spectrum.liveTimeSeconds;
    const std::vector<double> expected = instrument.Expected(bulk, expectedBeam);
    const double la = WindowCounts(spectrum.counts, spectrum, kLaKeV), lb = WindowCounts(spectrum.counts, spectrum, kLbKeV);
    const double bulkLa = WindowCounts(expected, spectrum, kLaKeV), bulkLb = WindowCounts(expected, spectrum, kLbKeV);
    if (la <= 0.0 || lb <= 0.0 || bulkLa <= 0.0 || bulkLb <= 0.0) return out;
    out.valid = true;
    out.excess = (la / lb) / (bulkLa / bulkLb) - 1.0;
    out.sigma = (la / lb) / (bulkLa / bulkLb) * std::sqrt(1.0 / la + 1.0 / lb);
    return out;
}

bool Possible(const Misfit& misfit) {
    return misfit.valid && misfit.excess > std::max(0.05, 3.0 * misfit.sigma);
}

void AddToNeighbourErrors(const Misfit& misfit, std::vector<ElementConcentration>& concentrations) {
    if (!misfit.valid) return;
    // A misfit within its noise is a bulk's.
    const double beyondNoise = std::max(0.0, std::fabs(misfit.excess) - 3.0 * misfit.sigma);
    const double systematic = kNeighbourPerMisfit * beyondNoise * misfit.gold;
    if (!(systematic > 0.0)) return;
    for (ElementConcentration& e : concentrations) {
        if (std::find(std::begin(kNeighbours), std::end(kNeighbours), e.z) == std::end(kNeighbours)) continue;
        e.error2s = 2.0 * std::hypot(e.error2s / 2.0, systematic);
        e.lod = std::hypot(e.lod, 3.0 * systematic);
        e.belowLod = BelowDetectionLimit(e.fraction, e.lod);
    }
}

}  // namespace goldplating
