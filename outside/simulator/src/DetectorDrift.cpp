// The simulated detector's drift: the counts moved as the drifted detector places them.
#include "simulator/DetectorDrift.h"
#include "calc/EnergyScaleCorrection.h"
#include <algorithm>
#include <cmath>
#include <mutex>

namespace sim {

namespace {
// Never destroyed: a measuring thread may still read it while the process's statics go.
std::mutex& DriftLock() {
    static std::mutex& lock = *new std::mutex;
    return lock;
}
DetectorDrift& Drift() {
    static DetectorDrift& drift = *new DetectorDrift;
    return drift;
}
}  // namespace

DetectorDrift CurrentDetectorDrift() {
    std::lock_guard lock(DriftLock());
    return Drift();
}

void SetDetectorDrift(const DetectorDrift& drift) {
    std::lock_guard lock(DriftLock());
    Drift() = drift;
}

std::vector<double> DetectorDrift::Applied(const std::vector<double>& expected, const DetectorSettings& detector,
                                           double liveTimeSeconds) const {
    double total = 0.0;
    for (double c : expected) total += c;
    const double rate = liveTimeSeconds > 0.0 ? total / liveTimeSeconds / 1000.0 : 0.0;
    const double shift = rate > 0.0 && shiftFactorKeV != 0.0 ? shiftFactorKeV * std::pow(rate, shiftPower) : 0.0;
    const double offset = detector.offsetKeV, scale = 1.0 + gainError, at = shiftMinKeV, error = offsetErrorKeV;
    // A reported energy holds the line whose shifted energy the detector's own scale puts there;
    // what a shift up leaves empty above the minimum holds nothing.
    return XrfResampledCounts(expected, offset, detector.gainKeV, [=](double reported) {
        const double seen = offset + error + (reported - offset) * scale;
        if (!std::isfinite(shift) || shift == 0.0 || seen < at) return seen;
        return shift > 0.0 ? std::max(seen - shift, at) : seen - shift;
    });
}

}  // namespace sim
