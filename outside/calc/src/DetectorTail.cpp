// The low-energy tail and shelf of a silicon detector's lines.
#include "calc/DetectorTail.h"
#include "calc/XrfPhysics.h"
#include <algorithm>
#include <cmath>

namespace {
constexpr double kSiliconDensity = 2.33;  // g/cm3
constexpr int kSilicon = 14;
}  // namespace

double CalcDetectorTail::SiliconAttenuation(double energyKeV) {
    return energyKeV > 0.0 ? CXrfModel::MassAttenuation({{kSilicon, 1.0}}, energyKeV) : 0.0;
}

double CalcDetectorTail::FractionAt(double attenuation) const {
    if (!Any() || !std::isfinite(layerNm) || !(attenuation > 0.0)) return 0.0;
    return 1.0 - std::exp(-attenuation * kSiliconDensity * layerNm * 1e-7);
}

CalcDetectorTail::Below::Below(double offsetKeV, double gainKeV)
    // The tail: channel k gets (1 - r) r^(c - k - 1) of channel c's share, r per channel's fall;
    // the shelf: even over the channels from zero energy up to the one below c.
    : r_(gainKeV > 0.0 ? std::exp(-gainKeV / kSlopeKeV) : 0.0),
      zero_(gainKeV > 0.0 ? std::max(0, static_cast<int>(std::ceil(-offsetKeV / gainKeV))) : 0) {}

double CalcDetectorTail::Below::Next(int k, double amountAbove) {
    tail_ = r_ * tail_ + (1.0 - r_) * kExponentialShare * amountAbove;
    if (k + 1 > zero_) shelf_ += (1.0 - kExponentialShare) * amountAbove / (k + 1 - zero_);
    return tail_ + (k >= zero_ ? shelf_ : 0.0);
}

std::vector<double> CalcDetectorTail::Spread(const std::vector<double>& amounts, double offsetKeV, double gainKeV) {
    std::vector<double> out(amounts.size(), 0.0);
    if (amounts.empty() || !(gainKeV > 0.0)) return out;
    Below below(offsetKeV, gainKeV);
    for (int k = static_cast<int>(amounts.size()) - 2; k >= 0; --k)
        out[static_cast<std::size_t>(k)] = below.Next(k, amounts[static_cast<std::size_t>(k + 1)]);
    return out;
}

std::vector<double> CalcDetectorTail::Applied(const std::vector<double>& photons, double offsetKeV, double gainKeV) const {
    if (!Any() || !(gainKeV > 0.0)) return photons;
    std::vector<double> kept(photons.size()), moved(photons.size());
    for (std::size_t c = 0; c < photons.size(); ++c) {
        const double f = Fraction(offsetKeV + static_cast<double>(c) * gainKeV);
        moved[c] = photons[c] * f;
        kept[c] = photons[c] - moved[c];
    }
    const std::vector<double> below = Spread(moved, offsetKeV, gainKeV);
    for (std::size_t c = 0; c < kept.size(); ++c) kept[c] += below[c];
    return kept;
}
