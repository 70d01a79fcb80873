// Sensitivity calibration from pure-element spectra and the concentrations derived from it.
#include "calc/SensitivityCalibration.h"
#include "calc/ElementBeamChoice.h"
#include "calc/ElementLines.h"
#include "calc/SpectrumBackground.h"
#include <algorithm>
#include <cmath>


namespace {

// The fewest counts a region is taken to expect, however empty the fit finds it.
constexpr double kPoissonFloorCounts = 1.0;

// The mean of value(q) over channel k and its two neighbours either side, of n channels.
template <typename Value>
double NeighbourMean(std::size_t k, std::size_t n, Value value) {
    const std::size_t first = k >= 2 ? k - 2 : 0, last = std::min(k + 2, n - 1);
    double mean = 0.0;
    for (std::size_t q = first; q <= last; ++q)
        mean += value(q);
    return mean / static_cast<double>(last - first + 1);
}

double TakenOff(const CalcSpectrum& spectrum, std::size_t k) {
    return k < spectrum.takenOff.size() ? std::max(spectrum.takenOff[k], 0.0) : 0.0;
}

// Each channel's expected counts, not its count: the continuum as the clipping finds it over many
// channels, plus what the lines put there, averaged over the channel's neighbours. In a nearly
// empty region the counts are mostly 0 and the continuum stands; a window that came out low does
// not look more precise. What a correction took off was counted too.
std::vector<double> ExpectedCounts(const CalcSpectrum& spectrum, const std::vector<double>& continuum) {
    const std::size_t n = spectrum.counts.size();
    std::vector<double> expected(n, 0.0);
    for (std::size_t k = 0; k < n; ++k) {
        const double mean = NeighbourMean(k, n, [&](std::size_t q) { return std::max(spectrum.counts[q], 0.0); });
        expected[k] = continuum[k] + std::max(mean - continuum[k], 0.0) + TakenOff(spectrum, k);
    }
    return expected;
}

// The same from the counts the fit models in each channel (what a correction took off included):
// what the counts hold beyond them, a line or tail the model lacks, averaged over the channel's
// neighbours. The counts' own average would not do for the noise of a net intensity: on the flank
// of a large line they rise by half from one channel to the next, and their mean nearly doubles
// what a neighbour's region expects (V K-alpha beside 17 % of Cr).
std::vector<double> ExpectedAbove(const CalcSpectrum& spectrum, const std::vector<double>& modelled) {
    const std::size_t n = std::min(spectrum.counts.size(), modelled.size());
    std::vector<double> expected(n, 0.0);
    for (std::size_t k = 0; k < n; ++k) {
        const double beyond = NeighbourMean(
            k, n, [&](std::size_t q) { return std::max(spectrum.counts[q], 0.0) - (modelled[q] - TakenOff(spectrum, q)); });
        expected[k] = std::max(modelled[k] + beyond, 0.0);
    }
    return expected;
}

// The share of a Gaussian line (centre and 1/(sqrt 2 sigma), in channels) in channels first..last.
double GaussianShare(double centre, double k, double first, double last) {
    return 0.5 * (std::erf((last + 0.5 - centre) * k) - std::erf((first - 0.5 - centre) * k));
}

// A line's counts spread over its channels' shares.
void AddShares(std::vector<double>& to, const std::vector<std::pair<std::size_t, double>>& shares, double amount) {
    for (const auto& [channel, share] : shares)
        to[channel] += amount * share;
}

}  // namespace

CSensitivityCalibration::CSensitivityCalibration(double fwhmAtMnKaKeV) : fwhmAtMnKa_(fwhmAtMnKaKeV) {}

double CSensitivityCalibration::FwhmAt(double energyKeV) const {
    const double fano = 2.3548 * 2.3548 * 0.115 * 0.00365;
    double noise2 = std::max(fwhmAtMnKa_ * fwhmAtMnKa_ - fano * 5.895, 1e-6);
    return std::sqrt(noise2 + fano * std::max(energyKeV, 0.0));
}

int CSensitivityCalibration::BackgroundWindow(double gainKeV) const {
    if (gainKeV <= 0.0)
        return 1;
    return std::max(2, static_cast<int>(std::lround(2.0 * FwhmAt(10.0) / gainKeV)));
}

void CSensitivityCalibration::SetElements(const std::vector<int>& elements) {
    std::vector<AnalysisRegion> regions;
    for (int z : elements) {
        if (z < 1 || z > 103)
            continue;
        double e = CElementLines::AnalysisEnergy(z);
        if (e <= 0.0)
            continue;
        // About +-1 FWHM: most of the peak with little of the neighbours.
        double half = FwhmAt(e);
        regions.push_back({z, e, e - half, e + half});
    }
    SetRegions(regions);
}

void CSensitivityCalibration::SetRegions(const std::vector<AnalysisRegion>& regions) {
    regions_.clear();
    for (const AnalysisRegion& region : regions) {
        const int z = region.z;
        if (z < 1 || z > 103 || !(region.highKeV > region.lowKeV) ||
            std::any_of(regions_.begin(), regions_.end(), [z](const auto& r) { return r.z == z; }))
            continue;
        regions_.push_back(region);
    }
    pureRates_.assign(regions_.size(), std::vector<double>(regions_.size(), 0.0));
    havePure_.assign(regions_.size(), false);
    pureLines_.assign(regions_.size(), CalcSpectrum{});
    inverse_.clear();
    ready_ = false;
}

CSensitivityCalibration::RegionWindows CSensitivityCalibration::Windows(const CalcSpectrum& spectrum) const {
    RegionWindows w;
    for (const AnalysisRegion& r : regions_) {
        int first = static_cast<int>(std::ceil(spectrum.ChannelOf(r.lowKeV)));
        int last = static_cast<int>(std::floor(spectrum.ChannelOf(r.highKeV)));
        w.first.push_back(first);
        w.last.push_back(last);
        w.side.push_back(std::max(std::max(last - first + 1, 1) / 2, 1));
    }
    return w;
}

std::vector<double> CSensitivityCalibration::RegionResponse(const CalcSpectrum& spectrum, double energyKeV,
                                                            double spreadKeV) const {
    // A Gaussian of the detector's resolution, counted as NetRates counts: the region less the
    // background interpolated from its side windows.
    const RegionWindows windows = Windows(spectrum);
    const double centre = spectrum.ChannelOf(energyKeV);
    const double sigma = std::hypot(FwhmAt(energyKeV) / 2.3548, spreadKeV);
    const double k = 1.0 / (std::sqrt(2.0) * sigma / spectrum.gainKeV);
    auto area = [&](int first, int last) { return GaussianShare(centre, k, first, last); };
    std::vector<double> out(regions_.size(), 0.0);
    for (std::size_t j = 0; j < regions_.size(); ++j) {
        const int first = windows.first[j], last = windows.last[j], side = windows.side[j];
        const double scale = static_cast<double>(std::max(last - first + 1, 1)) / (2.0 * side);
        out[j] = area(first, last) - scale * (area(first - side, first - 1) + area(last + 1, last + side));
    }
    return out;
}

CSensitivityCalibration::ChannelShares CSensitivityCalibration::SharesOf(const CalcSpectrum& spectrum, double energyKeV,
                                                                         double spreadKeV,
                                                                         const std::vector<bool>& reached) const {
    ChannelShares out;
    if (!(spectrum.gainKeV > 0.0))
        return out;
    const double centre = spectrum.ChannelOf(energyKeV);
    const double sigma = std::hypot(FwhmAt(energyKeV) / 2.3548, spreadKeV) / spectrum.gainKeV;
    const double k = 1.0 / (std::sqrt(2.0) * sigma);
    const double from = std::max(std::floor(centre - 6.0 * sigma), 0.0);
    const double to = std::min(std::ceil(centre + 6.0 * sigma), static_cast<double>(reached.size()) - 1.0);
    for (double c = from; c <= to; c += 1.0) {
        const std::size_t channel = static_cast<std::size_t>(c);
        if (!reached[channel])
            continue;
        if (const double share = GaussianShare(centre, k, c, c); share > 0.0)
            out.push_back({channel, share});
    }
    return out;
}

// What one beam's quantification needs that depends only on the calibration, the model and the
// spectrum's energy scale: each element's lines and their responses in every region, the pure
// elements' own rates and line shapes, and the scatter's responses. Made once per beam and kept.
struct CSensitivityCalibration::FpBeam {
    struct Line {
        int code = 0;
        std::vector<double> response;
        ChannelShares channels;
        bool inGroup = false;  // of its region's element's line group (see LineGroup)
    };
    struct Peak {
        std::vector<double> rayleigh, compton;  // per region, for a unit peak
        ChannelShares rayleighChannels, comptonChannels;
    };
    std::vector<bool> reached;  // by channel: in a region or its side windows
    std::vector<std::vector<Line>> lines;  // by region
    std::vector<std::vector<int>> codes;
    std::vector<double> pureOwn;           // the pure element's rate in its region less its scatter
    double scatterGain = 0.0;
    std::vector<std::vector<double>> pureShape;
    std::vector<Peak> peaks;
    std::shared_ptr<const CXrfModel::ScatterEnergies> continuum;
    std::vector<std::vector<std::pair<std::size_t, double>>> continuumWeights;  // by region: (energy, weight)
    std::vector<std::size_t> continuumChannels;  // by energy
    double gainKeV = 0.0;
    std::vector<std::vector<double>> pureIntensity;  // by region: the pure element's lines
    std::string error;  // why the beam cannot be quantified
};

std::shared_ptr<const CSensitivityCalibration::FpBeam> CSensitivityCalibration::BeamOf(const CalcSpectrum& spectrum,
                                                                                       const CXrfModel& model,
                                                                                       bool secondary, bool cached) const {
    const FpKey key{&model, model.Beam().kV, model.Beam().filter.z, model.Tube().anodeZ, std::lround(spectrum.gainKeV * 1e9),
                    std::lround(spectrum.offsetKeV * 1e9), spectrum.counts.size(), secondary};
    if (cached) {
        std::lock_guard guard(matrixCache_->lock);
        if (auto it = matrixCache_->beams.find(key); it != matrixCache_->beams.end())
            return it->second;
    }
    auto fp = std::make_shared<FpBeam>();
    const std::size_t n = regions_.size();
    const RegionWindows windows = Windows(spectrum);
    // The scatter: the anode's peaks by their responses, the continuum on every channel a
    // region's weights reach.
    fp->gainKeV = spectrum.gainKeV;
    fp->reached.assign(spectrum.counts.size(), false);
    for (std::size_t j = 0; j < n; ++j)
        for (int k = std::max(windows.first[j] - windows.side[j], 0);
             k <= std::min(windows.last[j] + windows.side[j], static_cast<int>(spectrum.counts.size()) - 1); ++k)
            fp->reached[static_cast<std::size_t>(k)] = true;
    for (const CXrfModel::ScatterPeak& p : model.AnodeScatter({{6, 1.0}}))
        fp->peaks.push_back({RegionResponse(spectrum, p.energyKeV), RegionResponse(spectrum, p.comptonEnergyKeV, p.comptonSpreadKeV),
                             SharesOf(spectrum, p.energyKeV, 0.0, fp->reached),
                             SharesOf(spectrum, p.comptonEnergyKeV, p.comptonSpreadKeV, fp->reached)});
    std::vector<double> weights(spectrum.counts.size());
    std::map<std::size_t, std::size_t> channelIndex;
    std::vector<double> energies;
    fp->continuumWeights.resize(n);
    for (std::size_t j = 0; j < n; ++j) {
        std::fill(weights.begin(), weights.end(), 0.0);
        AddRegionWeights(weights, windows, j, 1.0);
        for (std::size_t k = 0; k < weights.size(); ++k) {
            if (weights[k] == 0.0)
                continue;
            auto [it, added] = channelIndex.emplace(k, energies.size());
            if (added) {
                energies.push_back(spectrum.EnergyOf(static_cast<double>(k)));
                fp->continuumChannels.push_back(k);
            }
            fp->continuumWeights[j].push_back({it->second, weights[k] * spectrum.gainKeV});
        }
    }
    fp->continuum = model.ScatterAt(std::move(energies));

    std::vector<double> pureModel(n, 0.0), gain(n, 0.0);
    fp->lines.resize(n);
    fp->codes.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const int z = regions_[i].z;
        const std::vector<XrfLine> all = CXrfModel::LinesOf(z, 1e-3, 0.25);
        // The analysis line is the one the region is centred on.
        const auto analysis = std::min_element(all.begin(), all.end(), [&](const XrfLine& a, const XrfLine& b) {
            return std::fabs(a.energyKeV - regions_[i].energyKeV) < std::fabs(b.energyKeV - regions_[i].energyKeV);
        });
        const int analysisShell = analysis == all.end() ? -1 : CXrfModel::ShellOfLine(analysis->line);
        // The group: the lines of the subshell of the series' strongest line (L3's L-alpha) where
        // the analysis line is of another subshell (the tables number K, L1 to L3, then M).
        auto series = [](int shell) { return shell <= 0 ? shell : shell <= 3 ? 1 : 2; };
        const auto strongest = std::max_element(all.begin(), all.end(), [&](const XrfLine& a, const XrfLine& b) {
            const bool aIn = series(CXrfModel::ShellOfLine(a.line)) == series(analysisShell);
            const bool bIn = series(CXrfModel::ShellOfLine(b.line)) == series(analysisShell);
            return aIn != bIn ? bIn : a.relativeRate < b.relativeRate;
        });
        const int groupShell = strongest == all.end() ? -1 : CXrfModel::ShellOfLine(strongest->line);
        for (const XrfLine& l : all) {
            std::vector<double> response = RegionResponse(spectrum, l.energyKeV);
            if (std::none_of(response.begin(), response.end(), [](double a) { return std::fabs(a) > 1e-6; }))
                continue;
            fp->lines[i].push_back({l.line, std::move(response), SharesOf(spectrum, l.energyKeV, 0.0, fp->reached),
                                    groupShell != analysisShell && CXrfModel::ShellOfLine(l.line) == groupShell});
            fp->codes[i].push_back(l.line);
        }
        fp->pureIntensity.push_back(model.LineIntensities({{z, 1.0}}, z, fp->codes[i], 0.0, secondary));
        const std::vector<double>& pure = fp->pureIntensity.back();
        for (std::size_t l = 0; l < pure.size(); ++l)
            pureModel[i] += pure[l] * fp->lines[i][l].response[i];
    }
    // The measured pure rate over the modelled one is the instrument's scale for an element; the
    // scatter's scale is their median, and the pure elements' own scatter is taken off first.
    for (std::size_t i = 0; i < n; ++i)
        gain[i] = pureModel[i] > 0.0 ? pureRates_[i][i] / pureModel[i] : 0.0;
    std::vector<double> sorted = gain;
    std::sort(sorted.begin(), sorted.end());
    fp->scatterGain = sorted.empty() ? 0.0 : sorted[sorted.size() / 2];
    fp->pureOwn.assign(n, 0.0);
    for (std::size_t i = 0; i < n && fp->error.empty(); ++i) {
        fp->pureOwn[i] = pureRates_[i][i] - fp->scatterGain * ScatterRates(*fp, model, {{regions_[i].z, 1.0}})[i];
        if (!(fp->pureOwn[i] > 0.0) || !(pureModel[i] > 0.0))
            fp->error = "no modelled intensity of " + CElementLines::Symbol(regions_[i].z);
    }
    fp->pureShape.assign(n, {});
    for (std::size_t k = 0; k < n; ++k)
        Shape(*fp, fp->pureIntensity[k], k, fp->pureShape[k]);
    if (!cached)
        return fp;
    std::lock_guard guard(matrixCache_->lock);
    return matrixCache_->beams.emplace(key, fp).first->second;
}

void CSensitivityCalibration::Shape(const FpBeam& fp, const std::vector<double>& intensity, std::size_t k,
                                    std::vector<double>& out) {
    // What element k's lines put into each region relative to its own region.
    const std::size_t n = fp.lines.size();
    out.assign(n, 0.0);
    for (std::size_t l = 0; l < intensity.size(); ++l)
        for (std::size_t j = 0; j < n; ++j)
            out[j] += intensity[l] * fp.lines[k][l].response[j];
    const double own = out[k];
    for (double& v : out)
        v = own > 0.0 ? v / own : 0.0;
}

void CSensitivityCalibration::Columns(const FpBeam& fp, const CXrfModel& model, const XrfComposition& trial,
                                      bool sampleLineRatios, bool secondary, std::vector<std::vector<double>>& matrix,
                                      std::vector<std::vector<double>>* lines,
                                      const FpMeasurement::LineGroup* group) const {
    // An element the trial holds none of takes the line ratios of a trace of it in that matrix:
    // the pure element's would differ from its first trace's by up to ten times where its L lines
    // fall in another's region (Cd L-beta under K K-alpha in a polymer), and its neighbours' nets
    // would step as its reading crosses zero.
    const std::size_t n = regions_.size();
    matrix.assign(n, std::vector<double>(n, 0.0));
    std::vector<double> column;
    for (std::size_t k = 0; k < n; ++k) {
        const int z = regions_[k].z;
        double w = 0.0;
        for (const XrfComponent& c : trial)
            if (c.z == z)
                w += c.massFraction;
        if (!sampleLineRatios) {
            column = fp.pureShape[k];
            if (lines && w > 0.0)
                (*lines)[k] = fp.pureIntensity[k];
        } else if (w > 0.0) {
            std::vector<double> intensity = model.LineIntensities(trial, z, fp.codes[k], 0.0, secondary);
            InGroup(fp, group, k, intensity);
            Shape(fp, intensity, k, column);
            if (lines)
                (*lines)[k] = std::move(intensity);
        } else {
            std::vector<double> intensity = model.LineIntensitiesPerFraction(trial, z, fp.codes[k], secondary);
            InGroup(fp, group, k, intensity);
            Shape(fp, intensity, k, column);
        }
        for (std::size_t j = 0; j < n; ++j)
            matrix[j][k] = column[j] * fp.pureOwn[k];
    }
}

void CSensitivityCalibration::InGroup(const FpBeam& fp, const FpMeasurement::LineGroup* group, std::size_t k,
                                      std::vector<double>& intensity) const {
    if (!group || group->z != regions_[k].z || group->excess == 0.0)
        return;
    for (std::size_t l = 0; l < intensity.size() && l < fp.lines[k].size(); ++l)
        if (fp.lines[k][l].inGroup)
            intensity[l] *= 1.0 + group->excess;
}

std::vector<std::vector<double>> CSensitivityCalibration::LineShapes(const CalcSpectrum& spectrum, const CXrfModel& model,
                                                                     const XrfComposition& trial, bool secondary) const {
    const std::shared_ptr<const FpBeam> fp = BeamOf(spectrum, model, secondary);
    if (!fp->error.empty())
        return {};
    std::vector<std::vector<double>> matrix;
    Columns(*fp, model, trial, true, secondary, matrix, nullptr);
    std::vector<std::vector<double>> out(regions_.size(), std::vector<double>(regions_.size(), 0.0));
    for (std::size_t k = 0; k < regions_.size(); ++k)
        for (std::size_t j = 0; j < regions_.size(); ++j)
            out[k][j] = matrix[j][k] / fp->pureOwn[k];
    return out;
}

std::vector<double> CSensitivityCalibration::RelativeIntensities(const CalcSpectrum& spectrum, const CXrfModel& model,
                                                                 const XrfComposition& trial, bool secondary) const {
    const std::shared_ptr<const FpBeam> fp = BeamOf(spectrum, model, secondary);
    std::vector<std::vector<double>> matrix, inverse;
    if (!fp->error.empty())
        return {};
    Columns(*fp, model, trial, true, secondary, matrix, nullptr);
    if (!InvertMatrix(matrix, inverse))
        return {};
    const std::vector<double> rates = NetRates(spectrum, nullptr, nullptr);
    const std::vector<double> scattered = ScatterRates(*fp, model, trial);
    std::vector<double> out(regions_.size(), 0.0);
    for (std::size_t i = 0; i < out.size(); ++i)
        for (std::size_t j = 0; j < out.size(); ++j)
            out[i] += inverse[i][j] * (rates[j] - fp->scatterGain * scattered[j]);
    return out;
}

std::vector<double> CSensitivityCalibration::ScatterRates(const FpBeam& fp, const CXrfModel& model,
                                                          const XrfComposition& composition,
                                                          std::vector<double>* channels) const {
    const std::size_t n = regions_.size();
    std::vector<double> s(n, 0.0);
    const std::vector<CXrfModel::ScatterPeak> peaks = model.AnodeScatter(composition);
    for (std::size_t p = 0; p < peaks.size() && p < fp.peaks.size(); ++p)
        for (std::size_t j = 0; j < n; ++j)
            s[j] += peaks[p].rayleigh * fp.peaks[p].rayleigh[j] + peaks[p].compton * fp.peaks[p].compton[j];
    const std::vector<double> continuum = model.ContinuumScatter(composition, *fp.continuum);
    for (std::size_t j = 0; j < n; ++j)
        for (const auto& [index, weight] : fp.continuumWeights[j])
            s[j] += weight * continuum[index];
    if (channels) {
        for (std::size_t p = 0; p < peaks.size() && p < fp.peaks.size(); ++p) {
            AddShares(*channels, fp.peaks[p].rayleighChannels, peaks[p].rayleigh);
            AddShares(*channels, fp.peaks[p].comptonChannels, peaks[p].compton);
        }
        for (std::size_t e = 0; e < fp.continuumChannels.size(); ++e)
            (*channels)[fp.continuumChannels[e]] += continuum[e] * fp.gainKeV;
    }
    return s;
}

bool CSensitivityCalibration::QuantifyFp(const CalcSpectrum& spectrum, const CXrfModel& model,
                                         const XrfFpSettings& settings, std::vector<ElementConcentration>& out,
                                         std::string& error, const std::vector<double>& rateScale) const {
    return QuantifyBeams({{this, spectrum, &model, rateScale, {}, true, {}}}, settings, out, error);
}

bool CSensitivityCalibration::QuantifyBeams(const std::vector<FpMeasurement>& beams, const XrfFpSettings& settings,
                                            std::vector<ElementConcentration>& out, std::string& error,
                                            std::vector<std::size_t>* beamOf) {
    out.clear();
    if (beamOf)
        beamOf->clear();
    // Per beam: its prepared responses, net rates and the rows of the pure-element solution (the
    // starting intensities, with their errors and limits).
    struct Measured {
        const FpMeasurement* in = nullptr;
        std::shared_ptr<const FpBeam> fp;
        std::vector<double> rates;
        std::vector<ElementConcentration> rows;
        // For the limits and noise of its rows: its regions' windows, each channel's continuum and
        // expected counts, and each row's own lines per unit of its (scaled) relative intensity.
        RegionWindows windows;
        std::vector<double> continuum, expected;
        std::vector<std::vector<double>> ownLines;
    };
    std::vector<Measured> measured;
    for (const FpMeasurement& b : beams) {
        if (!b.calibration || !b.model) {
            error = "no calibration of a measured beam";
            return false;
        }
        Measured m;
        m.in = &b;
        m.rows = b.calibration->Quantify(b.spectrum);
        if (m.rows.empty()) {
            error = "no calibration or no spectrum";
            return false;
        }
        m.fp = b.calibration->BeamOf(b.spectrum, *b.model, settings.secondary, settings.pureRateCaching);
        if (!m.fp->error.empty()) {
            error = m.fp->error;
            return false;
        }
        m.rates = b.calibration->NetRates(b.spectrum, nullptr, nullptr);
        m.windows = b.calibration->Windows(b.spectrum);
        m.continuum = CSpectrumBackground::Estimate(b.spectrum.counts, b.calibration->BackgroundWindow(b.spectrum.gainKeV));
        m.expected = ExpectedCounts(b.spectrum, m.continuum);
        m.ownLines.resize(m.rows.size());
        measured.push_back(std::move(m));
    }
    if (measured.empty()) {
        error = "no measured beam";
        return false;
    }
    // Each element from one beam; the rows in the order the beams first hold them.
    std::vector<CElementBeamChoice::Beam> candidates;
    for (const Measured& m : measured)
        candidates.push_back({m.in->model->Beam().kV, m.rows, m.in->config});
    const std::map<int, std::size_t> choice = CElementBeamChoice::Choose(candidates);
    std::vector<ElementConcentration> rows;
    struct Source {
        std::size_t beam, region;
    };
    std::vector<Source> sources;
    for (std::size_t b = 0; b < measured.size(); ++b)
        for (std::size_t i = 0; i < measured[b].rows.size(); ++i) {
            const int z = measured[b].rows[i].z;
            const auto chosen = choice.find(z);
            if (chosen == choice.end() || chosen->second != b)
                continue;
            ElementConcentration row = measured[b].rows[i];
            const std::vector<double>& scale = measured[b].in->rateScale;
            if (i < scale.size())
                row.fraction *= scale[i], row.error2s *= scale[i], row.lod *= scale[i];
            rows.push_back(row);
            sources.push_back({b, i});
            measured[b].ownLines[i] = measured[b].in->calibration->OwnLines(measured[b].in->spectrum, i);
            if (i < scale.size() && scale[i] > 0.0)
                for (double& v : measured[b].ownLines[i])
                    v /= scale[i];
        }
    const std::size_t n = rows.size();
    std::vector<std::size_t> rowOf(128, n);  // by atomic number
    for (std::size_t r = 0; r < n; ++r)
        rowOf[static_cast<std::size_t>(rows[r].z)] = r;

    // What elements a beam does not calibrate (measured by another beam) put into its regions:
    // their lines' responses there, per unit of modelled intensity.
    struct Foreign {
        int z = 0;
        std::vector<int> codes;
        std::vector<std::vector<double>> response;  // by line, by region
        std::vector<ChannelShares> channels;         // by line
    };
    std::vector<std::vector<Foreign>> foreign(measured.size());
    for (std::size_t b = 0; b < measured.size(); ++b) {
        const CSensitivityCalibration& cal = *measured[b].in->calibration;
        for (const ElementConcentration& row : rows) {
            if (std::any_of(cal.regions_.begin(), cal.regions_.end(), [&](const AnalysisRegion& r) { return r.z == row.z; }))
                continue;
            Foreign f;
            f.z = row.z;
            for (const XrfLine& l : CXrfModel::LinesOf(row.z, 1e-3, 0.25)) {
                std::vector<double> response = cal.RegionResponse(measured[b].in->spectrum, l.energyKeV);
                if (std::none_of(response.begin(), response.end(), [](double a) { return std::fabs(a) > 1e-6; }))
                    continue;
                f.codes.push_back(l.line);
                f.response.push_back(std::move(response));
                f.channels.push_back(cal.SharesOf(measured[b].in->spectrum, l.energyKeV, 0.0, measured[b].fp->reached));
            }
            if (!f.codes.empty())
                foreign[b].push_back(std::move(f));
        }
    }

    // Element k's line intensities of beam b as the fit takes them.
    auto grouped = [&](std::size_t b, std::size_t k, std::vector<double> intensity) {
        measured[b].in->calibration->InGroup(*measured[b].fp, &measured[b].in->lineGroup, k, intensity);
        return intensity;
    };
    bool solvable = true;
    // Per row, its element's lines that reach its own region at all: most of a K-measured
    // element's lines (its L lines, K-beta) put nothing there, and the iteration asks for its own
    // rate in many compositions. The lines left out add exactly nothing to the sum below.
    struct OwnCodes {
        std::vector<int> codes;
        std::vector<std::size_t> index;  // in the region's lines
    };
    std::vector<OwnCodes> ownCodes(n);
    for (std::size_t r = 0; r < n; ++r) {
        const FpBeam& fp = *measured[sources[r].beam].fp;
        const std::size_t i = sources[r].region;
        for (std::size_t l = 0; l < fp.codes[i].size(); ++l)
            if (fp.lines[i][l].response[i] != 0.0) {
                ownCodes[r].codes.push_back(fp.codes[i][l]);
                ownCodes[r].index.push_back(l);
            }
    }
    // Element z's own line as the fit takes it, in model units, in `composition`.
    auto ownRate = [&](const XrfComposition& composition, int z, bool secondary) {
        const std::size_t r = z >= 0 && z < 128 ? rowOf[static_cast<std::size_t>(z)] : n;
        if (r >= n)
            return 0.0;
        const Measured& m = measured[sources[r].beam];
        const std::size_t i = sources[r].region;
        const std::vector<double> reaching = m.in->model->LineIntensities(composition, z, ownCodes[r].codes, 0.0, secondary);
        std::vector<double> all(m.fp->codes[i].size(), 0.0);
        for (std::size_t t = 0; t < reaching.size(); ++t)
            all[ownCodes[r].index[t]] = reaching[t];
        const std::vector<double> intensity = grouped(sources[r].beam, i, std::move(all));
        double sum = 0.0;
        for (std::size_t l = 0; l < intensity.size(); ++l)
            sum += intensity[l] * m.fp->lines[i][l].response[i];
        return sum;
    };
    // The rows' intensities the lines of another beam's elements follow (none yet: the trial's).
    std::vector<double> shown;
    std::vector<double> pureRate(n, -1.0);  // by row, its own line in the pure element, when asked
    // What element z's lines in `trial` are scaled by to be those its own row shows: normalised, the
    // trial holds it at its share of the sum, which moves with every other element's noise (an
    // implied Al cut at zero among them), but what a row takes off for it carries its noise alone.
    // Unnormalised and converged, about 1.
    auto shownOver = [&](const XrfComposition& trial, int z) {
        const std::size_t r = rowOf[static_cast<std::size_t>(z)];
        if (r >= shown.size())
            return 1.0;
        if (pureRate[r] < 0.0)
            pureRate[r] = ownRate({{z, 1.0}}, z, settings.secondary);
        const double own = ownRate(trial, z, settings.secondary);
        return own > 0.0 && pureRate[r] > 0.0 ? std::max(shown[r] * pureRate[r] / own, 0.0) : 1.0;
    };
    // What the fit models in a beam's channels: the scatter and the lines of elements another beam
    // measures (model units, by channel), and each region's element's line intensities.
    struct Modelled {
        std::vector<double> scatter;
        std::vector<std::vector<double>> lines;
    };
    // A beam's regions solved with the line shapes of the trial composition: the inverse of what
    // each element puts into every region, and what its scatter and the lines of elements another
    // beam measures leave there (Mo L under S K in the light element beam, where Mo's K shell is
    // not excited).
    // `parts` (when given) gets what each of foreign[b]'s elements puts into every region alone.
    auto solve = [&](std::size_t b, const XrfComposition& trial, std::vector<std::vector<double>>& inverse,
                     std::vector<double>& scattered, Modelled* modelled = nullptr,
                     std::vector<std::vector<double>>* parts = nullptr) {
        const Measured& m = measured[b];
        const CSensitivityCalibration& cal = *m.in->calibration;
        const CXrfModel& model = *m.in->model;
        const std::size_t nb = cal.regions_.size();
        if (modelled) {
            modelled->scatter.assign(m.expected.size(), 0.0);
            modelled->lines.assign(nb, {});
        }
        scattered = cal.ScatterRates(*m.fp, model, trial, modelled ? &modelled->scatter : nullptr);
        if (parts)
            parts->assign(foreign[b].size(), std::vector<double>(nb, 0.0));
        // Both are modelled rates at the instrument's median scale.
        for (std::size_t fi = 0; fi < foreign[b].size(); ++fi) {
            const Foreign& f = foreign[b][fi];
            double w = 0.0;
            for (const XrfComponent& c : trial)
                if (c.z == f.z)
                    w += c.massFraction;
            if (!(w > 0.0))
                continue;
            std::vector<double> intensity = model.LineIntensities(trial, f.z, f.codes, 0.0, settings.secondary);
            const double scale = shownOver(trial, f.z);
            for (double& v : intensity)
                v *= scale;
            for (std::size_t l = 0; l < intensity.size(); ++l) {
                for (std::size_t j = 0; j < nb; ++j) {
                    scattered[j] += intensity[l] * f.response[l][j];
                    if (parts)
                        (*parts)[fi][j] += intensity[l] * f.response[l][j];
                }
                if (modelled)
                    AddShares(modelled->scatter, f.channels[l], intensity[l]);
            }
        }
        std::vector<std::vector<double>> matrix;
        cal.Columns(*m.fp, model, trial, m.in->sampleLineRatios, settings.secondary, matrix,
                    modelled ? &modelled->lines : nullptr, &m.in->lineGroup);
        return InvertMatrix(matrix, inverse);
    };
    // Region k's element's intensity as beam b's fit gives it (before its rate scale).
    auto fitted = [&](std::size_t b, const std::vector<std::vector<double>>& inverse, const std::vector<double>& scattered,
                      std::size_t k) {
        const Measured& m = measured[b];
        double value = 0.0;
        for (std::size_t j = 0; j < inverse.size(); ++j)
            value += inverse[k][j] * (m.rates[j] - m.fp->scatterGain * scattered[j]);
        return value;
    };
    // A row's intensity as a weighted sum of its beam's channel counts.
    auto rowWeights = [&](std::size_t b, const std::vector<std::vector<double>>& inverse, std::size_t i) {
        const Measured& m = measured[b];
        const double scale = i < m.in->rateScale.size() ? m.in->rateScale[i] : 1.0;
        const double t = m.in->spectrum.liveTimeSeconds;
        std::vector<double> w(m.expected.size(), 0.0);
        for (std::size_t j = 0; j < inverse.size(); ++j)
            AddRegionWeights(w, m.windows, j, scale * inverse[i][j] / t);
        return w;
    };
    // Each channel's counts as the fit models them: the scatter, the other beams' elements and
    // every element of the trial at its fitted intensity over its whole lines, with what a
    // correction took off. An intensity's noise and limit are at least what these give, so a
    // side window that came out nearly empty does not make a net look precise; the spectrum's own
    // counts stand where they give more (a line or tail the model lacks). `scale[k]` turns region
    // k's element's line intensities into counts: 0 when it is not in the trial, as its noise is
    // in the weights already and lines of no element give no counts.
    struct ModelCounts {
        std::vector<double> counts, scale;
    };
    auto modelCounts = [&](std::size_t b, const std::vector<std::vector<double>>& inverse,
                           const std::vector<double>& scattered, const Modelled& modelled) {
        const Measured& m = measured[b];
        const FpBeam& fp = *m.fp;
        const CalcSpectrum& spectrum = m.in->spectrum;
        const double t = spectrum.liveTimeSeconds;
        const std::size_t nb = inverse.size();
        ModelCounts out;
        out.counts.resize(modelled.scatter.size());
        for (std::size_t k = 0; k < out.counts.size(); ++k)
            out.counts[k] = t * fp.scatterGain * modelled.scatter[k] +
                            (k < spectrum.takenOff.size() ? std::max(spectrum.takenOff[k], 0.0) : 0.0);
        out.scale.assign(nb, 0.0);
        for (std::size_t k = 0; k < nb; ++k) {
            const std::vector<double>& lines = modelled.lines[k];
            const double value = fitted(b, inverse, scattered, k);
            double own = 0.0;
            for (std::size_t l = 0; l < lines.size(); ++l)
                own += lines[l] * fp.lines[k][l].response[k];
            if (!(value > 0.0) || !(own > 0.0))
                continue;
            out.scale[k] = t * value * fp.pureOwn[k] / own;
            for (std::size_t l = 0; l < lines.size(); ++l)
                AddShares(out.counts, fp.lines[k][l].channels, out.scale[k] * lines[l]);
        }
        return out;
    };
    // What each region's row of beam b moves by when its line-group element's lines of the other
    // subshells depart by their whole intensity from what the trial's model gives them (in the
    // row's units, with the element's intensity as fitted), times the spread the beam gives
    // them: a variance that falls on the rows those lines overlap, in proportion. Empty without.
    auto groupVariance = [&](std::size_t b, const std::vector<std::vector<double>>& inverse, const std::vector<double>& scattered,
                             const Modelled& modelled) {
        const Measured& m = measured[b];
        const FpMeasurement::LineGroup& group = m.in->lineGroup;
        const std::vector<AnalysisRegion>& regions = m.in->calibration->regions_;
        const std::size_t nb = inverse.size();
        const auto at = std::find_if(regions.begin(), regions.end(), [&](const AnalysisRegion& r) { return r.z == group.z; });
        if (!(group.spread > 0.0) || at == regions.end())
            return std::vector<double>{};
        const std::size_t k = static_cast<std::size_t>(at - regions.begin());
        const std::vector<double>& lines = modelled.lines[k];
        const double value = fitted(b, inverse, scattered, k);
        double own = 0.0;
        std::vector<double> others(nb, 0.0);
        for (std::size_t l = 0; l < lines.size(); ++l) {
            const FpBeam::Line& line = m.fp->lines[k][l];
            own += lines[l] * line.response[k];
            if (line.inGroup)
                for (std::size_t j = 0; j < nb; ++j)
                    others[j] += lines[l] * line.response[j];
        }
        if (!(value > 0.0) || !(own > 0.0))
            return std::vector<double>{};
        std::vector<double> out(nb, 0.0);
        for (std::size_t i = 0; i < nb; ++i) {
            double shift = 0.0;
            for (std::size_t j = 0; j < nb; ++j)
                shift += inverse[i][j] * others[j];
            shift *= (i < m.in->rateScale.size() ? m.in->rateScale[i] : 1.0) * value * m.fp->pureOwn[k] / own;
            out[i] = shift * shift * group.spread * group.spread;
        }
        return out;
    };
    // What region i's row of beam b has taken off for each element another beam measures (its
    // row, the amount in the row's units): that element's noise comes with it, as W M-alpha's
    // under Si K-alpha in the light-element beam.
    struct Carried {
        std::size_t row;
        double amount;
    };
    auto carriedOf = [&](std::size_t b, const std::vector<std::vector<double>>& inverse,
                         const std::vector<std::vector<double>>& parts, std::size_t i) {
        const Measured& m = measured[b];
        const double scale = i < m.in->rateScale.size() ? m.in->rateScale[i] : 1.0;
        std::vector<Carried> out;
        for (std::size_t fi = 0; fi < parts.size(); ++fi) {
            double amount = 0.0;
            for (std::size_t j = 0; j < inverse.size(); ++j)
                amount += inverse[i][j] * parts[fi][j];
            amount *= scale * m.fp->scatterGain;
            if (amount != 0.0)
                out.push_back({rowOf[static_cast<std::size_t>(foreign[b][fi].z)], amount});
        }
        return out;
    };
    // The taken-off amount follows the other row's intensity in proportion: its variance over
    // that intensity's square (0 where the intensity is none).
    auto carriedVariance = [&](const std::vector<Carried>& carried, const std::vector<double>& relative,
                               const std::vector<double>& variance) {
        double sum = 0.0;
        for (const Carried& c : carried)
            if (c.row < n && relative[c.row] > 0.0)
                sum += c.amount * c.amount / (relative[c.row] * relative[c.row]) * variance[c.row];
        return sum;
    };
    std::vector<double> lastRelative;  // the intensities of the last update, for the covariance
    // Each element's intensity comes from its own beam, its limit from the same weights and the
    // noise of what it took off for the other beams' elements.
    auto update = [&](const XrfComposition& trial, std::vector<double>& relative, std::vector<double>& limit,
                      const std::vector<bool>* only) {
        shown = relative;
        std::vector<std::vector<double>> inverse, parts;
        std::vector<double> scattered;
        // The marked rows' intensities alone: only their beams are solved, with no limits.
        if (only) {
            for (std::size_t b = 0; b < measured.size(); ++b) {
                const auto wanted = [&](std::size_t r) { return (*only)[r] && sources[r].beam == b; };
                bool any = false;
                for (std::size_t r = 0; r < n; ++r)
                    any = any || wanted(r);
                if (!any)
                    continue;
                if (!solve(b, trial, inverse, scattered)) {
                    solvable = false;
                    return;
                }
                const std::vector<double>& scale = measured[b].in->rateScale;
                for (std::size_t r = 0; r < n; ++r)
                    if (wanted(r)) {
                        const std::size_t i = sources[r].region;
                        relative[r] = fitted(b, inverse, scattered, i) * (i < scale.size() ? scale[i] : 1.0);
                    }
            }
            return;
        }
        Modelled modelled;
        std::vector<double> variance(n, 0.0);
        struct Pending {
            std::size_t row;
            std::vector<double> weights, others;
            double peak;
            const std::vector<double>* ownLines;
            std::size_t beam;
            std::vector<Carried> carried;
            double group;
        };
        std::vector<Pending> pending;
        for (std::size_t b = 0; b < measured.size(); ++b) {
            const Measured& m = measured[b];
            if (!solve(b, trial, inverse, scattered, &modelled, &parts)) {
                solvable = false;
                return;
            }
            const ModelCounts model = modelCounts(b, inverse, scattered, modelled);
            const std::vector<double> groupVar = groupVariance(b, inverse, scattered, modelled);
            const std::size_t nb = inverse.size();
            for (std::size_t i = 0; i < nb; ++i) {
                const std::size_t r = rowOf[static_cast<std::size_t>(m.in->calibration->regions_[i].z)];
                if (r >= n || sources[r].beam != b)
                    continue;
                // Its limit takes the model without its own lines: whether it is counted in the
                // trial must not move the limit that decides whether it is counted.
                std::vector<double> others = model.counts;
                for (std::size_t l = 0; l < modelled.lines[i].size(); ++l)
                    AddShares(others, m.fp->lines[i][l].channels, -model.scale[i] * modelled.lines[i][l]);
                const double scale = i < m.in->rateScale.size() ? m.in->rateScale[i] : 1.0;
                relative[r] = fitted(b, inverse, scattered, i) * scale;
                std::vector<double> weights = rowWeights(b, inverse, i);
                const double peak = std::fabs(scale * inverse[i][i]) / m.in->spectrum.liveTimeSeconds;
                const double group = i < groupVar.size() ? groupVar[i] : 0.0;
                const Limit own = LimitOf(weights, relative[r], peak, m.expected, m.continuum, m.ownLines[i], others, group);
                limit[r] = own.lod;
                variance[r] = own.variance;
                std::vector<Carried> carried = carriedOf(b, inverse, parts, i);
                if (!carried.empty())
                    pending.push_back(
                        {r, std::move(weights), std::move(others), peak, &m.ownLines[i], b, std::move(carried), group});
            }
        }
        for (const Pending& p : pending) {
            const Measured& m = measured[p.beam];
            limit[p.row] = LimitOf(p.weights, relative[p.row], p.peak, m.expected, m.continuum, *p.ownLines, p.others,
                                   carriedVariance(p.carried, relative, variance) + p.group)
                               .lod;
        }
        lastRelative = relative;
    };
    // The intensities' counting noise: each is a weighted sum of its beam's channel counts (the
    // trial's inverse over the regions' windows), so it shares the noise of every channel that
    // another row of its beam weighs too. Beams are measured apart and share none; what a row
    // took off for another beam's element follows that element's own intensity, so the row shares
    // its noise: its own variance takes it, as its limit has it, and so do its covariances with
    // that element and with every other row that took off for it. (With its variance alone, in a
    // Co-Cr-W alloy W scattered wider than its error and the base narrower: a low W reading takes
    // less of W's M lines off the implied Al, whose higher reading in the sum takes W lower still.)
    auto covariance = [&](const XrfComposition& trial) {
        shown = lastRelative;
        std::vector<std::vector<double>> out(n, std::vector<double>(n, 0.0));
        std::vector<std::vector<double>> inverse, parts;
        std::vector<double> scattered;
        Modelled modelled;
        std::vector<std::pair<std::size_t, std::vector<Carried>>> carrying;
        for (std::size_t b = 0; b < measured.size(); ++b) {
            const Measured& m = measured[b];
            if (!solve(b, trial, inverse, scattered, &modelled, &parts))
                return std::vector<std::vector<double>>{};
            for (std::size_t r = 0; r < n; ++r)
                if (sources[r].beam == b)
                    if (std::vector<Carried> c = carriedOf(b, inverse, parts, sources[r].region); !c.empty())
                        carrying.emplace_back(r, std::move(c));
            const std::vector<double> model = modelCounts(b, inverse, scattered, modelled).counts;
            const std::vector<double> expected = ExpectedAbove(m.in->spectrum, model);
            std::vector<std::size_t> own;
            std::vector<std::vector<double>> weights;
            for (std::size_t r = 0; r < n; ++r) {
                if (sources[r].beam != b)
                    continue;
                own.push_back(r);
                weights.push_back(rowWeights(b, inverse, sources[r].region));
            }
            // Each row's weights reach a span of channels.
            std::vector<std::pair<std::size_t, std::size_t>> span;
            for (const std::vector<double>& w : weights) {
                std::size_t first = 0, last = w.size();
                while (first < w.size() && w[first] == 0.0)
                    ++first;
                while (last > first && w[last - 1] == 0.0)
                    --last;
                span.push_back({first, last});
            }
            std::vector<double> byModel(own.size(), 0.0);
            for (std::size_t a = 0; a < own.size(); ++a)
                for (std::size_t q = a; q < own.size(); ++q) {
                    double sum = 0.0;
                    const std::size_t from = std::max(span[a].first, span[q].first), to = std::min(span[a].second, span[q].second);
                    for (std::size_t k = from; k < to; ++k)
                        sum += weights[a][k] * weights[q][k] * expected[k];
                    out[own[a]][own[q]] = out[own[q]][own[a]] = sum;
                }
            for (std::size_t a = 0; a < own.size(); ++a)
                for (std::size_t k = span[a].first; k < span[a].second; ++k)
                    byModel[a] += weights[a][k] * weights[a][k] * model[k];
            // Where the model expects more noise than the counts show, a row's is raised to it and
            // its correlations kept (the rows scaled, so the matrix stays a covariance).
            std::vector<double> raise(own.size(), 1.0);
            for (std::size_t a = 0; a < own.size(); ++a) {
                double& counted = out[own[a]][own[a]];
                if (counted > 0.0 && byModel[a] > counted)
                    raise[a] = std::sqrt(byModel[a] / counted);
                else if (!(counted > 0.0))
                    counted = byModel[a];
            }
            for (std::size_t a = 0; a < own.size(); ++a)
                for (std::size_t q = 0; q < own.size(); ++q)
                    out[own[a]][own[q]] *= raise[a] * raise[q];
            // The floor is for the limit, which must never be 0. The noise of repeats is what the
            // model expects: a region that expects a tenth of a count scatters by that, and the
            // floor would report an absent element's error several times its spread. It stands
            // only where neither the counts nor the model give any noise.
            for (std::size_t a = 0; a < own.size(); ++a) {
                if (out[own[a]][own[a]] > 0.0)
                    continue;
                const std::size_t i = sources[own[a]].region;
                const double scale = i < m.in->rateScale.size() ? m.in->rateScale[i] : 1.0;
                const double peak = std::fabs(scale * inverse[i][i]) / m.in->spectrum.liveTimeSeconds;
                out[own[a]][own[a]] = kPoissonFloorCounts * peak * peak;
            }
            // The line group's departure is no counting noise: on the rows' own variance alone,
            // as their limits have it.
            const std::vector<double> groupVar = groupVariance(b, inverse, scattered, modelled);
            for (std::size_t a = 0; a < own.size(); ++a)
                if (sources[own[a]].region < groupVar.size())
                    out[own[a]][own[a]] += groupVar[sources[own[a]].region];
        }
        if (lastRelative.size() == n) {
            std::vector<double> own(n);
            for (std::size_t r = 0; r < n; ++r)
                own[r] = out[r][r];
            // Row r moves by d[r][w] per change of row w's intensity (less what it takes off).
            std::vector<std::vector<double>> d(n, std::vector<double>(n, 0.0));
            for (const auto& [r, carried] : carrying)
                for (const Carried& c : carried)
                    if (c.row < n && lastRelative[c.row] > 0.0)
                        d[r][c.row] -= c.amount / lastRelative[c.row];
            for (std::size_t r = 0; r < n; ++r)
                for (std::size_t q = 0; q < n; ++q) {
                    double sum = d[r][q] * own[q] + d[q][r] * own[r];
                    for (std::size_t w = 0; w < n; ++w)
                        sum += d[r][w] * d[q][w] * own[w];
                    out[r][q] += sum;
                }
        }
        return out;
    };
    XrfFpSettings used = settings;
    used.ownIntensity = ownRate;
    // The balance is chosen by the scatter of the first beam that shows the anode's K-alpha.
    const CXrfModel* model = measured.front().in->model;
    if (!used.normalise && used.balanceChoices.size() > 1 && !(used.comptonToRayleigh > 0.0))
        for (const Measured& m : measured) {
            const double ratio = XrfMeasuredComptonToRayleigh(*m.in->model, m.in->spectrum);
            if (ratio > 0.0) {
                used.comptonToRayleigh = ratio;
                model = m.in->model;
                break;
            }
        }
    if (!XrfQuantifyRows(*model, used, rows, error, update, covariance))
        return false;
    if (!solvable) {
        error = "the element regions cannot be separated";
        return false;
    }
    out = std::move(rows);
    if (beamOf)
        for (const Source& source : sources)
            beamOf->push_back(source.beam);
    return true;
}

std::vector<double> CSensitivityCalibration::ScatterRates(const CalcSpectrum& spectrum, const CXrfModel& model,
                                                          const XrfComposition& composition) const {
    return ScatterRates(*BeamOf(spectrum, model, true), model, composition);
}

std::vector<double> CSensitivityCalibration::NetRates(const CalcSpectrum& spectrum, std::vector<double>* variance,
                                                      std::vector<double>* background) const {
    // The background of a region is interpolated linearly from two side windows of half its
    // width. Being linear in the counts, it stays unbiased on noisy spectra, and whatever the
    // neighbours' peaks put into the side windows is part of the pure-element rates as well, so
    // solving the system removes it.
    const int n = static_cast<int>(spectrum.counts.size());
    auto sum = [&](int first, int last) {
        double s = 0.0;
        for (int i = std::max(first, 0); i <= std::min(last, n - 1); ++i)
            s += std::max(spectrum.counts[i], 0.0);
        return s;
    };
    std::vector<double> rates(regions_.size(), 0.0);
    const RegionWindows windows = Windows(spectrum);
    if (variance)
        variance->assign(regions_.size(), 0.0);
    if (background)
        background->assign(regions_.size(), 0.0);
    for (std::size_t j = 0; j < regions_.size(); ++j) {
        const int first = windows.first[j], last = windows.last[j], side = windows.side[j];
        const int width = std::max(last - first + 1, 1);
        double gross = sum(first, last);
        double sides = sum(first - side, first - 1) + sum(last + 1, last + side);
        double scale = static_cast<double>(width) / (2.0 * side);
        double bg = sides * scale;
        rates[j] = (gross - bg) / spectrum.liveTimeSeconds;
        if (variance)
            (*variance)[j] = gross + sides * scale * scale;
        if (background)
            (*background)[j] = bg;
    }
    return rates;
}

bool CSensitivityCalibration::AddPureElementSpectrum(int z, const CalcSpectrum& spectrum) {
    auto it = std::find_if(regions_.begin(), regions_.end(), [z](const auto& r) { return r.z == z; });
    if (it == regions_.end() || spectrum.liveTimeSeconds <= 0.0 || spectrum.gainKeV <= 0.0)
        return false;
    std::size_t i = static_cast<std::size_t>(it - regions_.begin());
    pureRates_[i] = NetRates(spectrum, nullptr, nullptr);
    CalcSpectrum lines = spectrum;
    const std::vector<double> continuum = CSpectrumBackground::Estimate(spectrum.counts, BackgroundWindow(spectrum.gainKeV));
    for (std::size_t k = 0; k < lines.counts.size(); ++k)
        lines.counts[k] = std::max(spectrum.counts[k] - continuum[k], 0.0) / spectrum.liveTimeSeconds;
    pureLines_[i] = std::move(lines);
    havePure_[i] = true;
    ready_ = false;
    return true;
}

bool CSensitivityCalibration::Finish(std::string& error) {
    ready_ = false;
    matrixCache_ = std::make_shared<MatrixCache>();
    if (regions_.empty()) {
        error = "no elements to calibrate";
        return false;
    }
    for (std::size_t i = 0; i < regions_.size(); ++i) {
        if (!havePure_[i]) {
            error = "no pure-element spectrum of " + CElementLines::Symbol(regions_[i].z);
            return false;
        }
        if (pureRates_[i][i] <= 0.0) {
            error = "no net counts of " + CElementLines::Symbol(regions_[i].z) + " in its region";
            return false;
        }
    }
    // K[j][i]: rate in region j per unit fraction of element i.
    std::vector<std::vector<double>> k(regions_.size(), std::vector<double>(regions_.size(), 0.0));
    for (std::size_t i = 0; i < regions_.size(); ++i)
        for (std::size_t j = 0; j < regions_.size(); ++j)
            k[j][i] = pureRates_[i][j];
    if (!InvertMatrix(k, inverse_)) {
        error = "the element regions cannot be separated";
        return false;
    }
    ready_ = true;
    error.clear();
    return true;
}

double CSensitivityCalibration::Sensitivity(int z) const {
    for (std::size_t i = 0; i < regions_.size(); ++i)
        if (regions_[i].z == z && havePure_[i])
            return pureRates_[i][i];
    return 0.0;
}

void CSensitivityCalibration::AddRegionWeights(std::vector<double>& weights, const RegionWindows& windows,
                                               std::size_t j, double weight) {
    const int n = static_cast<int>(weights.size());
    const int first = windows.first[j], last = windows.last[j], side = windows.side[j];
    const double scale = static_cast<double>(std::max(last - first + 1, 1)) / (2.0 * side);
    for (int i = std::max(first - side, 0); i <= std::min(last + side, n - 1); ++i)
        weights[static_cast<std::size_t>(i)] += (i >= first && i <= last) ? weight : -scale * weight;
}

std::vector<double> CSensitivityCalibration::OwnLines(const CalcSpectrum& spectrum, std::size_t i) const {
    // At zero concentration they are missing from the counts.
    const CalcSpectrum& own = pureLines_[i];
    const std::size_t n = spectrum.counts.size();
    // Finished, the pure lines stay as they are (another pure spectrum needs another Finish, which
    // starts the caches anew).
    const bool kept = ready_ && std::isfinite(spectrum.offsetKeV) && std::isfinite(spectrum.gainKeV) &&
                      std::isfinite(spectrum.liveTimeSeconds);
    const auto key = std::make_tuple(i, n, spectrum.offsetKeV, spectrum.gainKeV, spectrum.liveTimeSeconds);
    if (kept) {
        std::lock_guard guard(matrixCache_->lock);
        if (auto it = matrixCache_->ownLines.find(key); it != matrixCache_->ownLines.end())
            return it->second;
    }
    std::vector<double> lines(n, 0.0);
    for (std::size_t k = 0; k < n; ++k) {
        const long p = std::lround(own.ChannelOf(spectrum.EnergyOf(static_cast<double>(k))));
        if (p >= 0 && p < static_cast<long>(own.counts.size()))
            lines[k] = own.counts[static_cast<std::size_t>(p)] * spectrum.gainKeV / own.gainKeV * spectrum.liveTimeSeconds;
    }
    if (kept) {
        std::lock_guard guard(matrixCache_->lock);
        if (matrixCache_->ownLines.size() > 1024)
            matrixCache_->ownLines.clear();
        matrixCache_->ownLines.emplace(key, lines);
    }
    return lines;
}

CSensitivityCalibration::Limit CSensitivityCalibration::LimitOf(const std::vector<double>& w, double value, double peakWeight,
                                                                const std::vector<double>& expected,
                                                                const std::vector<double>& continuum,
                                                                const std::vector<double>& ownLines,
                                                                const std::vector<double>& modelled, double carried) {
    // At zero concentration each channel expects what it does less the element's own lines, and
    // never less than its continuum: lines guessed from noise take out no more than they could.
    const double own = std::max(value, 0.0);
    double var = 0.0, zeroVar = 0.0, skew = 0.0, zeroSkew = 0.0, background = 0.0, backgroundSkew = 0.0;
    double model = 0.0, modelSkew = 0.0;
    for (std::size_t k = 0; k < w.size(); ++k) {
        if (w[k] == 0.0)
            continue;
        const double w2 = w[k] * w[k];
        const double base = std::max(continuum[k], 0.0);
        const double zero = std::max(expected[k] - own * ownLines[k], base);
        var += w2 * expected[k];
        skew += w2 * w[k] * expected[k];
        zeroVar += w2 * zero;
        zeroSkew += w2 * w[k] * zero;
        background += w2 * base;
        backgroundSkew += w2 * w[k] * base;
        if (k < modelled.size()) {
            model += w2 * modelled[k];
            modelSkew += w2 * w[k] * modelled[k];
        }
    }
    // A region that expects almost nothing still has Poisson counts: it expects at least the
    // floor, so a count or two of noise is never a detection, and no limit is 0.
    const double floorVar = kPoissonFloorCounts * peakWeight * peakWeight;
    const double floorSkew = floorVar * peakWeight;
    auto limit = [](double second, double third) {
        // Few counts are skewed: the 3-sigma point of a Poisson sum lies higher by
        // (3^2 - 1) / 6 of its third over its second cumulant (Cornish-Fisher).
        return 3.0 * std::sqrt(second) + std::max(8.0 / 6.0 * third / second, 0.0);
    };
    // Nor less than the model expects without the element: counts that came out low are no
    // more precise.
    var = std::max({var, background, model, floorVar}) + carried;
    skew = std::max({skew, backgroundSkew, modelSkew, floorSkew});
    Limit out;
    out.variance = var;
    // A detected element reports the limit of zero concentration, its own lines taken out, and
    // with the fit's model (what it expects there without the element) it is decided by that
    // limit too: the noise of the counts without it, as for any counting measurement. Its own
    // counts must not raise the bar, or it goes unreported at twice the limit it reports.
    // Without the model, its lines are a guess from the same counts, and a limit that dropped
    // whenever the noise was high would call noise detected: the counts as they are decide.
    const double plain = limit(var, skew);
    const double zero =
        limit(std::max({zeroVar, model, floorVar}) + carried, std::max({zeroSkew, modelSkew, floorSkew}));
    const double decide = modelled.empty() ? plain : zero;
    out.lod = value >= decide ? zero : plain;
    out.below = value < decide || BelowDetectionLimit(value, out.lod);
    return out;
}

std::vector<ElementConcentration> CSensitivityCalibration::Quantify(const CalcSpectrum& spectrum) const {
    if (!ready_ || spectrum.liveTimeSeconds <= 0.0 || spectrum.gainKeV <= 0.0)
        return {};
    return Solve(spectrum, inverse_, {});
}

std::vector<ElementConcentration> CSensitivityCalibration::Solve(const CalcSpectrum& spectrum,
                                                                 const std::vector<std::vector<double>>& inverse,
                                                                 const std::vector<double>& scatterRates) const {
    const RegionWindows windows = Windows(spectrum);
    std::vector<ElementConcentration> out;
    const double t = spectrum.liveTimeSeconds;
    const std::size_t n = spectrum.counts.size();
    const std::size_t m = regions_.size();
    // Each concentration is one weighted sum of channel counts.
    std::vector<std::vector<double>> weights(m, std::vector<double>(n, 0.0));
    std::vector<double> c(m, 0.0);
    for (std::size_t i = 0; i < m; ++i) {
        for (std::size_t j = 0; j < m; ++j)
            AddRegionWeights(weights[i], windows, j, inverse[i][j] / t);
        for (std::size_t j = 0; j < scatterRates.size(); ++j)
            c[i] -= inverse[i][j] * scatterRates[j];
        for (std::size_t k = 0; k < n; ++k)
            if (weights[i][k] != 0.0)
                c[i] += weights[i][k] * std::max(spectrum.counts[k], 0.0);
    }
    // The variance takes each channel's expectation, not its count.
    const std::vector<double> continuum = CSpectrumBackground::Estimate(spectrum.counts, BackgroundWindow(spectrum.gainKeV));
    const std::vector<double> expected = ExpectedCounts(spectrum, continuum);
    std::vector<std::vector<double>> ownLines(m);
    for (std::size_t i = 0; i < m; ++i)
        ownLines[i] = OwnLines(spectrum, i);
    // Each region's own variance, its channels shared with no other: QuantifyFp solves the
    // regions with the matrix's line shapes, not with these weights, so the reported error is
    // the larger of this and the exact one.
    std::vector<double> regionVariance(m, 0.0);
    for (std::size_t j = 0; j < m; ++j) {
        const int first = windows.first[j], last = windows.last[j], side = windows.side[j];
        const double scale = static_cast<double>(std::max(last - first + 1, 1)) / (2.0 * side);
        for (int k = std::max(first - side, 0); k <= std::min(last + side, static_cast<int>(n) - 1); ++k)
            regionVariance[j] += expected[static_cast<std::size_t>(k)] * (k >= first && k <= last ? 1.0 : scale * scale);
    }
    for (std::size_t i = 0; i < m; ++i) {
        const Limit limit = LimitOf(weights[i], c[i], std::fabs(inverse[i][i]) / t, expected, continuum, ownLines[i]);
        const double var = limit.variance;
        ElementConcentration e;
        e.z = regions_[i].z;
        e.symbol = CElementLines::Symbol(e.z);
        e.fraction = c[i];
        double separate = 0.0;
        for (std::size_t j = 0; j < m; ++j)
            separate += inverse[i][j] * inverse[i][j] / (t * t) * regionVariance[j];
        e.error2s = 2.0 * std::sqrt(std::max(var, separate));
        e.lod = limit.lod;
        e.belowLod = limit.below;
        out.push_back(e);
    }
    return out;
}

namespace {

const std::vector<XrfLine>& CachedLines(int z) {
    // Never destroyed: a measuring thread may still read it while the process's statics go.
    static std::mutex& lock = *new std::mutex;
    static auto& lines = *new std::map<int, std::vector<XrfLine>>;
    std::lock_guard guard(lock);
    auto it = lines.find(z);
    if (it == lines.end())
        it = lines.emplace(z, CXrfModel::LinesOf(z, 1e-3, 0.25)).first;
    return it->second;
}

}  // namespace

std::vector<ElementConcentration> CSensitivityCalibration::Quantify(const CalcSpectrum& spectrum, const CXrfModel& model,
                                                                    const MatrixEstimate& matrixOf, double microampere) const {
    std::vector<ElementConcentration> out = Quantify(spectrum);
    if (out.empty() || !matrixOf)
        return out;
    const std::size_t n = regions_.size();
    const int channels = static_cast<int>(spectrum.counts.size());
    // Two passes: the first matrix comes from the pure-element solution, the second from the
    // first corrected one; the line ratios change little with the matrix, so that is enough.
    for (int pass = 0; pass < 2; ++pass) {
        const XrfComposition matrix = matrixOf(out);
        if (matrix.empty())
            return out;
        std::vector<long> key = {std::lround(spectrum.gainKeV * 1e6), std::lround(spectrum.offsetKeV * 1e6), channels};
        for (const XrfComponent& c : matrix) {
            key.push_back(c.z);
            key.push_back(std::lround(c.massFraction * 200.0));
        }
        for (const ElementConcentration& e : out)
            key.push_back(!e.belowLod && e.fraction > 0.0);
        MatrixResponse m;
        {
            std::lock_guard guard(matrixCache_->lock);
            if (auto it = matrixCache_->responses.find(key); it != matrixCache_->responses.end())
                m = it->second;
        }
        if (m.rates.empty()) {
            // A detected element's column: its lines in this matrix, per unit of its own region's rate.
            m.rates.assign(n, std::vector<double>(n, 0.0));
            for (std::size_t i = 0; i < n; ++i)
                for (std::size_t j = 0; j < n; ++j)
                    m.rates[j][i] = pureRates_[i][j];
            for (std::size_t i = 0; i < n; ++i) {
                if (out[i].belowLod || out[i].fraction <= 0.0)
                    continue;
                std::vector<double> inSample(n, 0.0);
                for (const XrfLine& line : CachedLines(regions_[i].z)) {
                    const double intensity = model.LineIntensity(matrix, regions_[i].z, line.line);
                    if (intensity <= 0.0)
                        continue;
                    const std::vector<double> response = RegionResponse(spectrum, line.energyKeV);
                    for (std::size_t j = 0; j < n; ++j)
                        inSample[j] += intensity * response[j];
                }
                if (inSample[i] <= 0.0)
                    continue;
                for (std::size_t j = 0; j < n; ++j)
                    if (j != i)
                        m.rates[j][i] = pureRates_[i][i] * inSample[j] / inSample[i];
            }
            // What the side windows leave of the scattered anode lines and continuum.
            m.scatter = ScatterRates(spectrum, model, matrix);
            std::lock_guard guard(matrixCache_->lock);
            if (matrixCache_->responses.size() > 512)
                matrixCache_->responses.clear();
            matrixCache_->responses.emplace(key, m);
        }
        std::vector<std::vector<double>> inverse;
        if (!InvertMatrix(m.rates, inverse))
            return out;
        std::vector<double> scatter = m.scatter;
        for (double& r : scatter)
            r *= microampere;
        out = Solve(spectrum, inverse, scatter);
    }
    return out;
}
CSensitivityCalibration::MatrixEstimate CSensitivityCalibration::FpMatrix(std::shared_ptr<const CXrfModel> model,
                                                                          XrfFpSettings settings) {
    // Repeats of one sample give rows that differ by their noise only: their matrices are kept by
    // rows rounded to half a percent, as finely as the line ratios and scatter notice.
    struct Known {
        std::mutex lock;
        std::map<std::vector<long>, XrfComposition> matrices;
    };
    auto known = std::make_shared<Known>();
    return [model = std::move(model), settings = std::move(settings), known](const std::vector<ElementConcentration>& rows) {
        std::vector<XrfMeasuredElement> measured;
        std::vector<long> key;
        for (const ElementConcentration& e : rows)
            if (!e.belowLod && e.fraction > 0.0) {
                measured.push_back({e.z, e.fraction});
                key.push_back(e.z);
                key.push_back(std::lround(e.fraction * 200.0));
            }
        {
            std::lock_guard guard(known->lock);
            if (auto it = known->matrices.find(key); it != known->matrices.end())
                return it->second;
        }
        XrfFpResult result;
        std::string error;
        XrfComposition matrix;
        if (!measured.empty() && XrfQuantify(*model, measured, settings, result, error)) {
            matrix = result.fractions;
        } else {
            double sum = 0.0;
            for (const XrfMeasuredElement& m : measured)
                sum += m.relativeIntensity;
            for (const XrfMeasuredElement& m : measured)
                matrix.push_back({m.z, m.relativeIntensity / sum});
        }
        std::lock_guard guard(known->lock);
        if (known->matrices.size() > 512)
            known->matrices.clear();
        return known->matrices.emplace(key, matrix).first->second;
    };
}
