// The simulated detector's drift, as a real one drifts while the spectrum reports its factory
// scale: an energy-scale error and a peak shift that grows with the input count rate. Set for the
// whole instrument (a test or a service harness turns it on); none unless set.
#pragma once
#include "simulator/SpectrumSynthesizer.h"
#include <vector>

namespace sim {

struct DetectorDrift {
    // The detector's keV per channel is the reported gain times (1 + gainError), and its channel 0
    // lies offsetErrorKeV above the reported offset.
    double gainError = 0.0;
    double offsetErrorKeV = 0.0;
    // Lines at shiftMinKeV and above move up by shiftFactorKeV x (input rate, kcps)^shiftPower.
    double shiftFactorKeV = 0.0;
    double shiftPower = 1.0;
    double shiftMinKeV = 0.0;

    bool Any() const { return gainError != 0.0 || offsetErrorKeV != 0.0 || shiftFactorKeV != 0.0; }
    // The expected counts of a spectrum on the detector's true scale as the drifted detector
    // counts them on its reported scale.
    std::vector<double> Applied(const std::vector<double>& expected, const DetectorSettings& detector,
                                double liveTimeSeconds) const;
};

// The instrument's drift now; every acquisition from then on measures with it.
DetectorDrift CurrentDetectorDrift();
void SetDetectorDrift(const DetectorDrift& drift);

}  // namespace sim
