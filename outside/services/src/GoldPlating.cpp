// The gold-plating check of a gold-bearing result.
#include "GoldPlating.h"
#include "calc/ElementLines.h"
#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

namespace goldplating {

namespace {
constexpr int kSilver = 47;
// The Au L-alpha1 and L-beta1 lines, counted over about a detector FWHM each: counts of a
// window, unlike fitted peak areas, keep their Poisson noise, and the bulk's spectrum is counted
// alike, so what else falls in a window (Zn K-beta beside Au L-alpha) is in both.
constexpr double kLaKeV = 9.713, kLbKeV = 11.443, kHalfWidthKeV = 0.09;
// The readings a uniform calculation makes of a gold layer's L-line misfit, per Au read times
// the misfit beyond its noise, from layers of 0.2 to 5 mg/cm2 over brass, bronze, silver, nickel
// and steel: Pt and Hg 0.4 to 0.65 (the L lines beside Au's), Pb 0.03 to 0.05, Br 0.02 to 0.05
// (0.13 in the alloy mode's method) and Sr 0.015 to 0.02 (lines among Au's L-beta and L-gamma).
// Bulk golds read none of them. A standard deviation of about three quarters of the largest
// covers such a reading and puts it well under the 3-sigma limit. (Where the method reads Au by
// its L-beta1, the fit itself takes the layer's L3 lines at their misfit: LayerMisfit.)
struct Neighbour {
    int z;
    double perMisfit;
};
constexpr Neighbour kNeighbours[] = {{78, 0.5}, {80, 0.5}, {82, 0.035}, {35, 0.1}, {38, 0.015}};
// Au read by its L-beta1 (an L2 line): a layer's L3 lines are then the fit's to take at their
// excess, but Br K-alpha, on the Au L3 edge, still reads 0.13 to 0.3 of the Au read times the
// whole misfit over brass, nickel and steel, which taking the L3 lines at their excess does not
// remove; also where the misfit beyond its noise is small. Only where the layer shows: a bulk's
// Br keeps the error of its counts.
constexpr Neighbour kLBetaNeighbours[] = {{35, 0.6}};
// Silver under the layer: its L lines (3 to 3.7 keV) pass the gold the less the lower they lie,
// so the L-alpha's shortfall against a bulk's comes with a surplus above it, read as K and Ca: K
// 0.050 to 0.055 of the Ag read times the shortfall beyond its noise from 0.1 to 5 mg/cm2 over
// silvers of 50 to 100 %, Ca 0.002 to 0.008. Bulk silvers read neither.
constexpr double kAgLaKeV = 2.984;
constexpr Neighbour kSilverNeighbours[] = {{19, 0.04}, {20, 0.006}};

double WindowCounts(const std::vector<double>& counts, const CalcSpectrum& scale, double centreKeV) {
    if (!(scale.gainKeV > 0.0)) return 0.0;
    const auto first = static_cast<long>(std::ceil((centreKeV - kHalfWidthKeV - scale.offsetKeV) / scale.gainKeV));
    const auto last = static_cast<long>(std::floor((centreKeV + kHalfWidthKeV - scale.offsetKeV) / scale.gainKeV));
    double sum = 0.0;
    for (long c = std::max(first, 0L); c <= last && c < static_cast<long>(counts.size()); ++c)
        sum += counts[static_cast<std::size_t>(c)];
    return sum;
}

// A bulk of the detected rows but `leftOut`, normalised; empty without any.
sim::ReferenceSample BulkOf(const std::vector<ElementConcentration>& concentrations, int leftOut) {
    sim::ReferenceSample bulk("measured", "alloy");
    double total = 0.0;
    for (const ElementConcentration& e : concentrations)
        if (!e.belowLod && e.fraction > 0.0 && e.z != leftOut) {
            bulk.elements.push_back({e.z, e.fraction});
            total += e.fraction;
        }
    if (!(total > 0.0)) return sim::ReferenceSample("measured", "alloy");
    for (sim::ElementFraction& e : bulk.elements) e.massFraction /= total;
    return bulk;
}

// The instrument's expected counts of a bulk at the spectrum's beam and live time.
std::vector<double> ExpectedOf(const sim::ReferenceSample& bulk, const CalcSpectrum& spectrum,
                               const sim::BeamSettings& beam, const sim::SpectrumSynthesizer& instrument) {
    sim::BeamSettings expectedBeam = beam;
    expectedBeam.liveTimeSeconds = spectrum.liveTimeSeconds;
    return instrument.Expected(bulk, expectedBeam);
}

// The misfit against a bulk of the detected rows but `leftOut`.
Misfit MeasureWithout(const std::vector<ElementConcentration>& concentrations, const CalcSpectrum& spectrum,
                      const sim::BeamSettings& beam, const sim::SpectrumSynthesizer& instrument, int leftOut) {
    Misfit out;
    const sim::ReferenceSample bulk = BulkOf(concentrations, leftOut);
    for (const ElementConcentration& e : concentrations)
        if (!e.belowLod && e.fraction > 0.0 && e.z != leftOut) {
            if (e.z == kGold) out.gold = e.fraction;
            if (e.z == kSilver) out.silver = e.fraction;
        }
    if (!(out.gold > 0.0) || bulk.elements.empty() || spectrum.counts.empty()) return out;
    const std::vector<double> expected = ExpectedOf(bulk, spectrum, beam, instrument);
    const double la = WindowCounts(spectrum.counts, spectrum, kLaKeV), lb = WindowCounts(spectrum.counts, spectrum, kLbKeV);
    const double bulkLa = WindowCounts(expected, spectrum, kLaKeV), bulkLb = WindowCounts(expected, spectrum, kLbKeV);
    const double agLa = WindowCounts(spectrum.counts, spectrum, kAgLaKeV), bulkAgLa = WindowCounts(expected, spectrum, kAgLaKeV);
    if (out.silver > 0.0 && bulkAgLa > 0.0) {
        out.silverShortfall = 1.0 - agLa / bulkAgLa;
        out.silverSigma = std::sqrt(std::max(agLa, 1.0)) / bulkAgLa;
    }
    if (la <= 0.0 || lb <= 0.0 || bulkLa <= 0.0 || bulkLb <= 0.0) return out;
    out.valid = true;
    out.excess = (la / lb) / (bulkLa / bulkLb) - 1.0;
    out.sigma = (la / lb) / (bulkLa / bulkLb) * std::sqrt(1.0 / la + 1.0 / lb);
    return out;
}
}  // namespace

Misfit Measure(const std::vector<ElementConcentration>& concentrations, const CalcSpectrum& spectrum,
               const sim::BeamSettings& beam, const sim::SpectrumSynthesizer& instrument) {
    return MeasureWithout(concentrations, spectrum, beam, instrument, 0);
}

Misfit LayerMisfit(const std::vector<ElementConcentration>& concentrations, const CalcSpectrum& spectrum,
                   const sim::BeamSettings& beam, const sim::SpectrumSynthesizer& instrument) {
    // Not of a gold read near its limit (ten times it, in noise, is a layer's least): the windows
    // then hold mostly what lies under them, as W L-beta1 of an alloy under L-alpha.
    const auto gold = std::find_if(concentrations.begin(), concentrations.end(),
                                   [](const ElementConcentration& e) { return e.z == kGold; });
    Misfit misfit = MeasureWithout(concentrations, spectrum, beam, instrument, kTungsten);
    misfit.valid = misfit.valid && misfit.excess > 3.0 * misfit.sigma && gold != concentrations.end() &&
                   gold->fraction > 10.0 * gold->lod;
    return misfit;
}

bool Possible(const Misfit& misfit) {
    return misfit.valid && misfit.excess > std::max(0.05, 3.0 * misfit.sigma);
}

namespace {
// A systematic standard deviation of its share of `size` enters the error and the limit of each
// row the table names.
template <std::size_t N>
void Widen(const Neighbour (&table)[N], double size, std::vector<ElementConcentration>& concentrations) {
    if (!(size > 0.0)) return;
    for (ElementConcentration& e : concentrations) {
        const auto n = std::find_if(std::begin(table), std::end(table), [&](const Neighbour& x) { return x.z == e.z; });
        if (n == std::end(table)) continue;
        const double systematic = n->perMisfit * size;
        e.error2s = 2.0 * std::hypot(e.error2s / 2.0, systematic);
        e.lod = std::hypot(e.lod, 3.0 * systematic);
        e.belowLod = BelowDetectionLimit(e.fraction, e.lod);
    }
}
}  // namespace

void AddToNeighbourErrors(const Misfit& misfit, std::vector<ElementConcentration>& concentrations,
                          const Misfit& layerByLBeta) {
    // A misfit within its noise is a bulk's.
    if (misfit.valid)
        Widen(kNeighbours, std::max(0.0, std::fabs(misfit.excess) - 3.0 * misfit.sigma) * misfit.gold, concentrations);
    if (layerByLBeta.valid)
        Widen(kLBetaNeighbours, layerByLBeta.excess * layerByLBeta.gold, concentrations);
    Widen(kSilverNeighbours, std::max(0.0, misfit.silverShortfall - 3.0 * misfit.silverSigma) * misfit.silver,
          concentrations);
}

namespace {
// The make-up the layer lies on: the rows read at this or more (what it misreads is less).
constexpr double kMakeUpFraction = 0.01;
// A base element's K-beta1 and the K-alpha under it of a lesser row are one pair within this.
constexpr double kUnderKBetaKeV = 0.2;
// The layers the mass is sought among (mg/cm2), and the steps of the search.
constexpr double kThinnestLayer = 0.01, kThickestLayer = 50.0;
constexpr int kLayerSteps = 24;
// The relative step across which a window's slope in the mass is taken.
constexpr double kMassStep = 0.02;
// What a real layer departs from the calculation's even one by (its roughness, its alloying),
// as a share of the reading it explains: the systematic left after the correction.
constexpr double kLayerModelShare = 0.25;

double KBetaEnergy(int z) {
    for (const EmissionLine& l : CElementLines::Lines(z, 0.0))
        if (std::string_view(l.name) == "Kb1") return l.energyKeV;
    return 0.0;
}
double ReadOf(const std::vector<ElementConcentration>& rows, int z) {
    for (const ElementConcentration& e : rows)
        if (e.z == z) return e.fraction;
    return 0.0;
}

// Whether a row lies under the K-beta of an element of the base read higher than it.
bool UnderKBeta(const sim::ReferenceSample& base, const std::vector<ElementConcentration>& rows,
                const ElementConcentration& row) {
    const double energy = CElementLines::MeasuredByK(row.z) ? CElementLines::AnalysisEnergy(row.z) : 0.0;
    return std::any_of(base.elements.begin(), base.elements.end(), [&](const sim::ElementFraction& m) {
        return m.z != row.z && CElementLines::MeasuredByK(m.z) && std::fabs(KBetaEnergy(m.z) - energy) < kUnderKBetaKeV &&
               ReadOf(rows, m.z) > row.fraction;
    });
}
}  // namespace

std::optional<LayeredItem> LayeredItemOf(const Misfit& misfit, const std::vector<ElementConcentration>& concentrations,
                                         const CalcSpectrum& spectrum, const sim::BeamSettings& beam,
                                         const sim::SpectrumSynthesizer& instrument) {
    if (!Possible(misfit) || spectrum.counts.empty()) return std::nullopt;
    // The make-up: its main rows, without the layer's gold.
    sim::ReferenceSample uniform("measured", "alloy"), layered("measured", "alloy");
    double total = 0.0, base = 0.0;
    for (const ElementConcentration& e : concentrations)
        if (!e.belowLod && e.fraction >= kMakeUpFraction) {
            uniform.elements.push_back({e.z, e.fraction});
            total += e.fraction;
            if (e.z != kGold) {
                layered.elements.push_back({e.z, e.fraction});
                base += e.fraction;
            }
        }
    if (!(total > 0.0) || !(base > 0.0)) return std::nullopt;
    for (sim::ElementFraction& e : uniform.elements) e.massFraction /= total;
    for (sim::ElementFraction& e : layered.elements) e.massFraction /= base;
    // Nothing to correct (a brass, a nickel): no search.
    if (std::none_of(concentrations.begin(), concentrations.end(),
                     [&](const ElementConcentration& e) { return UnderKBeta(layered, concentrations, e); }))
        return std::nullopt;
    layered.layer = {{kGold, 1.0}};
    // The layer's mass is the one most likely to give the counts of both Au windows. Their ratio
    // alone has a most near 0.2 mg/cm2 around which it hardly moves, so that a thin layer's mass
    // read from it spread from a twentieth to twice its own; the counts grow with the mass at
    // every thickness, a thin layer's in proportion.
    const double measuredLa = WindowCounts(spectrum.counts, spectrum, kLaKeV);
    const double measuredLb = WindowCounts(spectrum.counts, spectrum, kLbKeV);
    auto windowsAt = [&](double mass) {
        layered.layerMgPerCm2 = mass;
        const std::vector<double> expected = ExpectedOf(layered, spectrum, beam, instrument);
        return std::pair{WindowCounts(expected, spectrum, kLaKeV), WindowCounts(expected, spectrum, kLbKeV)};
    };
    auto logLikelihood = [&](double logMass) {
        const auto [la, lb] = windowsAt(std::exp(logMass));
        if (!(la > 0.0) || !(lb > 0.0)) return -HUGE_VAL;
        return measuredLa * std::log(la) - la + measuredLb * std::log(lb) - lb;
    };
    // Golden-section search over the log of the mass: each window's expectation rises with the
    // mass, so the likelihood has one most.
    const double golden = 0.5 * (std::sqrt(5.0) - 1.0);
    double low = std::log(kThinnestLayer), high = std::log(kThickestLayer);
    double a = high - golden * (high - low), b = low + golden * (high - low);
    double atA = logLikelihood(a), atB = logLikelihood(b);
    for (int step = 0; step < kLayerSteps; ++step) {
        if (atA < atB) {
            low = a;
            a = b;
            atA = atB;
            b = low + golden * (high - low);
            atB = logLikelihood(b);
        } else {
            high = b;
            b = a;
            atB = atA;
            a = high - golden * (high - low);
            atA = logLikelihood(a);
        }
    }
    const double mass = std::exp(0.5 * (low + high));
    if (!std::isfinite(atA) || mass <= kThinnestLayer * 1.01 || mass >= kThickestLayer * 0.99)
        return std::nullopt;  // no layer explains it
    // The mass's counting standard deviation: the inverse root of the two windows' Fisher
    // information, each window's slope taken across a small step.
    const auto [upLa, upLb] = windowsAt(mass * (1.0 + kMassStep));
    const auto [downLa, downLb] = windowsAt(mass * (1.0 - kMassStep));
    const auto [la, lb] = windowsAt(mass);
    const double slopeLa = (upLa - downLa) / (2.0 * kMassStep * mass), slopeLb = (upLb - downLb) / (2.0 * kMassStep * mass);
    const double information = (la > 0.0 ? slopeLa * slopeLa / la : 0.0) + (lb > 0.0 ? slopeLb * slopeLb / lb : 0.0);
    layered.layerMgPerCm2 = mass;
    const double massSigma = information > 0.0 ? 1.0 / std::sqrt(information) : mass;
    return LayeredItem{std::move(uniform), std::move(layered), massSigma};
}

void CorrectUnderKBeta(const LayeredItem& item, const std::vector<ElementConcentration>& plated,
                       const std::vector<ElementConcentration>& even, std::vector<ElementConcentration>& concentrations) {
    for (ElementConcentration& e : concentrations) {
        // Only what lies under the K-beta of a base element read higher than it: near the gold's
        // own lines the calculation takes them as the method says (their line group, their
        // neighbours' widening), and a K-beta's excess is a share of its element's content.
        if (!UnderKBeta(item.layered, concentrations, e)) continue;
        const double amount = ReadOf(plated, e.z) - ReadOf(even, e.z);
        e.fraction -= amount;
        // The K-beta's excess grows at most in proportion to the layer's mass (in proportion for
        // a thin one), so the mass's counting noise carries this share of it.
        const double mass = item.layered.layerMgPerCm2;
        const double fromMass = mass > 0.0 ? std::fabs(amount) * item.massSigma / mass : 0.0;
        const double systematic = std::hypot(kLayerModelShare * std::fabs(amount), fromMass);
        e.error2s = 2.0 * std::hypot(e.error2s / 2.0, systematic);
        e.lod = std::hypot(e.lod, 3.0 * systematic);
        e.belowLod = BelowDetectionLimit(e.fraction, e.lod);
    }
}

}  // namespace goldplating
