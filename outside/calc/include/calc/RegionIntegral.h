// The counts of a spectrum region and their split into peak and background.
#pragma once
#include "calc/CalcSpectrum.h"
#include "platform/Types.h"
#include <vector>

struct RegionCounts {
    double gross = 0.0;
    double background = 0.0;
    double net = 0.0;
    double netVariance = 0.0;  // Poisson variance of the net counts (gross plus background estimate)
};

class QUELVA_EXPORT CRegionIntegral {
public:
    // Sums channels whose energy lies in [lowKeV, highKeV]; the background is taken from the
    // estimated continuum (same length as the counts). Empty regions give zeros.
    static RegionCounts Integrate(const CalcSpectrum& spectrum, const std::vector<double>& background,
                                  double lowKeV, double highKeV);
};
