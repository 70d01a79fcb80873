// The fluorescence physics of a beam, shared by the simulated instrument (forward) and the
// fundamental-parameter quantification (backward): the tube's excitation spectrum, primary and
// secondary fluorescence of a sample by the Sherman equation, scatter of the tube's radiation and
// the detector's efficiency. Cross-sections come from the physics tables (xraylib) and are kept
// per model: on its excitation grid, at every line energy of an element the model has met, and
// at the energies a spectrum's scatter is computed on, so a model made once per beam stays fast.
#pragma once
#include "calc/CalcSpectrum.h"
#include "calc/ElementConcentration.h"
#include "platform/Types.h"
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

class CCalcRCSherman;

struct XrfComponent {
    int z = 0;
    double massFraction = 0.0;  // 0..1
};
using XrfComposition = std::vector<XrfComponent>;

struct XrfTube {
    int anodeZ = 45;
    double windowBeUm = 100.0;
    double electronIncidenceDeg = 90.0;  // electrons onto the anode
    double takeOffDeg = 20.0;            // X-rays leaving the anode
    // Photons per second per sr per µA per keV for Kramers' constant x Z x (E0/E - 1).
    double kramersConstant = 1.35e6;
    // The solid angle of the tube's radiation that the collimator lets onto the sample, sr.
    double collimatorSr = 1.0e-2;
};

// A primary-beam filter: element and thickness (no element: open).
struct XrfFilter {
    int z = 0;
    double thicknessUm = 0.0;
};

struct XrfBeam {
    double kV = 40.0;
    XrfFilter filter;
    // The width of the bins the tube's continuum is integrated over; a width outside the limits
    // takes the shipped one.
    static constexpr double kShippedGridStepKeV = 0.05;
    static constexpr double kMinGridStepKeV = 0.005;
    static constexpr double kMaxGridStepKeV = 1.0;
    double gridStepKeV = kShippedGridStepKeV;
};

struct XrfGeometry {
    double incidenceDeg = 45.0;  // primary beam to the sample surface
    double takeOffDeg = 45.0;    // detected beam to the sample surface
    // The detector's solid angle as seen from the spot, sr.
    double solidAngleSr = 0.1;
    // Scatter angle between incident and detected photons (incidence + take-off seen from the sample).
    double ScatterAngleDeg() const { return 180.0 - incidenceDeg - takeOffDeg; }
};

struct XrfDetector {
    double windowBeUm = 12.5;
    double siliconMm = 0.5;
};

// One emission line of an element.
struct XrfLine {
    int line = 0;             // line code of the physics tables
    double energyKeV = 0.0;
    double relativeRate = 0.0;  // radiative rate over the series' strongest line
};

class QUELVA_EXPORT CXrfModel {
public:
    // Without `tabulated` every cross-section at a line or channel energy is asked of the
    // physics tables again on each use (the same results, slower: for comparison).
    CXrfModel(XrfBeam beam, XrfTube tube = {}, XrfGeometry geometry = {}, XrfDetector detector = {},
              bool tabulated = true);
    // One model per beam and instrument, made once and shared (thread-safe).
    static std::shared_ptr<const CXrfModel> For(const XrfBeam& beam, const XrfTube& tube = {},
                                               const XrfGeometry& geometry = {}, const XrfDetector& detector = {},
                                               bool tabulated = true);

    const XrfBeam& Beam() const { return beam_; }
    const XrfTube& Tube() const { return tube_; }
    const XrfGeometry& Geometry() const { return geometry_; }

    // The excitation reaching the sample per µA: continuum bins (centre energy, photons per
    // second in the bin) and the anode's characteristic lines (energy, photons per second).
    struct Excitation {
        std::vector<double> energyKeV;
        std::vector<double> photons;
        std::vector<double> lineEnergyKeV;
        std::vector<double> linePhotons;
        std::vector<int> lineCode;
    };
    const Excitation& Spectrum() const { return excitation_; }

    // Every line of the element that the tables give with at least minRelativeRate of its
    // series' strongest (K-beta3/beta5, L-beta15, L-gamma2,3,6 included), energy above minKeV.
    static std::vector<XrfLine> LinesOf(int z, double minRelativeRate = 1e-3, double minKeV = 0.5);
    // The shell whose vacancy a line of the physics tables fills (its code of the tables); -1 for
    // a code of no shell's lines.
    static int ShellOfLine(int line);

    // Transmission of the detector's window times absorption in its crystal.
    double DetectorEfficiency(double energyKeV) const;
    // Mass attenuation coefficient of a composition, cm2/g.
    static double MassAttenuation(const XrfComposition& composition, double energyKeV);

    // Detected photons per second per µA of one line of element z: primary fluorescence plus,
    // with `secondary`, the enhancement by the other elements' lines. massThickness in g/cm2;
    // 0 is a thick sample.
    double LineIntensity(const XrfComposition& composition, int z, int line, double massThickness = 0.0,
                         bool secondary = true) const;
    // Several lines of one element at once (the matrix's attenuation is computed once).
    std::vector<double> LineIntensities(const XrfComposition& composition, int z, const std::vector<int>& lines,
                                        double massThickness = 0.0, bool secondary = true) const;
    // The same per unit mass fraction of z in the composition's matrix (a thick sample): where it
    // holds none, those of a trace of z, so the lines' ratios run on through zero content.
    std::vector<double> LineIntensitiesPerFraction(const XrfComposition& composition, int z,
                                                   const std::vector<int>& lines, bool secondary = true) const;
    double PrimaryIntensity(const XrfComposition& composition, int z, int line, double massThickness = 0.0) const;
    double SecondaryIntensity(const XrfComposition& composition, int z, int line) const;

    // The anode's lines scattered by a thick sample: detected photons per second per µA.
    struct ScatterPeak {
        double energyKeV = 0.0;         // Rayleigh
        double rayleigh = 0.0;
        double comptonEnergyKeV = 0.0;
        double compton = 0.0;
        double comptonSpreadKeV = 0.0;  // Doppler broadening of the Compton peak (sigma)
    };
    std::vector<ScatterPeak> AnodeScatter(const XrfComposition& composition) const;
    // The continuum scattered by a thick sample, detected photons per second per µA per keV at an
    // energy (Rayleigh at that energy, Compton from the energy it came from).
    double ContinuumScatter(const XrfComposition& composition, double energyKeV) const;
    double ComptonEnergy(double energyKeV) const;

    // The continuum scatter at a fixed set of energies (a spectrum's channels), its cross-sections
    // kept per element once: one per set, shared by every composition.
    class ScatterEnergies;
    std::shared_ptr<const ScatterEnergies> ScatterAt(std::vector<double> energiesKeV) const;
    // ContinuumScatter at each of the set's energies, in its order.
    std::vector<double> ContinuumScatter(const XrfComposition& composition, const ScatterEnergies& at) const;

private:
    struct ElementTables;
    struct LineTable;
    const ElementTables& Tables(int z) const;
    std::unique_ptr<ElementTables> MakeTables(int z) const;
    // The line's energy, detector efficiency and every absorber's attenuation there; null for a
    // line the element's table does not hold or an untabulated model.
    const LineTable* LineOf(int z, int line) const;
    static double LineAttenuation(const XrfComposition& composition, const LineTable* at, double energyKeV);
    // The lines of an enhancer that excite line `line` of z (the table's line `at`): their
    // index in the enhancer's Tables().lines and z's cross-section for their photons; made when
    // first asked for.
    using Exciting = std::vector<std::pair<std::size_t, double>>;
    const Exciting& ExcitedBy(const LineTable& at, int z, int line, int enhancer) const;
    // Continuum photons per second per keV reaching the sample at an energy, per µA.
    double ContinuumPerKeV(double energyKeV) const;
    // LineIntensitiesOf, the thread's last few answers kept (a quantification asks for one
    // composition's lines more than once in a row).
    std::vector<double> KeptLineIntensities(const XrfComposition& composition, int z, const std::vector<int>& lines,
                                            double massThickness, bool secondary, double fraction) const;
    // `fraction` > 0 stands for z's fraction in the composition.
    std::vector<double> LineIntensitiesOf(const XrfComposition& composition, int z, const std::vector<int>& lines,
                                          double massThickness, bool secondary, double fraction = 0.0) const;
    // What every line of one composition shares: its attenuation on the excitation and, per
    // enhancer line, the path integrals of the enhancement (kept by the thread for its last few
    // compositions).
    struct Matrix;
    Matrix& MatrixOf(const XrfComposition& composition) const;
    // The composition's attenuation on every excitation energy (bins, then anode lines).
    std::vector<double> MatrixGrid(const XrfComposition& composition) const;
    double Primary(Matrix& matrix, int z, int line, double massThickness, double fraction = 0.0) const;
    double Secondary(Matrix& matrix, int z, int line, double fraction = 0.0) const;
    // The strongest line of the shell a line comes from.
    int ShellReference(int z, int line) const;

    XrfBeam beam_;
    XrfTube tube_;
    XrfGeometry geometry_;
    XrfDetector detector_;
    bool tabulated_ = true;
    double sinIn_ = 0.0, sinOut_ = 0.0;  // of the incidence and take-off angles
    std::uint64_t serial_ = 0;  // tells this model's kept answers from another's
    Excitation excitation_;
    std::vector<std::pair<double, double>> anodeEfficiency_;  // at each anode line and its Compton energy
    mutable std::mutex lock_;
    mutable std::map<int, std::unique_ptr<ElementTables>> tables_;
    // The same by atomic number once made, read without the lock.
    mutable std::array<std::atomic<const ElementTables*>, 128> madeTables_{};
};

// Settings of the fundamental-parameter quantification.
struct QUELVA_EXPORT XrfFpSettings {
    int maxIterations = 20;
    double tolerance = 1e-5;  // largest change of a mass fraction between iterations that ends them
    // Alloys: the measured elements are scaled to 100 %. Otherwise the rest is the balance.
    bool normalise = true;
    // The unmeasured rest (fractions add up to 1), e.g. CH2 for polymers, O for oxides.
    XrfComposition balance;
    // Candidate balances chosen by the measured Compton-to-Rayleigh ratio of the anode's K-alpha
    // (used when there are two or more and the ratio is positive).
    std::vector<XrfComposition> balanceChoices;
    double comptonToRayleigh = 0.0;
    bool secondary = true;
    // Whether a beam's modelled pure-element rates are kept between tests (they are made again
    // for another model: beam, tube, anode or grid).
    bool pureRateCaching = true;
    // With a balance: normalised instead when the measured elements add up to at least this
    // (0: never).
    double normaliseFromSum = 0.0;
    // The modelled intensity of an element's own region in a composition (empty: its analysis
    // lines), for a measurement that counts more of its lines there; with or without the
    // enhancement.
    std::function<double(const XrfComposition& composition, int z, bool secondary)> ownIntensity;

    // A beam's Sherman routine: its iteration limit and pure-rate caching; Use LE 0 normalises,
    // 1 takes the Compton element as the balance, 2 does so only while the measured elements
    // stay below the LE cut.
    static XrfFpSettings FromSherman(const CCalcRCSherman& routine);
    // The balance a Compton element stands for: carbon as polymer (CH2), another element as
    // itself; the light-element choice (99) leaves `balanceChoices` to pick from.
    void SetBalance(int comptonZ);
};

// One measured element: its intensity relative to the pure element's (the measured net rate
// over the method's pure rate factor) in the analysis line's region.
struct XrfMeasuredElement {
    int z = 0;
    double relativeIntensity = 0.0;
    // Up to this relative intensity (its detection limit) the element is reported but enters the
    // matrix at zero and stays out of the normalisation, so noise of absent elements does not
    // scale the rest.
    double limit = 0.0;
    // The multiple of `limit` its intensity must pass to be counted (and its reported limit):
    // more than 1 where one noise reading let into a normalised sum would move another element by
    // many of its own sigma.
    double decision = 1.0;
};

struct XrfFpResult {
    XrfComposition fractions;         // measured elements in input order, then the balance's
    std::vector<double> sensitivity;  // d fraction / d relative intensity, per measured element
    std::vector<double> limitSensitivity;  // the same at the element's zero concentration
    int iterations = 0;
    double comptonToRayleigh = 0.0;   // the model's ratio for the chosen balance
    XrfComposition matrix;            // the composition the model saw: weak elements left out
    std::vector<bool> counted;        // per measured element: above its limit, in the matrix
    // per measured element: implied by the base (normalised: Mg and Si in an aluminium alloy, Al
    // and Si in a nickel or cobalt one), so in the matrix and the sum by its reading cut at zero,
    // counted or not
    std::vector<bool> implied;
    bool normalised = false;          // the measured elements were scaled to 100 %
    XrfComposition balance;           // the balance the rest was made of (none when normalised)
    std::vector<double> relative;     // the measured relative intensities as the last trial took them
    std::vector<double> limit;        // and their limits
};

// The lines summed in an element's analysis region (K-alpha1,2 or L-alpha1,2).
QUELVA_EXPORT std::vector<int> XrfAnalysisLines(int z);
// Intensity of the analysis region of element z in a composition (detected, per µA).
QUELVA_EXPORT double XrfAnalysisIntensity(const CXrfModel& model, const XrfComposition& composition, int z,
                                          bool secondary = true);

// Measured relative intensities that depend on the sample (what overlapping lines put into each
// region, computed for the trial composition): given the trial, updates them and their limits
// in input order. With `only`, just the intensities of the rows it marks are wanted (how they
// move with the trial): the other rows, the limits and what the update keeps of its last full
// call may stay as they are.
using XrfMeasuredUpdate = std::function<void(const XrfComposition& trial, std::vector<double>& relative,
                                             std::vector<double>& limit, const std::vector<bool>* only)>;

// The covariance of the measured relative intensities (input order) for a trial composition: the
// counting noise of each and what it shares with the others of its beam.
using XrfMeasuredCovariance = std::function<std::vector<std::vector<double>>(const XrfComposition& trial)>;

// Iterates concentrations until the modelled relative intensities match the measured ones.
// False with a reason when it does not converge within the iteration limit or the input cannot
// be quantified; `result` is then not to be used.
QUELVA_EXPORT bool XrfQuantify(const CXrfModel& model, const std::vector<XrfMeasuredElement>& measured,
                               const XrfFpSettings& settings, XrfFpResult& result, std::string& error,
                               const XrfMeasuredUpdate& update = nullptr);

// The variance of a reading N(mean, sigma) held within [low, high] (either may be unbounded), over
// sigma²: what share of its noise an element held within its bounds passes on to the others.
QUELVA_EXPORT double XrfHeldVarianceShare(double mean, double sigma, double low, double high);

// The variance over repeats of a reading N(mean, sigma) that counts only above `limit` (0 below
// it): what an element near its limit passes on to a normalised sum, in or out from run to run.
QUELVA_EXPORT double XrfCountedVariance(double mean, double sigma, double limit);

// Inverts a square matrix by Gauss-Jordan elimination with partial pivoting; false when singular.
QUELVA_EXPORT bool InvertMatrix(std::vector<std::vector<double>> a, std::vector<std::vector<double>>& inverse);

// The light-element code of the Compton setting ("LE").
inline constexpr int kXrfLightElementZ = 99;

// A calibration's rows hold each element's intensity relative to the pure element (as fraction,
// with its error and limit); this turns them into concentrations in place, the limits scaled by
// each element's sensitivity in the sample; elements below their limit are left out of the matrix
// (and, normalised, of the sum). Normalised, a light element whose noise would move another
// element by more than that one's sigma is counted, and reported, at a limit raised so that its
// noise readings do not widen the others' spread. Each error is the counting noise of every
// measured intensity carried through the whole quantification (its matrix, balance and
// normalisation): from
// `covariance` where given, else from the rows' own errors taken as independent. False (rows
// untouched) when the quantification fails.
QUELVA_EXPORT bool XrfQuantifyRows(const CXrfModel& model, const XrfFpSettings& settings,
                                   std::vector<ElementConcentration>& rows, std::string& error,
                                   const XrfMeasuredUpdate& update = nullptr,
                                   const XrfMeasuredCovariance& covariance = nullptr);

// The Compton-to-Rayleigh ratio of the anode's K-alpha1 in a measured spectrum (net areas over a
// straight background), 0 when the beam has no such line or the peaks are not there.
QUELVA_EXPORT double XrfMeasuredComptonToRayleigh(const CXrfModel& model, const CalcSpectrum& spectrum);
// The net count rate (per live second) of the Compton peak of the anode's K-alpha1 in a measured
// spectrum, 0 when the beam has no such line or the peak is not there.
QUELVA_EXPORT double XrfMeasuredComptonRate(const CXrfModel& model, const CalcSpectrum& spectrum);
