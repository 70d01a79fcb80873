// A spectrum as the calculation library reads it: counts by channel and its energy scale.
#pragma once
#include <vector>

struct CalcSpectrum {
    std::vector<double> counts;
    double offsetKeV = 0.0;  // energy of channel 0
    double gainKeV = 0.0;    // keV per channel
    double liveTimeSeconds = 0.0;

    double EnergyOf(double channel) const { return channel * gainKeV + offsetKeV; }
    double ChannelOf(double energyKeV) const { return gainKeV > 0.0 ? (energyKeV - offsetKeV) / gainKeV : 0.0; }
};
