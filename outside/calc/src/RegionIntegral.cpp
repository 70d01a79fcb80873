// Region integrals with background subtraction.
#include "calc/RegionIntegral.h"
#include <algorithm>
#include <cmath>

// Sums counts and background over the whole channels inside an energy range, so limits at channels
// 10.2 and 14.8 take 11 to 14. Invalid gain or reversed limits give the default result.
RegionCounts CRegionIntegral::Integrate(const CalcSpectrum& spectrum, const std::vector<double>& background,
                                        double lowKeV, double highKeV) {
    RegionCounts r;
    if (spectrum.gainKeV <= 0.0 || highKeV < lowKeV)
        return r;
    const int n = static_cast<int>(std::min(spectrum.counts.size(), background.size()));
    int first = std::max(0, static_cast<int>(std::ceil(spectrum.ChannelOf(lowKeV))));
    int last = std::min(n - 1, static_cast<int>(std::floor(spectrum.ChannelOf(highKeV))));
    for (int i = first; i <= last; ++i) {
        r.gross += std::max(spectrum.counts[i], 0.0);
        r.background += background[i];
    }
    r.net = r.gross - r.background;
    // Variances add under subtraction: gross 100 and background 40 give net 60, variance 140.
    r.netVariance = r.gross + r.background;
    return r;
}
