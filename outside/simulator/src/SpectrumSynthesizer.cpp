// Spectrum synthesis of the simulated instrument. Line intensities are proportional to the
// element's mass fraction (no absorption in the sample), so a calibration made from pure-element
// spectra holds for every sample; scatter and continuum follow the sample's matrix.
#include "simulator/SpectrumSynthesizer.h"
#include <xraylib.h>
#include <algorithm>
#include <cmath>

namespace sim {

namespace {

// The lines synthesised for every element: K, L and M series.
constexpr int kLines[] = {KL3_LINE, KL2_LINE, KM3_LINE, KM2_LINE, KN3_LINE,
                          L3M5_LINE, L3M4_LINE, L2M4_LINE, L3N5_LINE, L2N4_LINE, L3M1_LINE, L1M3_LINE, L1M2_LINE,
                          M5N7_LINE, M4N6_LINE};
constexpr double kNominalUA = 10.0;
constexpr double kPureFeKa1Rate = 1.0e5;    // counts per second at the nominal current and 40 kV
constexpr double kScatterScale = 1.6e5;     // scatter counts per second per unit of sigma/mu
constexpr double kContinuumScale = 3.0e3;   // continuum counts per second per keV per unit of sigma/mu
constexpr double kComptonAngleCos = 0.0;    // 90 degree geometry
constexpr double kLowCutKeV = 0.25;

double Efficiency(double e) {
    if (e <= 0.0)
        return 0.0;
    // Entrance window below, crystal thickness above.
    return std::exp(-std::pow(1.0 / e, 3.0)) * (1.0 - std::exp(-std::pow(30.0 / e, 2.5)));
}

// The excitation: tube continuum (Kramers) over a grid, weighted, plus the anode's K lines.
template <typename F>
double OverExcitation(double kV, int anode, F crossSection) {
    double sum = 0.0;
    const double step = 0.25;
    for (double e = 1.0 + step / 2; e < kV; e += step)
        sum += crossSection(e) * (kV - e) / e * step;
    if (kV > EdgeEnergy(anode, K_SHELL, nullptr)) {
        double over = kV / EdgeEnergy(anode, K_SHELL, nullptr) - 1.0;
        sum += 2.0 * over * crossSection(LineEnergy(anode, KA_LINE, nullptr));
    }
    return sum;
}

double ComptonEnergy(double e) {
    return e / (1.0 + e / 511.0 * (1.0 - kComptonAngleCos));
}

}  // namespace

SpectrumSynthesizer::SpectrumSynthesizer(DetectorSettings detector, int tubeAnodeZ)
    : detector_(detector), anode_(tubeAnodeZ) {}

double SpectrumSynthesizer::FwhmAt(double energyKeV) const {
    // Electronic noise and Fano statistics (Si: 3.65 eV per pair, Fano 0.115).
    const double fano = 2.3548 * 2.3548 * 0.115 * 0.00365;
    double noise2 = detector_.fwhmAtMnKaKeV * detector_.fwhmAtMnKaKeV - fano * 5.895;
    return std::sqrt(std::max(noise2, 1e-6) + fano * std::max(energyKeV, 0.0));
}

double SpectrumSynthesizer::LineRate(int z, int line, double kV) const {
    auto raw = [this](int zz, int ln, double v) {
        double energy = LineEnergy(zz, ln, nullptr);
        if (energy <= 0.0)
            return 0.0;
        double sum = OverExcitation(v, anode_, [&](double e) { return CS_FluorLine_Kissel(zz, ln, e, nullptr); });
        return sum * Efficiency(energy);
    };
    // Scaled so that pure iron's Ka1 gives its nominal rate at 40 kV.
    double reference = raw(26, KL3_LINE, 40.0);
    return reference > 0.0 ? kPureFeKa1Rate * raw(z, line, kV) / reference : 0.0;
}

void SpectrumSynthesizer::AddGaussian(std::vector<double>& spectrum, double energy, double counts,
                                      double sigmaKeV) const {
    if (counts <= 0.0 || sigmaKeV <= 0.0)
        return;
    const double g = detector_.gainKeV;
    const int n = static_cast<int>(spectrum.size());
    double centre = (energy - detector_.offsetKeV) / g;
    double sigmaCh = sigmaKeV / g;
    int first = std::max(0, static_cast<int>(std::floor(centre - 6 * sigmaCh)));
    int last = std::min(n - 1, static_cast<int>(std::ceil(centre + 6 * sigmaCh)));
    const double k = 1.0 / (std::sqrt(2.0) * sigmaCh);
    for (int i = first; i <= last; ++i) {
        double lo = (i - 0.5 - centre) * k;
        double hi = (i + 0.5 - centre) * k;
        spectrum[i] += counts * 0.5 * (std::erf(hi) - std::erf(lo));
    }
}

std::vector<double> SpectrumSynthesizer::Expected(const ReferenceSample& sample, const BeamSettings& beam) const {
    std::vector<double> spectrum(static_cast<std::size_t>(std::max(detector_.channels, 0)), 0.0);
    if (spectrum.empty() || beam.kV <= 0.0 || beam.liveTimeSeconds <= 0.0)
        return spectrum;
    const double exposure = beam.liveTimeSeconds * beam.uA / kNominalUA;

    for (const ElementFraction& element : sample.elements) {
        for (int line : kLines) {
            double energy = LineEnergy(element.z, line, nullptr);
            if (energy < kLowCutKeV)
                continue;
            double counts = LineRate(element.z, line, beam.kV) * element.massFraction * exposure;
            AddGaussian(spectrum, energy, counts, FwhmAt(energy) / 2.3548);
        }
    }

    // Matrix cross-sections: scatter per unit of attenuation (a thick sample).
    auto mix = [&](auto&& f, double e) {
        double s = 0.0;
        for (const ElementFraction& element : sample.elements)
            s += element.massFraction * f(element.z, e);
        return s;
    };
    auto rayl = [](int z, double e) { return CS_Rayl(z, e, nullptr); };
    auto compt = [](int z, double e) { return CS_Compt(z, e, nullptr); };
    auto total = [](int z, double e) { return CS_Total(z, e, nullptr); };

    // The anode's K lines, scattered coherently and incoherently.
    if (beam.kV > EdgeEnergy(anode_, K_SHELL, nullptr)) {
        const double ka1 = RadRate(anode_, KL3_LINE, nullptr);
        for (int line : {KL3_LINE, KL2_LINE, KM3_LINE}) {
            double e = LineEnergy(anode_, line, nullptr);
            double rel = RadRate(anode_, line, nullptr) / ka1;
            double over = beam.kV / EdgeEnergy(anode_, K_SHELL, nullptr) - 1.0;
            double ec = ComptonEnergy(e);
            double mu = mix(total, e);
            double rayleigh = kScatterScale * over * rel * mix(rayl, e) / (2.0 * mu) * Efficiency(e);
            double compton = kScatterScale * over * rel * mix(compt, e) / (mu + mix(total, ec)) * Efficiency(ec);
            AddGaussian(spectrum, e, rayleigh * exposure, FwhmAt(e) / 2.3548);
            double sigmaC = std::hypot(FwhmAt(ec) / 2.3548, 0.012 * ec);
            AddGaussian(spectrum, ec, compton * exposure, sigmaC);
        }
    }

    // The tube's continuum scattered by the sample.
    const double g = detector_.gainKeV;
    for (std::size_t i = 0; i < spectrum.size(); ++i) {
        double e = static_cast<double>(i) * g + detector_.offsetKeV;
        if (e < kLowCutKeV || e >= beam.kV)
            continue;
        double scatter = (mix(rayl, e) + mix(compt, e)) / (2.0 * mix(total, e));
        spectrum[i] += kContinuumScale * scatter * (beam.kV - e) / e * Efficiency(e) * g * exposure;
    }
    return spectrum;
}

SimulatedSpectrum SpectrumSynthesizer::Measure(const ReferenceSample& sample, const BeamSettings& beam,
                                               std::mt19937_64& rng) const {
    std::vector<double> expected = Expected(sample, beam);
    SimulatedSpectrum out;
    out.counts.resize(expected.size());
    out.offsetKeV = detector_.offsetKeV;
    out.gainKeV = detector_.gainKeV;
    out.liveTimeSeconds = beam.liveTimeSeconds;
    double total = 0.0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        double mean = expected[i];
        std::uint32_t n = 0;
        if (mean > 0.0) {
            std::poisson_distribution<std::uint32_t> poisson(mean);
            n = poisson(rng);
        }
        out.counts[i] = n;
        total += n;
    }
    double rate = beam.liveTimeSeconds > 0.0 ? total / beam.liveTimeSeconds : 0.0;
    out.realTimeSeconds = beam.liveTimeSeconds * (1.0 + rate * detector_.deadTimeUs * 1e-6);
    return out;
}

}  // namespace sim
