// The peak finder behind the spectrum view's peak identification: a spectrum in, a peak count
// out, Gaussian fits of the peaks, and per element whether its lines match the fitted peaks.
// The view makes one for each identification through a replaceable maker (by default the
// calculation library's CSpectrumFitting).
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

class PeakFitter {
public:
    virtual ~PeakFitter() = default;
    virtual void SetSpectrum(const std::vector<double>& counts, int channels, double offset, double gain) = 0;
    // The number of peaks found (least significance, least energy in keV).
    virtual int FindPeaks(int minSignificance, double minEnergyKeV) = 0;
    virtual void FitAllPeaks(int peakCount) = 0;
    // allLines: every noticeable line of the element must lie on a peak.
    virtual bool MatchPeaksToElement(int peakCount, const std::u16string& symbol, bool allLines) = 0;
    // The elements the peaks identify, by atomic number; by default each element of 1 to 98 whose
    // lines match, those without a stable isotope left out.
    virtual std::vector<int> IdentifyElements(int peakCount);
};

using PeakFitterMaker = std::function<std::unique_ptr<PeakFitter>()>;
