// The display's own peak finder: smoothing, peak search, three-point Gaussian fits and line matching.
#include "display/LocalPeakFitter.h"
#include "common/Elements.h"
#include "display/EmissionLineEnergies.h"
#include <algorithm>
#include <cmath>

// Turns a histogram of channel counts into peaks in keV and tests whether an element's emission
// lines are among them. Loading a spectrum drops earlier results; the search then smooths the
// counts and collects peaks, the fit refines their centres and widths in place, and the element
// match compares those centres with the line table. The calls must follow that order, since each
// works on what the one before left in the shared peak list. Strong peaks come first in that list,
// and the search returns their number, which the match needs back as peakCount.
void CLocalPeakFitter::SetSpectrum(const std::vector<double>& counts, int channels, double offset, double gain) {
    const int n = std::clamp(channels, 0, static_cast<int>(counts.size()));
    counts_.assign(counts.begin(), counts.begin() + n);
    offset_ = offset;
    gain_ = gain;
    smoothed_.clear();
    peaks_.clear();
}

int CLocalPeakFitter::FindPeaks(int window, double threshold) {
    peaks_.clear();
    const int n = static_cast<int>(counts_.size());
    if (n < 3 || gain_ <= 0.0) return 0;
    // A window of 8 gives half = 2, a five-channel average; anything below 8 still averages three
    // channels.
    const int half = std::max(1, window / 4);
    smoothed_.assign(n, 0.0);
    for (int i = 0; i < n; ++i) {
        double sum = 0.0;
        int used = 0;
        // The range is cut at both ends of the spectrum, so the sum is divided by the channels
        // really used and edge values are not pulled down.
        for (int j = std::max(0, i - half); j <= std::min(n - 1, i + half); ++j, ++used) sum += counts_[j];
        smoothed_[i] = sum / used;
    }
    const int reach = std::max(2, window);
    struct Candidate {
        int channel;
        double net;
        double base;
    };
    std::vector<Candidate> candidates;
    double highest = 0.0;
    for (int i = 1; i < n - 1; ++i) {
        const int lo = std::max(0, i - reach), hi = std::min(n - 1, i + reach);
        bool isMax = true;
        // A maximum must top everything within reach. On a plateau only the leftmost channel
        // passes, so 5, 9, 9, 4 gives one candidate and not two.
        for (int j = lo; j <= hi && isMax; ++j)
            if (smoothed_[j] > smoothed_[i] || (smoothed_[j] == smoothed_[i] && j < i)) isMax = false;
        if (!isMax) continue;
        // Baseline: the lower of the two minima within three windows on either side.
        double left = smoothed_[i], right = smoothed_[i];
        for (int j = std::max(0, i - 3 * reach); j < i; ++j) left = std::min(left, smoothed_[j]);
        for (int j = i + 1; j <= std::min(n - 1, i + 3 * reach); ++j) right = std::min(right, smoothed_[j]);
        // Measured from the higher foot, a peak on a slope gets no credit for the slope: a top of
        // 150 with minima 40 and 100 has a net height of 50, not 110.
        const double base = std::max(left, right);
        // The noise limit shrinks with the number of channels averaged. With half = 2 and a base
        // of 100 it is 4 * sqrt(100 / 5), about 17.9; taking the base as at least 1 keeps the
        // limit above zero on an empty background.
        const double net = smoothed_[i] - base;
        // Poisson noise of the baseline: a peak must stand well above it.
        if (net <= 0.0 || net < 4.0 * std::sqrt(std::max(base, 1.0) / (2 * half + 1))) continue;
        candidates.push_back({i, net, base});
        highest = std::max(highest, net);
    }
    // The highest net is known only after the full scan, hence the separate passes. With threshold
    // 0.25 and a highest net of 400, candidates from 100 up go in first as strong and the rest
    // follow.
    for (const Candidate& c : candidates)
        if (c.net >= threshold * highest)
            peaks_.push_back(Peak{c.channel, offset_ + gain_ * c.channel, 0.0, c.net, c.base, true});
    const int strong = static_cast<int>(peaks_.size());
    for (const Candidate& c : candidates)
        if (c.net < threshold * highest)
            peaks_.push_back(Peak{c.channel, offset_ + gain_ * c.channel, 0.0, c.net, c.base, false});
    return strong;
}

void CLocalPeakFitter::FitAllPeaks(int peakCount) {
    (void)peakCount;  // the weaker peaks are fitted too: they confirm beta lines
    const int n = static_cast<int>(smoothed_.size());
    for (Peak& p : peaks_) {
        const int top = std::clamp(p.channel, 1, n - 2);
        // Three points half a width apart on the smoothed, baseline-free peak.
        const double half = p.height / 2.0;
        // Widens the step until either side has dropped to half height or the spectrum ends, so
        // broad peaks are sampled further out than narrow ones.
        int k = 1;
        while (top - k > 0 && top + k < n - 1 && smoothed_[top - k] - p.baseline > half &&
               smoothed_[top + k] - p.baseline > half)
            ++k;
        k = std::max(1, std::min({k, top, n - 1 - top}));
        // The floor keeps the logarithm defined where a sample lies at or below the baseline.
        const double a = std::log(std::max(smoothed_[top - k] - p.baseline, 1e-3));
        const double b = std::log(std::max(smoothed_[top] - p.baseline, 1e-3));
        const double c = std::log(std::max(smoothed_[top + k] - p.baseline, 1e-3));
        // The logarithm of a Gaussian is a parabola, so three points fix it. With k = 2 and both
        // sides at half height the curvature is -2 ln 2, about -1.386, which gives no shift and a
        // sigma of about 1.70 channels.
        const double curvature = a - 2.0 * b + c;
        double shift = 0.0, sigmaChannels = 0.0;
        // Without a downward bend there is no Gaussian to fit: the centre stays on the top channel
        // and the width stays 0.
        if (curvature < 0.0) {
            shift = std::clamp(0.5 * k * (a - c) / curvature, -static_cast<double>(k), static_cast<double>(k));
            sigmaChannels = k * std::sqrt(-1.0 / curvature);
        }
        p.centreKeV = offset_ + gain_ * (top + shift);
        p.sigmaKeV = gain_ * sigmaChannels;
    }
}

// Relies on strong peaks being stored first: strongOnly just shortens the search to the first
// peakCount entries, clamped to the list size.
bool CLocalPeakFitter::HasPeakAt(double energy, int peakCount, bool strongOnly) const {
    const int count = strongOnly ? std::clamp(peakCount, 0, static_cast<int>(peaks_.size()))
                                 : static_cast<int>(peaks_.size());
    for (int k = 0; k < count; ++k)
        if (std::fabs(peaks_[k].centreKeV - energy) <= kToleranceKeV) return true;
    return false;
}

// An element matches when one series has its alpha line on a strong peak and, unless
// singleLineEnough is set, its beta line on a peak of either strength. An unknown symbol or an
// unloaded spectrum gives false.
bool CLocalPeakFitter::MatchPeaksToElement(int peakCount, const std::u16string& symbol, bool singleLineEnough) {
    const int z = ElementNumberFromSymbol(symbol, false, true);
    if (z < 1 || z >= kEmissionTableRows || counts_.empty() || gain_ <= 0.0) return false;
    const double low = offset_, high = offset_ + gain_ * (static_cast<double>(counts_.size()) - 1);
    // K lines (alpha, beta), then L lines (alpha, beta).
    const int pairs[2][2] = {{0, 2}, {4, 6}};
    for (const auto& pair : pairs) {
        const double alpha = kEmissionLineEnergies[z][pair[0]];
        const double beta = kEmissionLineEnergies[z][pair[1]];
        if (alpha < 1.0 || alpha < low || alpha > high) continue;
        if (!HasPeakAt(alpha, peakCount, true)) continue;
        // A beta line beyond the measured range cannot be demanded. If the spectrum ends at 20
        // keV, an alpha at 19 with a beta at 21 matches on alpha alone.
        const bool betaInside = beta >= low && beta <= high && beta > alpha;
        if (singleLineEnough || !betaInside || HasPeakAt(beta, peakCount, false)) return true;
    }
    return false;
}
