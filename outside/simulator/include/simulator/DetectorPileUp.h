// The simulated detector's pulse pile-up: two photons within the resolving interval are counted
// once, at the sum of their energies (first order in interval x rate).
#pragma once
#include <vector>

namespace sim {

// The counts a detector with this resolving interval (seconds) gives for the expected counts of a
// spectrum over its live time: every channel keeps 1 - 2 interval R of its own counts (R the
// total rate) and the pairs, interval x the rate spectrum's self-convolution, come in at their
// sum energies. An interval of 0 or less, or no live time, leaves the counts as they are.
std::vector<double> PiledUp(const std::vector<double>& expected, double liveTimeSeconds, double intervalSeconds,
                            double offsetKeV, double gainKeV);

}  // namespace sim
