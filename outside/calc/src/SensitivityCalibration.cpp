// Sensitivity calibration from pure-element spectra and the concentrations derived from it.
#include "calc/SensitivityCalibration.h"
#include "calc/ElementLines.h"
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
    inverse_.clear();
    ready_ = false;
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
    if (variance)
        variance->assign(regions_.size(), 0.0);
    if (background)
        background->assign(regions_.size(), 0.0);
    for (std::size_t j = 0; j < regions_.size(); ++j) {
        int first = static_cast<int>(std::ceil(spectrum.ChannelOf(regions_[j].lowKeV)));
        int last = static_cast<int>(std::floor(spectrum.ChannelOf(regions_[j].highKeV)));
        int width = std::max(last - first + 1, 1);
        int side = std::max(width / 2, 1);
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
    std::vector<double> variance, background;
    std::vector<double> rates = NetRates(spectrum, &variance, &background);
    const double t = spectrum.liveTimeSeconds;
    for (std::size_t i = 0; i < regions_.size(); ++i) {
        double c = 0.0, var = 0.0, bgVar = 0.0;
        for (std::size_t j = 0; j < regions_.size(); ++j) {
            c += inverse_[i][j] * rates[j];
            double w = inverse_[i][j] / t;
            var += w * w * variance[j];
            bgVar += w * w * 2.0 * std::max(background[j], 0.0);
        }
        ElementConcentration e;
        e.z = regions_[i].z;
        e.symbol = CElementLines::Symbol(e.z);
        e.fraction = c;
        e.error2s = 2.0 * std::sqrt(var);
        e.lod = 3.0 * std::sqrt(bgVar);
        e.belowLod = c < e.lod;
        out.push_back(e);
    }
    return out;
}
