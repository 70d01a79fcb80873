// Iterative peak clipping of a spectrum's continuum.
#include "calc/SpectrumBackground.h"
#include <algorithm>
#include <cmath>

// Clipping runs on a double log of a square root, which keeps tall peaks from swamping the
// continuum; the last loop inverts that transform and floors the result at zero.
std::vector<double> CSpectrumBackground::Estimate(const std::vector<double>& counts, int windowChannels) {
    const int n = static_cast<int>(counts.size());
    std::vector<double> v(counts.size());
    for (int i = 0; i < n; ++i)
        v[i] = std::log(std::log(std::sqrt(std::max(counts[i], 0.0) + 1.0) + 1.0) + 1.0);
    std::vector<double> next(v);
    for (int p = std::max(windowChannels, 1); p >= 1; --p) {
        for (int i = 0; i < n; ++i) {
            int lo = std::max(i - p, 0), hi = std::min(i + p, n - 1);
            next[i] = std::min(v[i], 0.5 * (v[lo] + v[hi]));
        }
        // Each pass reads only the previous pass's values, so the scan direction does not matter.
        v.swap(next);
    }
    std::vector<double> out(counts.size());
    for (int i = 0; i < n; ++i) {
        double a = std::exp(std::exp(v[i]) - 1.0) - 1.0;
        out[i] = std::max(a * a - 1.0, 0.0);
    }
    return out;
}
