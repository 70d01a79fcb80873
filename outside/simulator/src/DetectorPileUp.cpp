// Pile-up of the simulated detector.
#include "simulator/DetectorPileUp.h"
#include "calc/PileUpCorrection.h"
#include <algorithm>
#include <numeric>

namespace sim {

std::vector<double> PiledUp(const std::vector<double>& expected, double liveTimeSeconds, double intervalSeconds,
                            double offsetKeV, double gainKeV) {
    if (!(intervalSeconds > 0.0) || !(liveTimeSeconds > 0.0)) return expected;
    std::vector<double> rate(expected.size());
    for (std::size_t c = 0; c < rate.size(); ++c) rate[c] = expected[c] / liveTimeSeconds;
    const double total = std::accumulate(rate.begin(), rate.end(), 0.0);
    // Past a pile-up this heavy the first order no longer holds; the detector is saturated.
    const double kept = std::max(0.0, 1.0 - 2.0 * intervalSeconds * total);
    const std::vector<double> pairs = PileUpSelfConvolution(rate, offsetKeV, gainKeV);
    std::vector<double> out(expected.size());
    for (std::size_t c = 0; c < out.size(); ++c) out[c] = (rate[c] * kept + intervalSeconds * pairs[c]) * liveTimeSeconds;
    return out;
}

}  // namespace sim
