// Calibration of each element's sensitivity from pure-element spectra, and the concentrations
// of a sample's spectrum from it. Each element is measured in the region of its analysis line;
// what every pure element contributes to every region is kept, so overlapping lines (Cr Kb on
// Mn Ka, Zn Kb on Au La) are separated by solving the linear system of all regions. Each
// concentration is a linear sum of channel counts, so its variance is exact: the background under
// and beside the peak and the counts of every overlapping line the solution subtracts.
#pragma once
#include "calc/CalcSpectrum.h"
#include "calc/ElementConcentration.h"
#include "platform/Types.h"
#include <string>
#include <vector>

struct AnalysisRegion {
    int z = 0;
    double energyKeV = 0.0;
    double lowKeV = 0.0;
    double highKeV = 0.0;
};

class QUELVA_EXPORT CSensitivityCalibration {
public:
    explicit CSensitivityCalibration(double fwhmAtMnKaKeV = 0.150);

    // The elements to measure (duplicates and unknown numbers are dropped); clears earlier spectra.
    void SetElements(const std::vector<int>& elements);
    const std::vector<AnalysisRegion>& Regions() const { return regions_; }
    // The spectrum of a pure element of the set; false for an element outside the set or a
    // spectrum without live time or energy scale.
    bool AddPureElementSpectrum(int z, const CalcSpectrum& spectrum);
    // Builds the calibration; false with a reason when an element has no spectrum or the
    // regions cannot be separated.
    bool Finish(std::string& error);
    bool IsReady() const { return ready_; }
    // Net counts per second in its own region per unit mass fraction (0 when not calibrated).
    double Sensitivity(int z) const;

    // Concentrations of the calibrated elements in the order of Regions(); empty before Finish
    // or for a spectrum without live time. The detection limit is 3 sigma of the element's net
    // intensity at zero concentration (its own line counts taken out of the variance).
    std::vector<ElementConcentration> Quantify(const CalcSpectrum& spectrum) const;

    // Background clipping width for spectra of this energy scale.
    int BackgroundWindow(double gainKeV) const;
    double FwhmAt(double energyKeV) const;

private:
    // A region's peak channels and the side windows its background is interpolated from.
    struct Window {
        int first = 0;
        int last = 0;
        int side = 1;
        double scale = 0.0;  // side counts to background under the peak
    };
    std::vector<Window> Windows(const CalcSpectrum& spectrum) const;
    std::vector<double> NetRates(const CalcSpectrum& spectrum) const;

    double fwhmAtMnKa_;
    std::vector<AnalysisRegion> regions_;
    std::vector<std::vector<double>> pureRates_;  // [element][region]
    std::vector<bool> havePure_;
    std::vector<std::vector<double>> inverse_;    // [element][region]
    // The pure element's line counts per second above its continuum, by channel of its spectrum.
    std::vector<CalcSpectrum> pureLines_;
    bool ready_ = false;
};
