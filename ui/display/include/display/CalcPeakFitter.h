// The spectrum view's peak finder by default: the calculation library's CSpectrumFitting.
#pragma once
#include "calc/SpectrumFitting.h"
#include "display/PeakFitter.h"

// Passes each call unchanged to a CSpectrumFitting held by value, so the state of the fit lives in
// that one object between calls. Set the spectrum first, then find the peaks; fitting, matching
// and identifying take the number of peaks as an argument.
class CCalcPeakFitter : public PeakFitter {
public:
    void SetSpectrum(const std::vector<double>& counts, int channels, double offset, double gain) override {
        fitting_.SetSpectrum(counts, channels, offset, gain);
    }
    int FindPeaks(int minSignificance, double minEnergyKeV) override {
        return fitting_.FindPeaks(minSignificance, minEnergyKeV);
    }
    void FitAllPeaks(int peakCount) override { fitting_.FitAllPeaks(peakCount); }
    bool MatchPeaksToElement(int peakCount, const std::u16string& symbol, bool allLines) override {
        return fitting_.MatchPeaksToElement(peakCount, symbol, allLines);
    }
    std::vector<int> IdentifyElements(int peakCount) override { return fitting_.IdentifyElements(peakCount); }

private:
    CSpectrumFitting fitting_;
};
