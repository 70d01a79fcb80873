// The continuum under a spectrum's peaks, estimated by iterative peak clipping on the
// log-log-square-root scale (robust against neighbouring peaks).
#pragma once
#include "platform/Types.h"
#include <vector>

class QUELVA_EXPORT CSpectrumBackground {
public:
    // windowChannels: the widest clipping half-width, about twice a peak's FWHM in channels.
    static std::vector<double> Estimate(const std::vector<double>& counts, int windowChannels);
};
