// The detector's low-energy tail fitted on a spectrum and taken off under and around magnesium.
#include "calc/MagnesiumCorrection.h"
#include "calc/ElementLines.h"
#include <algorithm>
#include <cmath>

namespace {
constexpr int kMagnesium = 12;
// The lines whose tail is taken off lie up to this far above Mg K-alpha (Al, Si, P, S, Cl, K,
// Ca, Ti); above it the regions keep their counts.
constexpr double kReachKeV = 4.0;
// The shelf is read between these energies; a channel standing out of it (a line) is left out
// with this many channels on either side, in at most this many passes.
constexpr double kShelfLowKeV = 0.12, kShelfHighKeV = 0.8;
constexpr int kPeakGuard = 3, kPeakPasses = 6;
// The fitted layer lies within this (a detector beyond it has no usable light-element range).
constexpr double kMostLayerNm = 5000.0;

// Silicon's attenuation at each channel's energy.
std::vector<double> AttenuationByChannel(const CalcSpectrum& spectrum) {
    std::vector<double> mu(spectrum.counts.size());
    for (std::size_t c = 0; c < mu.size(); ++c) mu[c] = CalcDetectorTail::SiliconAttenuation(spectrum.EnergyOf(static_cast<double>(c)));
    return mu;
}

// What a layer's tail of these photons puts in each channel.
std::vector<double> TailOf(const std::vector<double>& photons, const std::vector<double>& mu, const CalcDetectorTail& tail,
                           double offsetKeV, double gainKeV) {
    std::vector<double> moved(photons.size(), 0.0);
    for (std::size_t c = 0; c < moved.size(); ++c) moved[c] = photons[c] * tail.FractionAt(mu[c]);
    return CalcDetectorTail::Spread(moved, offsetKeV, gainKeV);
}

// The photons behind a spectrum's counts for a layer's tail: each channel counts 1 - f of its
// own and the tail of the photons above it, solved from the top channel down.
std::vector<double> PhotonsOf(const CalcSpectrum& spectrum, const std::vector<double>& mu, const CalcDetectorTail& tail) {
    std::vector<double> photons(spectrum.counts.size());
    for (std::size_t c = 0; c < photons.size(); ++c) photons[c] = std::max(spectrum.counts[c], 0.0);
    if (!tail.Any() || photons.empty() || !(spectrum.gainKeV > 0.0)) return photons;
    CalcDetectorTail::Below below(spectrum.offsetKeV, spectrum.gainKeV);
    for (int k = static_cast<int>(photons.size()) - 1; k >= 0; --k) {
        const std::size_t i = static_cast<std::size_t>(k);
        const double got = k + 1 < static_cast<int>(photons.size()) ? below.Next(k, photons[i + 1] * tail.FractionAt(mu[i + 1])) : 0.0;
        const double f = tail.FractionAt(mu[i]);
        photons[i] = f < 1.0 ? std::max(spectrum.counts[i] - got, 0.0) / (1.0 - f) : 0.0;
    }
    return photons;
}

}  // namespace

double FittedTailLayerNm(const CalcSpectrum& spectrum) {
    const int n = static_cast<int>(spectrum.counts.size());
    if (!(spectrum.gainKeV > 0.0) || n == 0) return 0.0;
    const int first = std::max(0, static_cast<int>(std::ceil(spectrum.ChannelOf(kShelfLowKeV))));
    const int last = std::min(n - 1, static_cast<int>(std::floor(spectrum.ChannelOf(kShelfHighKeV))));
    if (first > last) return 0.0;
    // What the photons above the window put into each of its channels, for a layer.
    const std::vector<double> mu = AttenuationByChannel(spectrum);
    // The window's channels that are read as shelf hold no photons (their noise is none); those
    // left out as lines do, and their tails come down on the shelf too.
    std::vector<bool> used(static_cast<std::size_t>(last - first + 1), true);
    auto shelfOf = [&](double nm) {
        const CalcDetectorTail tail{nm};
        std::vector<double> photons = PhotonsOf(spectrum, mu, tail);
        for (int c = 0; c <= last; ++c)
            if (c < first || used[static_cast<std::size_t>(c - first)]) photons[static_cast<std::size_t>(c)] = 0.0;
        return TailOf(photons, mu, tail, spectrum.offsetKeV, spectrum.gainKeV);
    };
    // The layer whose shelf sums to what the chosen channels measure, bisected (the shelf rises
    // with the layer).
    auto fit = [&](const std::vector<int>& channels) {
        double measured = 0.0;
        for (int c : channels) measured += std::max(spectrum.counts[static_cast<std::size_t>(c)], 0.0);
        auto predicted = [&](double nm) {
            const std::vector<double> shelf = shelfOf(nm);
            double sum = 0.0;
            for (int c : channels) sum += shelf[static_cast<std::size_t>(c)];
            return sum;
        };
        if (channels.empty() || !(measured > 0.0)) return 0.0;
        if (predicted(kMostLayerNm) <= measured) return kMostLayerNm;
        double lo = 0.0, hi = kMostLayerNm;
        for (int i = 0; i < 40; ++i) {
            const double mid = 0.5 * (lo + hi);
            (predicted(mid) < measured ? lo : hi) = mid;
        }
        return 0.5 * (lo + hi);
    };
    // L lines of the alloy's metals stand on the shelf there: channels above the fitted shelf by
    // more than twice their noise are left out with their neighbours, and the shelf fitted again.
    double layer = 0.0;
    for (int pass = 0; pass < kPeakPasses; ++pass) {
        std::vector<int> channels;
        for (int c = first; c <= last; ++c)
            if (used[static_cast<std::size_t>(c - first)]) channels.push_back(c);
        layer = fit(channels);
        const std::vector<double> shelf = shelfOf(layer);
        bool dropped = false;
        for (int c : channels) {
            const double expected = shelf[static_cast<std::size_t>(c)];
            if (spectrum.counts[static_cast<std::size_t>(c)] <= expected + 2.0 * std::sqrt(expected + 1.0)) continue;
            for (int k = std::max(first, c - kPeakGuard); k <= std::min(last, c + kPeakGuard); ++k)
                used[static_cast<std::size_t>(k - first)] = false;
            dropped = true;
        }
        if (!dropped) break;
    }
    return layer;
}

bool TakeOffMagnesiumTail(CalcSpectrum& spectrum, const CalcDetectorTail& tail) {
    const int n = static_cast<int>(spectrum.counts.size());
    if (!tail.Any() || !(spectrum.gainKeV > 0.0) || n == 0) return false;
    const int reach = std::min(
        static_cast<int>(std::floor(spectrum.ChannelOf(CElementLines::AnalysisEnergy(kMagnesium) + kReachKeV))), n - 1);
    if (reach < 0) return false;
    const std::vector<double> photons = PhotonsOf(spectrum, AttenuationByChannel(spectrum), tail);
    spectrum.takenOff.resize(spectrum.counts.size(), 0.0);
    for (int k = 0; k <= reach; ++k) {
        const std::size_t i = static_cast<std::size_t>(k);
        spectrum.takenOff[i] += spectrum.counts[i] - photons[i];
        spectrum.counts[i] = photons[i];
    }
    return true;
}

double CorrectMagnesiumTail(CalcSpectrum& spectrum, const CRegionTable& table) {
    if (std::none_of(table.Regions().begin(), table.Regions().end(),
                     [](const CalcRegion& r) { return CElementLines::AtomicNumber(r.element) == kMagnesium; }))
        return 0.0;
    const double layer = FittedTailLayerNm(spectrum);
    return layer > 0.0 && TakeOffMagnesiumTail(spectrum, CalcDetectorTail{layer}) ? layer : 0.0;
}
