// The display's own peak finder, used until the calculation library offers one: a smoothed
// spectrum, local maxima above a threshold, a Gaussian per peak from the logarithms of its three
// top channels, and an element matches when its alpha line lies on a peak above the threshold and
// its beta line (where inside the spectrum) on any significant peak.
#pragma once
#include "display/PeakFitter.h"

class CLocalPeakFitter : public PeakFitter {
public:
    struct Peak {
        int channel = 0;
        double centreKeV = 0.0;
        double sigmaKeV = 0.0;
        double height = 0.0;    // above the baseline
        double baseline = 0.0;
        bool strong = false;    // above the threshold of FindPeaks
    };
    static constexpr double kToleranceKeV = 0.07;

    void SetSpectrum(const std::vector<double>& counts, int channels, double offset, double gain) override;
    int FindPeaks(int window, double threshold) override;
    void FitAllPeaks(int peakCount) override;
    bool MatchPeaksToElement(int peakCount, const std::u16string& symbol, bool singleLineEnough) override;

    // The peaks above the threshold first (FindPeaks counts them), then the weaker ones.
    const std::vector<Peak>& Peaks() const { return peaks_; }

private:
    bool HasPeakAt(double energy, int peakCount, bool strongOnly) const;
    std::vector<double> counts_;
    std::vector<double> smoothed_;
    double offset_ = 0.0;
    double gain_ = 0.0;
    std::vector<Peak> peaks_;
};
