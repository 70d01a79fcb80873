// Calibration of each element's sensitivity from pure-element spectra, and the concentrations
// of a sample's spectrum from it. Each element is measured in the region of its analysis line;
// what every pure element contributes to every region is kept, so overlapping lines (Cr Kb on
// Mn Ka, Zn Kb on Au La) are separated by solving the linear system of all regions.
#pragma once
#include "calc/CalcSpectrum.h"
#include "calc/ElementBeamChoice.h"
#include "calc/ElementConcentration.h"
#include "calc/XrfPhysics.h"
#include "platform/Types.h"
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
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
    // The regions to measure, each element with the window a region table gives it (the first
    // region of an element; unknown numbers and empty windows are dropped); clears earlier spectra.
    void SetRegions(const std::vector<AnalysisRegion>& regions);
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

    // Each calibrated element's intensity relative to the pure element's, in the order of
    // Regions(), as `fraction` with its error and limit: a concentration only in a matrix like the
    // pure element's (QuantifyFp corrects for the sample's). Empty before Finish or for a
    // spectrum without live time. Each is a weighted sum of channel counts, so its variance is
    // exact: the background under and beside its peak and the counts of every overlapping line
    // the solution subtracts. The limit is 3 sigma of the net intensity at zero concentration.
    std::vector<ElementConcentration> Quantify(const CalcSpectrum& spectrum) const;
    // The sample's composition from rows of relative intensities (as Quantify gives them).
    using MatrixEstimate = std::function<XrfComposition(const std::vector<ElementConcentration>&)>;
    // Relative intensities with the overlaps and the scatter taken in the sample's matrix, as
    // QuantifyFp does, but by two passes from a matrix estimate rather than inside the FP
    // iteration, and with the responses kept per matrix rounded to half a percent: fast enough
    // for many repeats of one sample. The scatter is that of the beam's current.
    std::vector<ElementConcentration> Quantify(const CalcSpectrum& spectrum, const CXrfModel& model,
                                               const MatrixEstimate& matrixOf, double microampere) const;
    // The matrix by the FP quantification of the detected rows; where that fails, the detected
    // rows scaled to the whole sample.
    static MatrixEstimate FpMatrix(std::shared_ptr<const CXrfModel> model, XrfFpSettings settings);

    // Concentrations in the sample's matrix by the fundamental-parameter model, in the order of
    // Regions(): what each element's lines put into every region is computed for the trial
    // composition, so overlaps follow the matrix too; the model relates each pure-element rate to
    // its modelled intensity. A balance left to the Compton-to-Rayleigh ratio takes the ratio
    // from the spectrum. `rateScale` (by region, empty for none) is the calibration's pure rate
    // over the method's pure rate factor. False with a reason (out empty) when it does not converge.
    bool QuantifyFp(const CalcSpectrum& spectrum, const CXrfModel& model, const XrfFpSettings& settings,
                    std::vector<ElementConcentration>& out, std::string& error,
                    const std::vector<double>& rateScale = {}) const;

    // One measured beam of a test: its calibration, spectrum and model, the rate scale of its
    // regions as QuantifyFp takes it, and what the method's configuration says of it.
    struct FpMeasurement {
        const CSensitivityCalibration* calibration = nullptr;
        CalcSpectrum spectrum;
        const CXrfModel* model = nullptr;
        std::vector<double> rateScale;
        CElementBeamChoice::Configuration config;
        // Overlapping lines of the beam's regions separated with the line ratios the model
        // gives the trial composition; false: with the pure elements' (the calibration's).
        bool sampleLineRatios = true;
        // An element of the beam's regions whose line group departs together from the ratio the
        // model gives it to the analysis line (a thin layer's L3 lines, where Au is read by its
        // L-beta1, an L2 line): the lines of the subshell of the series' strongest line, where
        // the analysis line is of another. They are taken at (1 + excess) times the model's,
        // known to a relative standard deviation `spread`; what that moves each row of the beam
        // by enters its variance and limit, in proportion to how far those lines overlap it.
        struct LineGroup {
            int z = 0;
            double excess = 0.0;
            double spread = 0.0;
        };
        LineGroup lineGroup;
    };
    // Every beam of a test quantified together: each element from the beam CElementBeamChoice
    // gives it, one matrix over all of them (QuantifyFp is this for one beam). The rows are in the
    // order the beams first hold the elements; `beamOf` (when given) gets each row's beam index.
    static bool QuantifyBeams(const std::vector<FpMeasurement>& beams, const XrfFpSettings& settings,
                              std::vector<ElementConcentration>& out, std::string& error,
                              std::vector<std::size_t>* beamOf = nullptr);

    // What each region's element puts into every region relative to its own region, as
    // QuantifyFp models it in a trial composition ([element][region], in the order of Regions()):
    // with the line ratios of its content there, or of a trace of it where the trial holds none.
    // Empty when the beam cannot be quantified.
    std::vector<std::vector<double>> LineShapes(const CalcSpectrum& spectrum, const CXrfModel& model,
                                                const XrfComposition& trial, bool secondary = true) const;
    // Each region's element's intensity relative to the pure element's, the regions solved with
    // those shapes and the trial's scatter as QuantifyFp solves them; empty when they cannot be.
    std::vector<double> RelativeIntensities(const CalcSpectrum& spectrum, const CXrfModel& model,
                                            const XrfComposition& trial, bool secondary = true) const;

    // Background clipping width for spectra of this energy scale.
    int BackgroundWindow(double gainKeV) const;
    double FwhmAt(double energyKeV) const;

private:
    struct RegionWindows {
        std::vector<int> first, last, side;  // channels of each region and its side windows' width
    };
    RegionWindows Windows(const CalcSpectrum& spectrum) const;
    // Net response in every region to a unit line at an energy, on the spectrum's energy scale;
    // `spreadKeV` widens it (Compton scatter).
    std::vector<double> RegionResponse(const CalcSpectrum& spectrum, double energyKeV, double spreadKeV = 0.0) const;
    // A unit line's share in each channel that `reached` marks, on the spectrum's energy scale:
    // (channel, share), as RegionResponse counts it.
    using ChannelShares = std::vector<std::pair<std::size_t, double>>;
    ChannelShares SharesOf(const CalcSpectrum& spectrum, double energyKeV, double spreadKeV,
                           const std::vector<bool>& reached) const;
    struct FpBeam;
    // The beam's prepared responses for the spectrum's energy scale and the model (its beam, tube
    // and grid), with the pure elements' modelled rates: kept and used again while `cached`,
    // else made anew.
    std::shared_ptr<const FpBeam> BeamOf(const CalcSpectrum& spectrum, const CXrfModel& model, bool secondary,
                                         bool cached = true) const;
    // What element k's lines (their intensities given) put into each region relative to its own.
    static void Shape(const FpBeam& fp, const std::vector<double>& intensity, std::size_t k, std::vector<double>& out);
    // The fit's system in a trial composition: column k what element k's lines put into every
    // region, per unit of its own region's rate, with the trial's line ratios (`sampleLineRatios`)
    // or the pure elements'. `lines` (when given, one per region) gets the line intensities of
    // each element the trial holds; `group` (when given) scales its element's lines as `InGroup`.
    void Columns(const FpBeam& fp, const CXrfModel& model, const XrfComposition& trial, bool sampleLineRatios,
                 bool secondary, std::vector<std::vector<double>>& matrix, std::vector<std::vector<double>>* lines,
                 const FpMeasurement::LineGroup* group = nullptr) const;
    // Element k's line intensities as the fit takes them: those of its line group's other
    // subshells at the group's excess.
    void InGroup(const FpBeam& fp, const FpMeasurement::LineGroup* group, std::size_t k,
                 std::vector<double>& intensity) const;
    // What the tube's scattered lines and continuum leave in every region beyond its side
    // windows' share, per µA of the model, for a composition.
    std::vector<double> ScatterRates(const CalcSpectrum& spectrum, const CXrfModel& model,
                                     const XrfComposition& composition) const;
    // With `channels`, the same scatter is also added there by channel (before the side windows).
    std::vector<double> ScatterRates(const FpBeam& fp, const CXrfModel& model, const XrfComposition& composition,
                                     std::vector<double>* channels = nullptr) const;
    std::vector<double> NetRates(const CalcSpectrum& spectrum, std::vector<double>* variance,
                                 std::vector<double>* background) const;
    std::vector<ElementConcentration> Solve(const CalcSpectrum& spectrum, const std::vector<std::vector<double>>& inverse,
                                            const std::vector<double>& scatterRates) const;
    // Element i's lines in the spectrum per unit of its relative intensity, by channel.
    std::vector<double> OwnLines(const CalcSpectrum& spectrum, std::size_t i) const;
    // The limit of a relative intensity that is the weighted sum `w` of channel counts (value
    // `value`, weight `peakWeight` on its own peak's channels), from the channels' expected counts
    // and continuum: 3 sigma at zero concentration with the small-count skew, never below the
    // Poisson floor nor below what the `modelled` counts without the element give, with the
    // `carried` variance of what it took off for other beams' elements; `below` when the value
    // does not reach it (with `modelled`, the limit at zero concentration; without, the limit of
    // the counts as they are).
    struct Limit {
        double lod = 0.0;
        double variance = 0.0;  // of the value, as the counts stand
        bool below = true;
    };
    static Limit LimitOf(const std::vector<double>& w, double value, double peakWeight, const std::vector<double>& expected,
                         const std::vector<double>& continuum, const std::vector<double>& ownLines,
                         const std::vector<double>& modelled = {}, double carried = 0.0);
    // Region j's coefficient of every channel, times `weight`: 1 under the peak, minus the
    // background scale in the side windows.
    static void AddRegionWeights(std::vector<double>& weights, const RegionWindows& windows, std::size_t j,
                                 double weight);

    double fwhmAtMnKa_;
    std::vector<AnalysisRegion> regions_;
    std::vector<std::vector<double>> pureRates_;  // [element][region]
    std::vector<bool> havePure_;
    std::vector<std::vector<double>> inverse_;
    // The pure element's line counts per second above its continuum, by channel of its spectrum.
    std::vector<CalcSpectrum> pureLines_;
    struct MatrixResponse {
        std::vector<std::vector<double>> rates;  // [region][element]
        std::vector<double> scatter;             // per region, per µA
    };
    // A beam's responses by model, energy scale and whether enhancement counts.
    using FpKey = std::tuple<const CXrfModel*, double, int, int, long, long, std::size_t, bool>;
    struct MatrixCache {
        std::mutex lock;
        std::map<std::vector<long>, MatrixResponse> responses;
        std::map<FpKey, std::shared_ptr<const FpBeam>> beams;
        // OwnLines by region and the spectrum's channels, offset, gain and live time: the same for
        // every test of a beam.
        std::map<std::tuple<std::size_t, std::size_t, double, double, double>, std::vector<double>> ownLines;
    };
    std::shared_ptr<MatrixCache> matrixCache_ = std::make_shared<MatrixCache>();    // [element][region]
    bool ready_ = false;
};
