// Peak search on a smoothed spectrum, Gaussian fits of the peaks found, and the matching of
// fitted peaks to an element's emission lines (the spectrum view's automatic identification).
#pragma once
#include "platform/Types.h"
#include <cstdint>
#include <string>
#include <vector>

class QUELVA_EXPORT CSpectrumFitting {
public:
    struct Peak {
        int channel = 0;          // channel of the smoothed maximum
        double energyKeV = 0.0;   // the maximum's energy, or the fitted centre after FitAllPeaks
        double height = 0.0;      // net counts at the maximum (fitted amplitude after the fit)
        double sigmaKeV = 0.0;    // fitted width (0 before the fit)
        double area = 0.0;        // fitted net counts
        double significance = 0.0;
        bool fitted = false;
    };

    CSpectrumFitting();
    ~CSpectrumFitting();

    // The spectrum: the first `channels` counts are used (missing ones read as 0);
    // energy = channel x gain + offset.
    void SetSpectrum(const std::vector<double>& counts, int channels, double offset, double gain);
    // The same from raw counts: the first `channels` of them (never more than there are).
    void SetSpectrum(const std::uint32_t* counts, int channels, double offset, double gain);
    // Whether the spectrum is the pure element's (its symbol): the element's strongest lines sit
    // on significant peaks and the largest peak below the scatter region is one of its lines.
    // False for a name that is no element.
    bool MatchPureElement(const std::u16string& element);
    // Finds the local maxima of the smoothed, background-free spectrum that stand at least
    // minSignificance standard deviations above the background, at minEnergyKeV or above. The
    // peaks are kept in energy order; returns their number.
    int FindPeaks(int minSignificance, double minEnergyKeV);
    // Fits a Gaussian to each of the first `count` peaks; returns how many fits succeeded.
    int FitAllPeaks(int count);
    // Whether the element's lines sit on the first `count` peaks: in its K or L series the
    // strongest line and the next distinct one (with allLines: every line of at least a tenth
    // of the strongest) each lie on a peak, where they lie inside the spectrum.
    bool MatchPeaksToElement(int count, const std::u16string& symbol, bool allLines);
    bool MatchPeaksToElement(int count, const std::string& symbol, bool allLines);

    // The elements whose line series the first `count` peaks hold, by atomic number: in the K or
    // L series the strongest line lies on a peak, each of its lines of at least a quarter of it
    // on a peak (its own, or that of a stronger line it is not resolved from), and each peak
    // holds about its lines' share of the main peak (a third to five times their relative
    // intensity; another element's line may share the peak); lines of a tenth to a quarter count
    // where they make a peak. Candidates whose lines hold more peaks go first, then those with
    // the larger main peaks; one whose every peak an element already taken explains (by a line
    // of any series) is none. Elements without a stable isotope (Tc, Pm, from Po on) only with
    // includeUnstable.
    std::vector<int> IdentifyElements(int count, bool includeUnstable = false) const;
    // Whether an element has a stable isotope.
    static bool HasStableIsotope(int z);

    const std::vector<Peak>& Peaks() const { return peaks_; }

private:
    bool OnPeak(int count, double energyKeV) const;
    // The first of the first `count` peaks that a line energy lies on; -1 when none.
    int PeakAt(int count, double energyKeV) const;

    std::vector<double> counts_;
    double offset_ = 0.0;
    double gain_ = 0.0;
    std::vector<double> background_;
    std::vector<Peak> peaks_;
};
