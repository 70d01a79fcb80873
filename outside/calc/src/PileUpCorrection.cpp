// The pile-up correction of a measured spectrum: the expected pile-up worked out from the
// spectrum itself, taken off, and the counts it took from the lines given back.
#include "calc/PileUpCorrection.h"
#include "interfaces/QelMode.h"
#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

namespace {

constexpr int kKindValue = 5, kIntervalValue = 6, kMinimumValue = 7;
// The first-order inversion gains a factor of about 4 x interval x rate a pass: it is run until a
// pass changes the rates by less than this part of them, within the most passes.
constexpr double kSettled = 1e-7;
constexpr int kMostPasses = 40;
// Half the window a sum peak is matched over, and the least energy of a sum peak worth matching
// (below it the self-convolution is the continuum's, without peaks).
constexpr double kMatchHalfWidthKeV = 0.4;
constexpr double kLeastSumPeakKeV = 2.0;

double ReadReal(QelMode* mode, int index) {
    plat::Variant value;
    value.vt = plat::VT_R8;
    if (plat::Failed(mode->GetIndexedValue(index, &value)) || value.vt != plat::VT_R8 || !std::isfinite(value.dblVal))
        return 0.0;
    return value.dblVal;
}

int ReadInt(QelMode* mode, int index) {
    plat::Variant value;
    value.vt = plat::VT_I4;
    if (plat::Failed(mode->GetIndexedValue(index, &value)) || value.vt != plat::VT_I4) return 0;
    return value.lVal;
}

double Sum(const std::vector<double>& v) { return std::accumulate(v.begin(), v.end(), 0.0); }

// The inverse of a symmetric 3 x 3 matrix; false when it is singular.
bool Inverse(const std::array<std::array<double, 3>, 3>& m, std::array<std::array<double, 3>, 3>& out) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const int i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            out[j][i] = m[i1][j1] * m[i2][j2] - m[i1][j2] * m[i2][j1];
        }
    const double det = m[0][0] * out[0][0] + m[0][1] * out[1][0] + m[0][2] * out[2][0];
    if (!(std::fabs(det) > 0.0) || !std::isfinite(det)) return false;
    for (auto& row : out)
        for (double& v : row) v /= det;
    return true;
}

// The interval that makes the spectrum's strongest sum peak what it measures: over a window
// about the peak of `shape` (the pile-up counts per second of interval), the counts are a
// straight background plus interval x shape, fitted by least squares. 0 when no sum peak shows
// above three standard deviations of its counts.
double MatchedInterval(const CalcSpectrum& spectrum, const std::vector<double>& shape) {
    const int n = static_cast<int>(shape.size());
    const int half = std::max(2, static_cast<int>(std::lround(kMatchHalfWidthKeV / spectrum.gainKeV)));
    // The sum peak: where the shape stands highest over its own surroundings.
    int peak = -1;
    double best = 0.0;
    const int first = std::max(half, static_cast<int>(std::ceil(spectrum.ChannelOf(kLeastSumPeakKeV))));
    for (int c = first; c + half < n; ++c) {
        const double rise = shape[c] - 0.5 * (shape[c - half] + shape[c + half]);
        if (rise > best) best = rise, peak = c;
    }
    if (peak < 0) return 0.0;
    // counts = a + b x + t shape, x the channel from the peak: t is one weighted sum of the counts.
    auto row = [&](int c) { return std::array<double, 3>{1.0, static_cast<double>(c - peak), shape[c]}; };
    std::array<std::array<double, 3>, 3> normal{}, inverse{};
    for (int c = peak - half; c <= peak + half; ++c)
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) normal[i][j] += row(c)[i] * row(c)[j];
    if (!Inverse(normal, inverse)) return 0.0;
    double interval = 0.0, variance = 0.0;
    for (int c = peak - half; c <= peak + half; ++c) {
        const std::array<double, 3> x = row(c);
        const double weight = inverse[2][0] * x[0] + inverse[2][1] * x[1] + inverse[2][2] * x[2];
        interval += weight * spectrum.counts[c];
        variance += weight * weight * std::max(spectrum.counts[c], 1.0);
    }
    return std::isfinite(interval) && interval > 3.0 * std::sqrt(variance) ? interval : 0.0;
}

}  // namespace

std::vector<double> PileUpSelfConvolution(const std::vector<double>& counts, double offsetKeV, double gainKeV) {
    const int n = static_cast<int>(counts.size());
    std::vector<double> out(counts.size(), 0.0);
    if (n == 0 || !(gainKeV > 0.0)) return out;
    // E(i) + E(j) = (i + j) gain + 2 offset: the channel i + j + offset / gain.
    const double shift = offsetKeV / gainKeV;
    const double whole = std::floor(shift), part = shift - whole;
    const int lowest = static_cast<int>(whole);
    // The pair sums k = i + j that land in a channel: lowest + k from -1 to n - 1.
    const int kMax = n - 1 - lowest;
    if (kMax < 0) return out;
    std::vector<double> pairs(static_cast<std::size_t>(std::min(kMax, 2 * n - 2)) + 1, 0.0);
    const int kLast = static_cast<int>(pairs.size()) - 1;
    for (int i = 0; i < n && i <= kLast; ++i) {
        const double a = counts[i];
        if (a == 0.0) continue;
        const int jLast = std::min(n - 1, kLast - i);
        for (int j = 0; j <= jLast; ++j) pairs[i + j] += a * counts[j];
    }
    for (int k = 0; k <= kLast; ++k) {
        const int channel = lowest + k;
        if (channel >= 0 && channel < n) out[channel] += pairs[k] * (1.0 - part);
        if (channel + 1 >= 0 && channel + 1 < n) out[channel + 1] += pairs[k] * part;
    }
    return out;
}

PileUpSettings PileUpSettings::OfMode(QelMode* mode) {
    PileUpSettings settings;
    if (!mode) return settings;
    settings.kind = ReadInt(mode, kKindValue);
    settings.intervalSeconds = ReadReal(mode, kIntervalValue);
    settings.minimumPercent = ReadReal(mode, kMinimumValue);
    return settings;
}

PileUpOutcome CorrectPileUp(CalcSpectrum& spectrum, const PileUpSettings& settings) {
    PileUpOutcome outcome;
    const double live = spectrum.liveTimeSeconds;
    if ((settings.kind != PileUpSettings::Interval && settings.kind != PileUpSettings::PeakMatch) || !(live > 0.0) ||
        !(spectrum.gainKeV > 0.0) || spectrum.counts.empty())
        return outcome;
    std::vector<double> measured(spectrum.counts.size());
    for (std::size_t c = 0; c < measured.size(); ++c) measured[c] = spectrum.counts[c] / live;
    std::vector<double> rate = measured;
    double interval = settings.intervalSeconds;
    // The true rates r solve measured = r (1 - 2 interval R) + interval (r * r); a peak match
    // fits the interval again on each pass's rates, the measured ones having lost their piled part.
    for (int pass = 0; pass < kMostPasses; ++pass) {
        // Pile-up counts per second of interval, of the rates as they stand.
        const std::vector<double> shape = PileUpSelfConvolution(rate, spectrum.offsetKeV, spectrum.gainKeV);
        if (settings.kind == PileUpSettings::PeakMatch) {
            std::vector<double> counts = shape;
            for (double& c : counts) c *= live;
            interval = MatchedInterval(spectrum, counts);
        }
        if (!(interval > 0.0) || !std::isfinite(interval)) return outcome;
        const double kept = 1.0 - 2.0 * interval * Sum(rate);
        if (!(kept > 0.0)) return outcome;
        double change = 0.0, size = 0.0;
        for (std::size_t c = 0; c < rate.size(); ++c) {
            const double next = (measured[c] - interval * shape[c]) / kept;
            change += std::fabs(next - rate[c]);
            size += std::fabs(next);
            rate[c] = next;
        }
        if (change <= kSettled * size) break;
    }
    outcome.intervalSeconds = interval;
    // Pile-up events (interval x rate squared) over the counts measured (the rate).
    outcome.percent = 100.0 * interval * Sum(measured);
    if (outcome.percent < settings.minimumPercent) return outcome;
    spectrum.takenOff.resize(rate.size(), 0.0);
    for (std::size_t c = 0; c < rate.size(); ++c) {
        spectrum.takenOff[c] += spectrum.counts[c] - rate[c] * live;
        spectrum.counts[c] = rate[c] * live;
    }
    outcome.corrected = true;
    return outcome;
}
