// One element's calculated concentration with its 2-sigma counting error and detection limit.
#pragma once
#include <string>

struct ElementConcentration {
    int z = 0;
    std::string symbol;
    double fraction = 0.0;   // mass fraction, may be slightly negative for an absent element
    double error2s = 0.0;    // 2-sigma counting error, mass fraction
    double lod = 0.0;        // detection limit (3 sigma of the net intensity at zero concentration), mass fraction
    bool belowLod = false;   // see BelowDetectionLimit: report as "< LOD"
};

// A row counts as detected only at or above its limit, and never at zero.
inline bool BelowDetectionLimit(double fraction, double lod) {
    return fraction < lod || fraction <= 0.0;
}
