// Spectrum synthesis of the simulated instrument. Line intensities, scatter and continuum come
// from the fluorescence physics the quantification inverts: each line is absorbed and enhanced
// by the sample's whole matrix, so a calibration on pure elements needs that matrix correction.
#include "simulator/SpectrumSynthesizer.h"
#include "simulator/ReferenceSampleSet.h"
#include "simulator/DetectorPileUp.h"
#include <xraylib.h>
#include <algorithm>
#include <cmath>

namespace sim {

// Computes the spectrum of a sample under a beam and draws noisy counts from it. PerExposure does
// the costly part once for a composition, voltage and filter: it lays lines, tube scatter and
// continuum on the channels per µA second and caches the result. Expected scales that by current
// and live time and may pile it up; Counted then draws the counts and works out the real time.
// FilterNamed matches names exactly as written, case included.
std::optional<XrfFilter> FilterNamed(const std::string& name) {
    // Thin aluminium cuts the tube's L lines for the light-element beam; copper takes out the
    // low continuum that would scatter under the transition metals' lines in alloys; molybdenum leaves mostly
    // what excites Cd's K shell and clears the Compton background under Cd K-alpha.
    struct Entry {
        const char* name;
        XrfFilter filter;
    };
    static const Entry kWheel[] = {{"None", {}}, {"Al", {13, 25.0}}, {"Cu", {29, 25.0}}, {"Mo", {42, 100.0}}};
    if (name.empty())
        return XrfFilter{};
    for (const Entry& e : kWheel)
        if (name == e.name)
            return e.filter;
    return std::nullopt;
}

namespace {

constexpr double kNominalUA = 10.0;
constexpr double kLowCutKeV = 0.25;
// Lines weaker than this within their series are left out.
constexpr double kMinRelativeRate = 1e-3;

}  // namespace

SpectrumSynthesizer::SpectrumSynthesizer(DetectorSettings detector, int tubeAnodeZ)
    : detector_(detector), anode_(tubeAnodeZ) {}

double SpectrumSynthesizer::FwhmAt(double energyKeV) const {
    // Electronic noise and Fano statistics (Si: 3.65 eV per pair, Fano 0.115).
    const double fano = 2.3548 * 2.3548 * 0.115 * 0.00365;
    // The set width holds at 5.895 keV, and what the statistics do not explain there is taken as
    // noise. For 0.150 keV that is 0.0225 - 0.0137 = 0.0088, so 20 keV gives sqrt(0.0088 +
    // 0.0466), about 0.235 keV. The floor below keeps the noise positive when the set width is
    // narrower than the statistics alone.
    double noise2 = detector_.fwhmAtMnKaKeV * detector_.fwhmAtMnKaKeV - fano * 5.895;
    return std::sqrt(std::max(noise2, 1e-6) + fano * std::max(energyKeV, 0.0));
}

std::shared_ptr<const CXrfModel> SpectrumSynthesizer::Model(const BeamSettings& beam) const {
    XrfTube tube;
    tube.anodeZ = anode_;
    return CXrfModel::For({beam.kV, beam.filter}, tube);
}

// The layer of a painted sample is left out, so LineRate answers for the bare substrate;
// PerExposure puts the layer's composition together itself.
XrfComposition SpectrumSynthesizer::CompositionOf(const ReferenceSample& sample) {
    XrfComposition c;
    for (const ElementFraction& e : sample.elements)
        c.push_back({e.z, e.massFraction});
    return c;
}

double SpectrumSynthesizer::LineRate(int z, int line, double kV) const {
    if (kV <= 0.0)
        return 0.0;
    // The calibration scales this rate by current over 10, so kNominalUA cannot change without it.
    BeamSettings beam{kV, kNominalUA, 1.0, {}};
    return LineRate(ReferenceSampleSet::PureElement(z), z, line, beam);
}

double SpectrumSynthesizer::LineRate(const ReferenceSample& sample, int z, int line, const BeamSettings& beam) const {
    if (beam.kV <= 0.0)
        return 0.0;
    return Model(beam)->LineIntensity(CompositionOf(sample), z, line) * beam.uA;
}

void SpectrumSynthesizer::AddGaussian(std::vector<double>& spectrum, double energy, double counts,
                                      double sigmaKeV) const {
    if (counts <= 0.0 || sigmaKeV <= 0.0)
        return;
    const double g = detector_.gainKeV;
    const int n = static_cast<int>(spectrum.size());
    double centre = (energy - detector_.offsetKeV) / g;
    double sigmaCh = sigmaKeV / g;
    // Six sigma either side hold practically the whole peak. At 0.02 keV per channel a 6.4 keV
    // line with a sigma of 0.065 keV is centred on channel 320 and fills 300 to 340.
    int first = std::max(0, static_cast<int>(std::floor(centre - 6 * sigmaCh)));
    int last = std::min(n - 1, static_cast<int>(std::ceil(centre + 6 * sigmaCh)));
    const double k = 1.0 / (std::sqrt(2.0) * sigmaCh);
    for (int i = first; i <= last; ++i) {
        // Channel i reaches half a channel either side of i, and the difference of the error
        // functions is the peak's share in it. This keeps the area equal to counts even for a peak
        // narrower than a channel; what falls outside the spectrum is lost.
        double lo = (i - 0.5 - centre) * k;
        double hi = (i + 0.5 - centre) * k;
        spectrum[i] += counts * 0.5 * (std::erf(hi) - std::erf(lo));
    }
}

std::shared_ptr<const std::vector<double>> SpectrumSynthesizer::PerExposure(const ReferenceSample& sample,
                                                                           const BeamSettings& beam) const {
    // Current and live time stay out of the key because the spectrum merely scales with them.
    // Detector and anode can stay out because copies sharing this cache carry the same ones; a
    // setter for either would break that.
    std::vector<double> key = {beam.kV, static_cast<double>(beam.filter.z), beam.filter.thicknessUm};
    for (const ElementFraction& e : sample.elements) {
        key.push_back(e.z);
        key.push_back(e.massFraction);
    }
    key.push_back(sample.layerMgPerCm2);
    for (const ElementFraction& e : sample.layer) {
        key.push_back(e.z);
        key.push_back(e.massFraction);
    }
    {
        std::lock_guard lock(cache_->lock);
        if (auto it = cache_->spectra.find(key); it != cache_->spectra.end())
            return it->second;
    }
    // The lock is not held from here on, so two threads may compute the same spectrum; emplace at
    // the end keeps the first and both return it.
    auto spectrum = std::make_shared<std::vector<double>>(static_cast<std::size_t>(std::max(detector_.channels, 0)), 0.0);
    std::vector<double>& s = *spectrum;
    const std::shared_ptr<const CXrfModel> model = Model(beam);
    const XrfComposition composition = CompositionOf(sample);
    // A painted sample: the layer's lines come from its thin mass; the substrate's lines pass the
    // layer both ways (excited, to first order, at half the tube voltage); scatter comes from the
    // layer as far as it stops the beam and from the substrate beyond.
    const bool painted = sample.layerMgPerCm2 > 0.0 && !sample.layer.empty();
    // In g/cm2, to go with mass attenuation in cm2/g: 20 mg/cm2 becomes 0.02.
    const double layerMass = sample.layerMgPerCm2 / 1000.0;
    XrfComposition layer;
    for (const ElementFraction& e : sample.layer)
        layer.push_back({e.z, e.massFraction});
    const double sinIn = std::sin(model->Geometry().incidenceDeg * M_PI / 180.0);
    const double sinOut = std::sin(model->Geometry().takeOffDeg * M_PI / 180.0);
    auto throughLayer = [&](double inKeV, double outKeV) {
        if (!painted)
            return 1.0;
        return std::exp(-layerMass * (CXrfModel::MassAttenuation(layer, inKeV) / sinIn +
                                      CXrfModel::MassAttenuation(layer, outKeV) / sinOut));
    };
    auto stoppedInLayer = [&](double keV) { return painted ? 1.0 - throughLayer(keV, keV) : 0.0; };
    auto addLines = [&](const XrfComposition& matrix, int z, double mass, bool underLayer) {
        const std::vector<XrfLine> lines = CXrfModel::LinesOf(z, kMinRelativeRate, kLowCutKeV);
        // The codes keep the order of lines, since intensity[i] is paired with lines[i] below.
        std::vector<int> codes;
        for (const XrfLine& line : lines)
            codes.push_back(line.line);
        const std::vector<double> intensity = model->LineIntensities(matrix, z, codes, mass, mass <= 0.0);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const double passed = underLayer ? throughLayer(0.5 * beam.kV, lines[i].energyKeV) : 1.0;
            AddGaussian(s, lines[i].energyKeV, intensity[i] * passed, FwhmAt(lines[i].energyKeV) / 2.3548);
        }
    };
    for (const ElementFraction& element : sample.elements)
        addLines(composition, element.z, 0.0, painted);
    if (painted)
        for (const ElementFraction& element : sample.layer)
            addLines(layer, element.z, layerMass, false);

    const std::vector<CXrfModel::ScatterPeak> peaks = model->AnodeScatter(composition);
    // Without a layer, peaks fills in so that the indexing holds, and its share f is 0. With one,
    // the two lists are paired by index and must hold the same anode lines in the same order.
    const std::vector<CXrfModel::ScatterPeak> layerPeaks = painted ? model->AnodeScatter(layer) : peaks;
    for (std::size_t k = 0; k < peaks.size(); ++k) {
        const CXrfModel::ScatterPeak& peak = peaks[k];
        const double f = stoppedInLayer(peak.energyKeV);
        AddGaussian(s, peak.energyKeV, (1.0 - f) * peak.rayleigh + f * layerPeaks[k].rayleigh,
                    FwhmAt(peak.energyKeV) / 2.3548);
        const double ec = peak.comptonEnergyKeV;
        // The detector's width and the Compton spread are independent, so their sigmas add in
        // quadrature.
        AddGaussian(s, ec, (1.0 - f) * peak.compton + f * layerPeaks[k].compton,
                    std::hypot(FwhmAt(ec) / 2.3548, peak.comptonSpreadKeV));
    }

    const double g = detector_.gainKeV;
    for (std::size_t i = 0; i < s.size(); ++i) {
        double e = static_cast<double>(i) * g + detector_.offsetKeV;
        // No scattered photon carries more than the tube voltage gives. At 40 kV on the default
        // scale this fills channels 13 (0.26 keV) to 1999 (39.98 keV).
        if (e < kLowCutKeV || e >= beam.kV)
            continue;
        const double f = stoppedInLayer(e);
        double scatter = model->ContinuumScatter(composition, e);
        if (painted)
            scatter = (1.0 - f) * scatter + f * model->ContinuumScatter(layer, e);
        // The scatter is a density per keV, so the channel width turns it into the channel's
        // counts.
        s[i] += scatter * g;
    }
    std::lock_guard lock(cache_->lock);
    return cache_->spectra.emplace(key, spectrum).first->second;
}

std::vector<double> SpectrumSynthesizer::Expected(const ReferenceSample& sample, const BeamSettings& beam) const {
    std::vector<double> spectrum(static_cast<std::size_t>(std::max(detector_.channels, 0)), 0.0);
    if (spectrum.empty() || beam.kV <= 0.0 || beam.liveTimeSeconds <= 0.0)
        return spectrum;
    const double exposure = beam.liveTimeSeconds * beam.uA;
    // The returned pointer is gone after this statement; the reference stays valid because the
    // cache keeps its entries. If entries were ever dropped, the pointer would have to be held
    // here.
    const std::vector<double>& unit = *PerExposure(sample, beam);
    for (std::size_t i = 0; i < spectrum.size(); ++i)
        spectrum[i] = unit[i] * exposure;
    return spectrum;
}

SimulatedSpectrum SpectrumSynthesizer::Measure(const ReferenceSample& sample, const BeamSettings& beam,
                                               std::mt19937_64& rng, double pileUpSeconds) const {
    return Counted(Expected(sample, beam, pileUpSeconds), beam, rng);
}

std::vector<double> SpectrumSynthesizer::Expected(const ReferenceSample& sample, const BeamSettings& beam,
                                                  double pileUpSeconds) const {
    std::vector<double> expected = Expected(sample, beam);
    if (pileUpSeconds > 0.0)
        expected = PiledUp(expected, beam.liveTimeSeconds, pileUpSeconds, detector_.offsetKeV, detector_.gainKeV);
    return expected;
}

SimulatedSpectrum SpectrumSynthesizer::Counted(const std::vector<double>& expected, const BeamSettings& beam,
                                               std::mt19937_64& rng) const {
    SimulatedSpectrum out;
    out.counts.resize(expected.size());
    out.offsetKeV = detector_.offsetKeV;
    out.gainKeV = detector_.gainKeV;
    out.liveTimeSeconds = beam.liveTimeSeconds;
    double total = 0.0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        double mean = expected[i];
        std::uint32_t n = 0;
        // A Poisson distribution needs a positive mean; other channels stay 0 and take nothing
        // from the generator.
        if (mean > 0.0) {
            std::poisson_distribution<std::uint32_t> poisson(mean);
            n = poisson(rng);
        }
        out.counts[i] = n;
        total += n;
    }
    // Each counted photon adds its dead time: 1,000,000 counts in 10 s live are 100,000 per
    // second, which at 1 µs each make 11 s of real time.
    double rate = beam.liveTimeSeconds > 0.0 ? total / beam.liveTimeSeconds : 0.0;
    out.realTimeSeconds = beam.liveTimeSeconds * (1.0 + rate * detector_.deadTimeUs * 1e-6);
    return out;
}

}  // namespace sim
