// The peak finder behind the spectrum view's peak identification: a spectrum in, a peak count
// out, Gaussian fits of the peaks, and per element whether its lines match the fitted peaks.
// The view makes one for each identification through a replaceable maker.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

class PeakFitter {
public:
    virtual ~PeakFitter() = default;
    virtual void SetSpectrum(const std::vector<double>& counts, int channels, double offset, double gain) = 0;
    // The number of peaks found (window in channels, threshold relative to the highest peak).
    virtual int FindPeaks(int window, double threshold) = 0;
    virtual void FitAllPeaks(int peakCount) = 0;
    // singleLineEnough: a match of the alpha line alone suffices.
    virtual bool MatchPeaksToElement(int peakCount, const std::u16string& symbol, bool singleLineEnough) = 0;
};

using PeakFitterMaker = std::function<std::unique_ptr<PeakFitter>()>;
