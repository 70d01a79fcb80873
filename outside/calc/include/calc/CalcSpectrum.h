// A spectrum as the calculation library reads it: counts by channel and its energy scale.
#pragma once
#include <vector>

struct CalcSpectrum {
    std::vector<double> counts;
    double offsetKeV = 0.0;  // energy of channel 0
    double gainKeV = 0.0;    // keV per channel
    double liveTimeSeconds = 0.0;
    // Counts a correction took off each channel (none when empty): they were measured, so they
    // stay in the channel's counting variance.
    std::vector<double> takenOff = {};

    double EnergyOf(double channel) const { return channel * gainKeV + offsetKeV; }
    double ChannelOf(double energyKeV) const { return gainKeV > 0.0 ? (energyKeV - offsetKeV) / gainKeV : 0.0; }
};
