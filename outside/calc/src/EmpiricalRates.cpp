// Element rates of calibration spectra for the empirical curves.
#include "calc/EmpiricalRates.h"
#include "calc/ElementLines.h"
#include "calc/SensitivityCalibration.h"
#include <algorithm>
#include <cmath>

namespace {

// Both ends are inclusive and clipped to the spectrum, so a range wholly outside it sums to 0.
// Negative channels count as 0.
double SumChannels(const CalcSpectrum& s, int first, int last) {
    const int n = static_cast<int>(s.counts.size());
    double sum = 0.0;
    for (int i = std::max(first, 0); i <= std::min(last, n - 1); ++i) sum += std::max(s.counts[i], 0.0);
    return sum;
}

// The counts measured in the channels: what a correction took off them was counted too.
double MeasuredChannels(const CalcSpectrum& s, int first, int last) {
    // Channels past the end of the shorter array add no correction, so an empty takenOff leaves
    // the plain sum.
    const int n = static_cast<int>(std::min(s.counts.size(), s.takenOff.size()));
    double sum = 0.0;
    for (int i = std::max(first, 0); i <= std::min(last, n - 1); ++i) sum += s.takenOff[i];
    return std::max(SumChannels(s, first, last) + sum, 0.0);
}

}  // namespace

// Sums the peak window, takes off the background unless rateType is 2, and divides by live time
// and the chosen norm. On false, out holds its defaults.
bool EmpiricalElementRate(const CalcSpectrum& s, int z, int rateType, bool normaliseToTotal, bool compton,
                          EmpiricalRate& out, int anodeZ, double fwhmAtMnKaKeV) {
    out = {};
    if (s.liveTimeSeconds <= 0.0 || s.gainKeV <= 0.0 || s.counts.empty()) return false;
    const double energy = CElementLines::AnalysisEnergy(z);
    if (energy <= 0.0) return false;
    const CSensitivityCalibration widths(fwhmAtMnKaKeV);
    // The analysis region of the sensitivity calibration: about one FWHM each side.
    const double half = widths.FwhmAt(energy);
    const int first = static_cast<int>(std::ceil(s.ChannelOf(energy - half)));
    const int last = static_cast<int>(std::floor(s.ChannelOf(energy + half)));
    const int width = std::max(last - first + 1, 1);
    const int side = std::max(width / 2, 1);
    const double gross = SumChannels(s, first, last);
    double counts = gross, variance = MeasuredChannels(s, first, last);
    if (rateType != 2) {
        // The background under the peak, interpolated from two side windows of half its width.
        const double sides = SumChannels(s, first - side, first - 1) + SumChannels(s, last + 1, last + side);
        const double measuredSides = MeasuredChannels(s, first - side, first - 1) + MeasuredChannels(s, last + 1, last + side);
        // Brings the counts of 2 x side channels to the peak's width: a width of 11 gives side 5
        // and scale 1.1, so 100 side counts take 110 off the gross.
        const double scale = static_cast<double>(width) / (2.0 * side);
        counts = gross - sides * scale;
        // A scaled count's variance grows with the square of the scale: 100 measured side counts
        // at 1.1 add 121.
        variance += measuredSides * scale * scale;
    }
    double value = counts / s.liveTimeSeconds;
    double error = std::sqrt(std::max(variance, 0.0)) / s.liveTimeSeconds;
    double norm = 1.0;
    if (normaliseToTotal) {
        // The total takes precedence when compton is set too.
        norm = SumChannels(s, 0, static_cast<int>(s.counts.size()) - 1) / s.liveTimeSeconds;
    } else if (compton) {
        const double tube = CElementLines::AnalysisEnergy(anodeZ);
        // 511 keV is the electron's rest energy; a 20 keV line scatters to 20 / 1.0391, about
        // 19.25 keV.
        const double peak = tube / (1.0 + tube / 511.0);  // 90 degree scatter
        const double w = 2.0 * widths.FwhmAt(peak);
        norm = SumChannels(s, static_cast<int>(std::ceil(s.ChannelOf(peak - w))),
                           static_cast<int>(std::floor(s.ChannelOf(peak + w)))) /
               s.liveTimeSeconds;
    }
    if (norm <= 0.0) return false;
    out.value = value / norm;
    // The norm is taken as exact: its own counting error does not enter.
    out.error = error / norm;
    return true;
}
