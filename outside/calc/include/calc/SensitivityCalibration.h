// Calibration of each element's sensitivity from pure-element spectra, and the concentrations
// of a sample's spectrum from it. Each element is measured in the region of its analysis line;
// what every pure element contributes to every region is kept, so overlapping lines (Cr Kb on
// Mn Ka, Zn Kb on Au La) are separated by solving the linear system of all regions. Each
// concentration is a linear sum of channel counts, so its variance is exact: the background under
// and beside the peak and the counts of every overlapping line the solution subtracts.
#pragma once
#include "calc/CalcSpectrum.h"
#include "calc/ElementConcentration.h"
#include "calc/XrfPhysics.h"
#include "platform/Types.h"
#include <functional>
#include <map>
#include <memory>
#include <mutex>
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
    // The sample's composition from rows of relative intensities (as Quantify gives them).
    using MatrixEstimate = std::function<XrfComposition(const std::vector<ElementConcentration>&)>;
    // The same, with the beam's physics in the sample's matrix for what a straight background
    // and the pure spectra get wrong: absorption makes an element's K-beta to K-alpha ratio
    // differ from the pure element's, the pure spectra's own scatter is no part of the element,
    // and the scattered continuum bends and steps at the matrix's absorption edges (Cr K under
    // Mn K-alpha). The matrix is estimated from the detected elements' rows; the scatter is
    // that of the beam's current.
    std::vector<ElementConcentration> Quantify(const CalcSpectrum& spectrum, const CXrfModel& model,
                                               const MatrixEstimate& matrixOf, double microampere) const;
    // The matrix by the fundamental-parameter quantification of the detected rows; where that
    // fails, the detected rows scaled to the whole sample.
    static MatrixEstimate FpMatrix(std::shared_ptr<const CXrfModel> model, XrfFpSettings settings);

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
    // scatterRates: what the background interpolation leaves of the scatter in each region, per second.
    std::vector<ElementConcentration> Solve(const CalcSpectrum& spectrum, const std::vector<Window>& windows,
                                            const std::vector<std::vector<double>>& inverse,
                                            const std::vector<double>& scatterRates = {}) const;
    static double PeakResponse(const CalcSpectrum& spectrum, const Window& w, double energyKeV, double sigmaKeV);
    std::vector<double> ScatterResponse(const CXrfModel& model, const XrfComposition& matrix,
                                        const CalcSpectrum& spectrum, const std::vector<Window>& windows) const;
    struct MatrixResponse {
        std::vector<std::vector<double>> rates;  // [region][element], as pureRates_ transposed
        std::vector<double> scatter;             // per region, per µA
    };

    double fwhmAtMnKa_;
    std::vector<AnalysisRegion> regions_;
    std::vector<std::vector<double>> pureRates_;  // [element][region]
    std::vector<bool> havePure_;
    std::vector<std::vector<double>> inverse_;    // [element][region]
    // The pure element's line counts per second above its continuum, by channel of its spectrum.
    std::vector<CalcSpectrum> pureLines_;
    // Each element's response in every region per unit of its own, by matrix rounded to steps
    // the line ratios do not notice; noisy repeats of one sample share them.
    struct MatrixCache {
        std::mutex lock;
        std::map<std::vector<long>, MatrixResponse> responses;
    };
    std::shared_ptr<MatrixCache> matrixCache_ = std::make_shared<MatrixCache>();
    bool ready_ = false;
};
