// Sensitivity calibration from pure-element spectra and the concentrations derived from it.
#include "calc/SensitivityCalibration.h"
#include "calc/ElementLines.h"
#include "calc/SpectrumBackground.h"
#include <algorithm>
#include <cmath>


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
    regions_.clear();
    for (int z : elements) {
        if (z < 1 || z > 103 || std::any_of(regions_.begin(), regions_.end(), [z](const auto& r) { return r.z == z; }))
            continue;
        double e = CElementLines::AnalysisEnergy(z);
        if (e <= 0.0)
            continue;
        // About +-1 FWHM: most of the peak with little of the neighbours.
        double half = FwhmAt(e);
        regions_.push_back({z, e, e - half, e + half});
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
    auto area = [&](int first, int last) { return 0.5 * (std::erf((last + 0.5 - centre) * k) - std::erf((first - 0.5 - centre) * k)); };
    std::vector<double> out(regions_.size(), 0.0);
    for (std::size_t j = 0; j < regions_.size(); ++j) {
        const int first = windows.first[j], last = windows.last[j], side = windows.side[j];
        const double scale = static_cast<double>(std::max(last - first + 1, 1)) / (2.0 * side);
        out[j] = area(first, last) - scale * (area(first - side, first - 1) + area(last + 1, last + side));
    }
    return out;
}

bool CSensitivityCalibration::QuantifyFp(const CalcSpectrum& spectrum, const CXrfModel& model,
                                         const XrfFpSettings& settings, std::vector<ElementConcentration>& out,
                                         std::string& error, const std::vector<double>& rateScale) const {
    out.clear();
    std::vector<ElementConcentration> rows = Quantify(spectrum);
    if (rows.empty()) {
        error = "no calibration or no spectrum";
        return false;
    }
    const std::size_t n = regions_.size();
    const std::vector<double> rates = NetRates(spectrum, nullptr, nullptr);
    // Each element's lines that reach a region, with their responses there.
    struct Line {
        int code;
        std::vector<double> response;
    };
    std::vector<std::vector<Line>> lines(n);
    std::vector<std::vector<int>> codes(n);
    std::vector<double> pureModel(n, 0.0), gain(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        const int z = regions_[i].z;
        for (const XrfLine& l : CXrfModel::LinesOf(z, 1e-3, 0.25)) {
            std::vector<double> response = RegionResponse(spectrum, l.energyKeV);
            if (std::none_of(response.begin(), response.end(), [](double a) { return std::fabs(a) > 1e-6; }))
                continue;
            lines[i].push_back({l.line, std::move(response)});
            codes[i].push_back(l.line);
        }
        const std::vector<double> pure = model.LineIntensities({{z, 1.0}}, z, codes[i], 0.0, settings.secondary);
        for (std::size_t l = 0; l < pure.size(); ++l)
            pureModel[i] += pure[l] * lines[i][l].response[i];
    }
    // The tube's scattered lines and continuum in every region, modelled: the background the
    // side windows leave is not straight where the scatter peaks or the anode's edge fall.
    auto scatter = [&](const XrfComposition& composition) { return ScatterRates(spectrum, model, composition); };
    // The measured pure rate over the modelled one is the instrument's scale for an element; the
    // scatter's scale is their median, and the pure elements' own scatter is taken off first.
    for (std::size_t i = 0; i < n; ++i)
        gain[i] = pureModel[i] > 0.0 ? pureRates_[i][i] / pureModel[i] : 0.0;
    std::vector<double> sorted = gain;
    std::sort(sorted.begin(), sorted.end());
    const double scatterGain = sorted[sorted.size() / 2];
    std::vector<double> pureOwn(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        pureOwn[i] = pureRates_[i][i] - scatterGain * scatter({{regions_[i].z, 1.0}})[i];
        if (!(pureOwn[i] > 0.0) || !(pureModel[i] > 0.0)) {
            error = "no modelled intensity of " + CElementLines::Symbol(regions_[i].z);
            return false;
        }
        gain[i] = pureOwn[i] / pureModel[i];
    }
    // What every element puts into each region relative to its own region (the shape of its
    // lines, which follows the matrix), for the trial composition; an absent element keeps the
    // pure element's shape. The regions' rates less the scatter are then solved for every
    // element's own share, as the calibration does with the pure shapes.
    std::vector<std::vector<double>> pureShape(n, std::vector<double>(n, 0.0));
    auto shape = [&](const std::vector<double>& intensity, std::size_t k, std::vector<double>& out) {
        out.assign(n, 0.0);
        for (std::size_t l = 0; l < intensity.size(); ++l)
            for (std::size_t j = 0; j < n; ++j)
                out[j] += intensity[l] * lines[k][l].response[j];
        const double own = out[k];
        for (double& v : out)
            v = own > 0.0 ? v / own : 0.0;
    };
    for (std::size_t k = 0; k < n; ++k)
        shape(model.LineIntensities({{regions_[k].z, 1.0}}, regions_[k].z, codes[k], 0.0, settings.secondary), k,
              pureShape[k]);
    bool solvable = true;
    auto update = [&](const XrfComposition& trial, std::vector<double>& relative) {
        const std::vector<double> scattered = scatter(trial);
        std::vector<std::vector<double>> m(n, std::vector<double>(n, 0.0));
        std::vector<double> column;
        for (std::size_t k = 0; k < n; ++k) {
            if (trial[k].massFraction > 0.0)
                shape(model.LineIntensities(trial, regions_[k].z, codes[k], 0.0, settings.secondary), k, column);
            else
                column = pureShape[k];
            for (std::size_t j = 0; j < n; ++j)
                m[j][k] = column[j] * pureOwn[k];
        }
        std::vector<std::vector<double>> inverse;
        if (!InvertMatrix(m, inverse)) {
            solvable = false;
            return;
        }
        for (std::size_t i = 0; i < n; ++i) {
            double r = 0.0;
            for (std::size_t j = 0; j < n; ++j)
                r += inverse[i][j] * (rates[j] - scatterGain * scattered[j]);
            relative[i] = i < rateScale.size() ? r * rateScale[i] : r;
        }
    };
    XrfFpSettings used = settings;
    used.ownIntensity = [&](const XrfComposition& composition, int z) {
        double sum = 0.0;
        for (std::size_t i = 0; i < n; ++i)
            if (regions_[i].z == z) {
                const std::vector<double> intensity = model.LineIntensities(composition, z, codes[i], 0.0, settings.secondary);
                for (std::size_t l = 0; l < intensity.size(); ++l)
                    sum += intensity[l] * lines[i][l].response[i];
            }
        return sum;
    };
    if (!used.normalise && used.balanceChoices.size() > 1 && !(used.comptonToRayleigh > 0.0))
        used.comptonToRayleigh = XrfMeasuredComptonToRayleigh(model, spectrum);
    if (!XrfQuantifyRows(model, used, rows, error, update))
        return false;
    if (!solvable) {
        error = "the element regions cannot be separated";
        return false;
    }
    out = std::move(rows);
    return true;
}

std::vector<double> CSensitivityCalibration::ScatterRates(const CalcSpectrum& spectrum, const CXrfModel& model,
                                                          const XrfComposition& composition) const {
    const std::size_t n = regions_.size();
    const RegionWindows windows = Windows(spectrum);
    std::vector<double> s(n, 0.0);
    for (const CXrfModel::ScatterPeak& p : model.AnodeScatter(composition)) {
        const std::vector<double> rayleigh = RegionResponse(spectrum, p.energyKeV);
        const std::vector<double> compton = RegionResponse(spectrum, p.comptonEnergyKeV, p.comptonSpreadKeV);
        for (std::size_t j = 0; j < n; ++j)
            s[j] += p.rayleigh * rayleigh[j] + p.compton * compton[j];
    }
    std::vector<double> weights(spectrum.counts.size());
    for (std::size_t j = 0; j < n; ++j) {
        std::fill(weights.begin(), weights.end(), 0.0);
        AddRegionWeights(weights, windows, j, 1.0);
        for (std::size_t k = 0; k < weights.size(); ++k)
            if (weights[k] != 0.0)
                s[j] += weights[k] * model.ContinuumScatter(composition, spectrum.EnergyOf(static_cast<double>(k))) *
                        spectrum.gainKeV;
    }
    return s;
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
    // The variance takes each channel's expectation from its neighbours: the channel's own count
    // would make a window that came out low look more precise, and more often "detected".
    std::vector<double> expected(n, 0.0);
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t first = k >= 2 ? k - 2 : 0, last = std::min(k + 2, n - 1);
        for (std::size_t m = first; m <= last; ++m)
            expected[k] += std::max(spectrum.counts[m], 0.0);
        expected[k] /= static_cast<double>(last - first + 1);
    }
    // Each region's own variance, its channels shared with no other: QuantifyFp solves the
    // regions with the matrix's line shapes, not with these weights, so the reported error is
    // the larger of this and the exact one.
    std::vector<double> regionVariance, regionBackground;
    NetRates(spectrum, &regionVariance, &regionBackground);
    std::vector<double> weights(n);
    for (std::size_t i = 0; i < regions_.size(); ++i) {
        // The concentration as one weighted sum of channel counts; Poisson counts make the
        // variance the same sum with squared weights, whichever region a channel serves.
        std::fill(weights.begin(), weights.end(), 0.0);
        for (std::size_t j = 0; j < regions_.size(); ++j)
            AddRegionWeights(weights, windows, j, inverse[i][j] / t);
        const CalcSpectrum& own = pureLines_[i];
        double c = 0.0, var = 0.0, ownVar = 0.0, skew = 0.0, ownSkew = 0.0;
        for (std::size_t j = 0; j < scatterRates.size(); ++j)
            c -= inverse[i][j] * scatterRates[j];
        for (std::size_t k = 0; k < n; ++k) {
            if (weights[k] == 0.0)
                continue;
            const double w2 = weights[k] * weights[k];
            c += weights[k] * std::max(spectrum.counts[k], 0.0);
            var += w2 * expected[k];
            skew += w2 * weights[k] * expected[k];
            const long p = std::lround(own.ChannelOf(spectrum.EnergyOf(static_cast<double>(k))));
            if (p >= 0 && p < static_cast<long>(own.counts.size())) {
                const double ownCounts = own.counts[static_cast<std::size_t>(p)] * spectrum.gainKeV / own.gainKeV * t;
                ownVar += w2 * ownCounts;
                ownSkew += w2 * weights[k] * ownCounts;
            }
        }
        // At zero concentration the element's own lines are missing from the counts. Taken out
        // only where the element is plainly there: for one at noise level they are a guess from
        // the same counts, and a limit that dropped whenever the noise was high would call noise
        // detected. Either way a row is detected exactly when it reaches its limit.
        auto limit = [](double second, double third) {
            // Few counts are skewed: the 3-sigma point of a Poisson sum lies higher by
            // (3^2 - 1) / 6 of its third over its second cumulant (Cornish-Fisher).
            const double shift = second > 0.0 ? std::max(8.0 / 6.0 * third / second, 0.0) : 0.0;
            return 3.0 * std::sqrt(second) + shift;
        };
        double lod = limit(var, skew);
        if (c >= lod)
            lod = limit(std::max(var - c * ownVar, 0.0), skew - c * ownSkew);
        ElementConcentration e;
        e.z = regions_[i].z;
        e.symbol = CElementLines::Symbol(e.z);
        e.fraction = c;
        double separate = 0.0;
        for (std::size_t j = 0; j < regions_.size(); ++j)
            separate += inverse[i][j] * inverse[i][j] / (t * t) * regionVariance[j];
        e.error2s = 2.0 * std::sqrt(std::max(var, separate));
        e.lod = lod;
        e.belowLod = BelowDetectionLimit(c, e.lod);
        out.push_back(e);
    }
    return out;
}

namespace {

const std::vector<XrfLine>& CachedLines(int z) {
    static std::mutex lock;
    static std::map<int, std::vector<XrfLine>> lines;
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
