// Sensitivity calibration from pure-element spectra and the concentrations derived from it.
#include "calc/SensitivityCalibration.h"
#include "calc/ElementLines.h"
#include "calc/SpectrumBackground.h"
#include <algorithm>
#include <cmath>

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

std::vector<ElementConcentration> CSensitivityCalibration::Quantify(const CalcSpectrum& spectrum) const {
    std::vector<ElementConcentration> out;
    if (!ready_ || spectrum.liveTimeSeconds <= 0.0 || spectrum.gainKeV <= 0.0)
        return out;
    const double t = spectrum.liveTimeSeconds;
    const std::vector<Window> windows = Windows(spectrum);
    const std::size_t n = spectrum.counts.size();
    std::vector<double> weights(n);
    for (std::size_t i = 0; i < regions_.size(); ++i) {
        // The concentration as one weighted sum of channel counts; Poisson counts make the
        // variance the same sum with squared weights, whichever region a channel serves.
        std::fill(weights.begin(), weights.end(), 0.0);
        for (std::size_t j = 0; j < regions_.size(); ++j) {
            const Window& w = windows[j];
            AddRegionWeights(weights, w.first, w.last, w.side, w.scale, inverse_[i][j] / t);
        }
        const CalcSpectrum& own = pureLines_[i];
        double c = 0.0, var = 0.0, ownVar = 0.0;
        for (std::size_t k = 0; k < n; ++k) {
            if (weights[k] == 0.0)
                continue;
            const double counts = std::max(spectrum.counts[k], 0.0);
            const double w2 = weights[k] * weights[k];
            c += weights[k] * counts;
            var += w2 * counts;
            const long p = std::lround(own.ChannelOf(spectrum.EnergyOf(static_cast<double>(k))));
            if (p >= 0 && p < static_cast<long>(own.counts.size()))
                ownVar += w2 * own.counts[static_cast<std::size_t>(p)] * spectrum.gainKeV / own.gainKeV * t;
        }
        // At zero concentration the element's own lines are missing from the counts.
        const double zeroVar = std::max(var - std::max(c, 0.0) * ownVar, 0.0);
        ElementConcentration e;
        e.z = regions_[i].z;
        e.symbol = CElementLines::Symbol(e.z);
        e.fraction = c;
        e.error2s = 2.0 * std::sqrt(var);
        e.lod = 3.0 * std::sqrt(zeroVar);
        e.belowLod = c < e.lod;
        out.push_back(e);
    }
    return out;
}
