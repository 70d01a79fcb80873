// Sensitivity calibration from pure-element spectra and the concentrations derived from it.
#include "calc/SensitivityCalibration.h"
#include "calc/ElementLines.h"
#include "calc/SpectrumBackground.h"
#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

namespace {

// Inverts a square matrix by Gauss-Jordan elimination with partial pivoting; false when singular.
bool Invert(std::vector<std::vector<double>> a, std::vector<std::vector<double>>& inverse) {
    const std::size_t n = a.size();
    inverse.assign(n, std::vector<double>(n, 0.0));
    for (std::size_t i = 0; i < n; ++i)
        inverse[i][i] = 1.0;
    double scale = 0.0;
    for (const auto& row : a)
        for (double v : row)
            scale = std::max(scale, std::fabs(v));
    if (scale <= 0.0)
        return false;
    for (std::size_t col = 0; col < n; ++col) {
        std::size_t pivot = col;
        for (std::size_t r = col + 1; r < n; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col]))
                pivot = r;
        if (std::fabs(a[pivot][col]) < 1e-12 * scale)
            return false;
        std::swap(a[pivot], a[col]);
        std::swap(inverse[pivot], inverse[col]);
        double d = a[col][col];
        for (std::size_t k = 0; k < n; ++k) {
            a[col][k] /= d;
            inverse[col][k] /= d;
        }
        for (std::size_t r = 0; r < n; ++r) {
            if (r == col || a[r][col] == 0.0)
                continue;
            double f = a[r][col];
            for (std::size_t k = 0; k < n; ++k) {
                a[r][k] -= f * a[col][k];
                inverse[r][k] -= f * inverse[col][k];
            }
        }
    }
    return true;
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

std::vector<CSensitivityCalibration::Window> CSensitivityCalibration::Windows(const CalcSpectrum& spectrum) const {
    // The background of a region is interpolated linearly from two side windows of half its
    // width. Being linear in the counts, it stays unbiased on noisy spectra, and whatever the
    // neighbours' peaks put into the side windows is part of the pure-element rates as well, so
    // solving the system removes it.
    std::vector<Window> windows;
    for (const AnalysisRegion& r : regions_) {
        Window w;
        w.first = static_cast<int>(std::ceil(spectrum.ChannelOf(r.lowKeV)));
        w.last = static_cast<int>(std::floor(spectrum.ChannelOf(r.highKeV)));
        int width = std::max(w.last - w.first + 1, 1);
        w.side = std::max(width / 2, 1);
        w.scale = static_cast<double>(width) / (2.0 * w.side);
        windows.push_back(w);
    }
    return windows;
}

namespace {

// Adds weight x (the region's coefficient of each channel) to the channel weights: 1 under the
// peak, minus the background scale in the side windows.
void AddRegionWeights(std::vector<double>& weights, int first, int last, int side, double scale, double weight) {
    const int n = static_cast<int>(weights.size());
    for (int i = std::max(first - side, 0); i <= std::min(last + side, n - 1); ++i)
        weights[i] += (i >= first && i <= last) ? weight : -scale * weight;
}

}  // namespace

std::vector<double> CSensitivityCalibration::NetRates(const CalcSpectrum& spectrum) const {
    std::vector<double> rates;
    std::vector<double> weights(spectrum.counts.size());
    for (const Window& w : Windows(spectrum)) {
        std::fill(weights.begin(), weights.end(), 0.0);
        AddRegionWeights(weights, w.first, w.last, w.side, w.scale, 1.0 / spectrum.liveTimeSeconds);
        double rate = 0.0;
        for (std::size_t i = 0; i < weights.size(); ++i)
            rate += weights[i] * std::max(spectrum.counts[i], 0.0);
        rates.push_back(rate);
    }
    return rates;
}

bool CSensitivityCalibration::AddPureElementSpectrum(int z, const CalcSpectrum& spectrum) {
    auto it = std::find_if(regions_.begin(), regions_.end(), [z](const auto& r) { return r.z == z; });
    if (it == regions_.end() || spectrum.liveTimeSeconds <= 0.0 || spectrum.gainKeV <= 0.0)
        return false;
    std::size_t i = static_cast<std::size_t>(it - regions_.begin());
    pureRates_[i] = NetRates(spectrum);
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
    if (!Invert(k, inverse_)) {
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

std::vector<ElementConcentration> CSensitivityCalibration::Solve(const CalcSpectrum& spectrum,
                                                                 const std::vector<Window>& windows,
                                                                 const std::vector<std::vector<double>>& inverse,
                                                                 const std::vector<double>& scatterRates) const {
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
    std::vector<double> weights(n);
    for (std::size_t i = 0; i < regions_.size(); ++i) {
        // The concentration as one weighted sum of channel counts; Poisson counts make the
        // variance the same sum with squared weights, whichever region a channel serves.
        std::fill(weights.begin(), weights.end(), 0.0);
        for (std::size_t j = 0; j < regions_.size(); ++j) {
            const Window& w = windows[j];
            AddRegionWeights(weights, w.first, w.last, w.side, w.scale, inverse[i][j] / t);
        }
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
        auto limit = [](double variance, double skew) {
            // Few counts are skewed: the 3-sigma point of a Poisson sum lies higher by
            // (3^2 - 1) / 6 of its third over its second cumulant (Cornish-Fisher).
            const double shift = variance > 0.0 ? std::max(8.0 / 6.0 * skew / variance, 0.0) : 0.0;
            return 3.0 * std::sqrt(variance) + shift;
        };
        double lod = limit(var, skew);
        if (c >= lod)
            lod = limit(std::max(var - c * ownVar, 0.0), skew - c * ownSkew);
        ElementConcentration e;
        e.z = regions_[i].z;
        e.symbol = CElementLines::Symbol(e.z);
        e.fraction = c;
        e.error2s = 2.0 * std::sqrt(var);
        e.lod = lod;
        e.belowLod = BelowDetectionLimit(c, e.lod);
        out.push_back(e);
    }
    return out;
}

std::vector<ElementConcentration> CSensitivityCalibration::Quantify(const CalcSpectrum& spectrum) const {
    if (!ready_ || spectrum.liveTimeSeconds <= 0.0 || spectrum.gainKeV <= 0.0)
        return {};
    return Solve(spectrum, Windows(spectrum), inverse_);
}

namespace {

// Doppler broadening of Compton scatter, relative to its energy.
constexpr double kComptonSpread = 0.012;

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

double CSensitivityCalibration::PeakResponse(const CalcSpectrum& spectrum, const Window& w, double energyKeV,
                                             double sigmaKeV) {
    // A peak of unit counts: what falls in the region less what falls in its side windows.
    const int channels = static_cast<int>(spectrum.counts.size());
    const double sigmaCh = sigmaKeV / spectrum.gainKeV;
    const double centre = spectrum.ChannelOf(energyKeV);
    const int lo = std::max({w.first - w.side, static_cast<int>(std::floor(centre - 6.0 * sigmaCh)), 0});
    const int hi = std::min({w.last + w.side, static_cast<int>(std::ceil(centre + 6.0 * sigmaCh)), channels - 1});
    double r = 0.0;
    for (int i = lo; i <= hi; ++i) {
        const double part = 0.5 * (std::erf((i + 0.5 - centre) / (std::sqrt(2.0) * sigmaCh)) -
                                   std::erf((i - 0.5 - centre) / (std::sqrt(2.0) * sigmaCh)));
        r += (i >= w.first && i <= w.last) ? part : -w.scale * part;
    }
    return r;
}

std::vector<double> CSensitivityCalibration::ScatterResponse(const CXrfModel& model, const XrfComposition& matrix,
                                                             const CalcSpectrum& spectrum,
                                                             const std::vector<Window>& windows) const {
    const std::vector<CXrfModel::ScatterPeak> peaks = model.AnodeScatter(matrix);
    const int channels = static_cast<int>(spectrum.counts.size());
    std::vector<double> out;
    for (const Window& w : windows) {
        double r = 0.0;
        for (int i = std::max(w.first - w.side, 0); i <= std::min(w.last + w.side, channels - 1); ++i) {
            const double counts = model.ContinuumScatter(matrix, spectrum.EnergyOf(i)) * spectrum.gainKeV;
            r += (i >= w.first && i <= w.last) ? counts : -w.scale * counts;
        }
        for (const CXrfModel::ScatterPeak& p : peaks) {
            r += p.rayleigh * PeakResponse(spectrum, w, p.energyKeV, FwhmAt(p.energyKeV) / 2.3548);
            const double ec = p.comptonEnergyKeV;
            r += p.compton * PeakResponse(spectrum, w, ec, std::hypot(FwhmAt(ec) / 2.3548, kComptonSpread * ec));
        }
        out.push_back(r);
    }
    return out;
}

std::vector<ElementConcentration> CSensitivityCalibration::Quantify(const CalcSpectrum& spectrum, const CXrfModel& model,
                                                                    const MatrixEstimate& matrixOf, double microampere) const {
    std::vector<ElementConcentration> out = Quantify(spectrum);
    if (out.empty() || !matrixOf)
        return out;
    const std::vector<Window> windows = Windows(spectrum);
    const int channels = static_cast<int>(spectrum.counts.size());
    auto response = [&](const Window& w, double energyKeV) {
        return PeakResponse(spectrum, w, energyKeV, FwhmAt(energyKeV) / 2.3548);
    };
    // Two passes: the first matrix comes from the pure-element solution, the second from the
    // first corrected one; the line ratios change little with the matrix, so that is enough.
    for (int pass = 0; pass < 2; ++pass) {
        const XrfComposition matrix = matrixOf(out);
        if (matrix.empty())
            return out;
        std::vector<long> key = {static_cast<long>(std::lround(spectrum.gainKeV * 1e6)),
                                 static_cast<long>(std::lround(spectrum.offsetKeV * 1e6)), channels};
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
        std::vector<std::vector<double>>& k = m.rates;
        if (k.empty()) {
            // K[j][i]: rate in region j per unit of element i's own net rate in its region.
            k.assign(regions_.size(), std::vector<double>(regions_.size(), 0.0));
            for (std::size_t i = 0; i < regions_.size(); ++i)
                for (std::size_t j = 0; j < regions_.size(); ++j)
                    k[j][i] = pureRates_[i][j];
            for (std::size_t i = 0; i < regions_.size(); ++i) {
                if (out[i].belowLod || out[i].fraction <= 0.0)
                    continue;
                std::vector<double> inSample(regions_.size(), 0.0);
                for (const XrfLine& line : CachedLines(regions_[i].z)) {
                    const double intensity = model.LineIntensity(matrix, regions_[i].z, line.line);
                    if (intensity <= 0.0)
                        continue;
                    for (std::size_t j = 0; j < regions_.size(); ++j)
                        if (std::fabs(line.energyKeV - regions_[j].energyKeV) < 4.0 * FwhmAt(line.energyKeV))
                            inSample[j] += intensity * response(windows[j], line.energyKeV);
                }
                if (inSample[i] <= 0.0)
                    continue;
                for (std::size_t j = 0; j < regions_.size(); ++j)
                    if (j != i)
                        k[j][i] = pureRates_[i][i] * inSample[j] / inSample[i];
            }
            m.scatter = ScatterResponse(model, matrix, spectrum, windows);
            std::lock_guard guard(matrixCache_->lock);
            if (matrixCache_->responses.size() > 512)
                matrixCache_->responses.clear();
            matrixCache_->responses.emplace(key, m);
        }
        std::vector<std::vector<double>> inverse;
        if (!Invert(k, inverse))
            return out;
        std::vector<double> scatter = m.scatter;
        for (double& r : scatter)
            r *= microampere;
        out = Solve(spectrum, windows, inverse, scatter);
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
