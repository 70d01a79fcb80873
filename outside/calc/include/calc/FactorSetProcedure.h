// An empirical calibration model: a factor-set procedure with its standards (steps) and one curve
// per element, and the empirical factors fitted from the standards' shots.
#pragma once
#include "calc/CalculationStatus.h"
#include "calc/CalibrationProcedure.h"
#include "calc/FactorSetCurve.h"
#include "calc/FactorSetStep.h"
#include "calc/CalibrationShot.h"
#include "platform/Types.h"
#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CCalculationModule;
class CEmpiricalFactor;
class QelMode;

// A pure-element step's shots as the factor calculation takes them: copied on the window thread
// before the worker starts, so the steps may take new shots while it runs.
struct CalcPureStepShots {
    std::u16string step;
    int beamNumber = 1;
    int element = 0;
    std::vector<CalShotSpectrum> spectra;
    // The standard's certified composition (its assays): atomic number and mass fraction.
    std::vector<std::pair<int, double>> certified;
};

// One point of a curve: which associated standard gave it, and whether the standard's assay file
// no longer matches the model's assays (set by the curve page).
struct DATA_POINT {
    int index = 0;
    bool changed = false;
};

// Rates a curve is built on (the calculation library's result ids).
enum ECalcResultID : int {
    kCalcResultNetRate = 1,
    kCalcResultRawRate = 2,
    kCalcResultAdjustedRate = 3,
};

class QUELVA_EXPORT CFactorSetProcedure : public CCalibrationProcedure {
public:
    explicit CFactorSetProcedure(std::u16string name = {}) : CCalibrationProcedure(std::move(name)) {}

    // The name under which the library files a model of that name for a calibration method: the
    // model's name itself (a model belongs to no method). New, Rename and Delete all look a model
    // up through this one rule.
    static std::u16string CreateProcedureNameForMethod(const std::u16string& method, const std::u16string& model);

    const std::u16string& GetUnit() const { return m_unit; }
    void SetUnit(std::u16string unit) { m_unit = std::move(unit); }

    int GetNumberOfFactorSetSteps() const { return static_cast<int>(m_steps.size()); }
    // Null out of range.
    CFactorSetStep* GetFactorSetStep(int index) const;
    // The first step of that name (letter case ignored); null when none. The second argument is
    // the caller's and does not change the answer.
    CFactorSetStep* FindFactorSetStep(const std::u16string& name, int mode = -1) const;
    // The model takes the step; returns it.
    CFactorSetStep* AddFactorSetStep(std::unique_ptr<CFactorSetStep> step);
    // Adds the step unless one of that name (letter case ignored) is there; returns the model's
    // step of that name either way (the given one is dropped then).
    CFactorSetStep* AddFactorSetStepUnique(std::unique_ptr<CFactorSetStep> step);
    // Also drops the step from every curve. False out of range.
    bool RemoveStepAt(int index);

    int GetNumberOfFactorSetCurves() const { return static_cast<int>(m_curves.size()); }
    CFactorSetCurve* GetFactorSetCurve(int index) const;
    // By name, letter case ignored; null when none.
    CFactorSetCurve* FindFactorSetCurve(const std::u16string& name) const;
    CFactorSetCurve* AddFactorSetCurve(std::unique_ptr<CFactorSetCurve> curve);
    bool RemoveFactorSetCurveAt(int index);

    void UpdateShotsFromCalibrationShotLibrary(const CCalibrationShotLibrary& library, int mode) override;
    int GetNumberOfSteps() const override { return GetNumberOfFactorSetSteps(); }
    CCalibrationStep* GetStep(int index) const override;

    // Factor calculation of a factory procedure (runs on a worker thread) over a method of the
    // mode (another mode's method fails); in mode 15 (notMode15 false) the factor-set stage fits
    // each standard's factors into the pure table of its base (its main element). The pure stage sets
    // each beam's pure rate factors of the pure steps' elements from their shots. Then, with
    // factorSet, the factor-set stage: the procedure's standards are calculated with the method
    // and the factors the pure steps left free (regions of elements no pure step of the beam
    // measured, certified in a standard) are fitted by least squares to the standards' certified
    // compositions, for `iterations` rounds or, unless iterationFlag asks for every round, until
    // no factor changes by more than kFactorTolerance. Every step of each stage and round reports
    // a CalculationStatusEvent to m_statusSink; debugInfo writes the rounds' table beside the
    // method file (DebugTableFileOf). The factors go into the calculation module with factor-set
    // status 4 and into the method file (the mode's calculation-settings file). False on failure,
    // with the reason as the last event's CALC_FACTORS_STATUS error text and in
    // GetCalcFactorsError; an abort (AbortCalcFactors, or a stop of the system) ends it with the
    // error "User Aborted". A failed or aborted calculation writes no file.
    bool CalcFactors(CCalculationModule* calculation, const std::u16string& methodPath, int mode, bool notMode15,
                     int iterations, bool factorSet, bool debugInfo, bool iterationFlag);
    // Asks a running CalcFactors to end; safe from another thread. CalcFactors clears it when it
    // ends, so an abort asked for before the worker got going still counts.
    void AbortCalcFactors() { m_abortCalc.store(true); }
    bool IsCalcFactorsAborted() const { return m_abortCalc.load(); }
    std::u16string GetCalcFactorsError() const;
    static constexpr const char16_t* kUserAborted = u"User Aborted";
    // A system stop ends every running calculation as an abort does.
    static void SetSystemStopping(bool stopping);
    // The pure steps whose shots CalcFactors turns into pure rate factors, copied on the window
    // thread before the worker starts, so the steps may take new shots while it runs.
    void SetPureStepShots(std::vector<CalcPureStepShots> shots) { m_pureShots = std::move(shots); }
    // The standards' shots and certified compositions for the factor-set stage, copied likewise;
    // while none were handed, CalcFactors takes them from the procedure's own steps.
    void SetFactorSetStepShots(std::vector<CalcPureStepShots> shots) { m_standardShots = std::move(shots); }
    // The largest relative change of a fitted factor that ends the factor-set rounds.
    static constexpr double kFactorTolerance = 1.0e-3;
    // The factor-set rounds' table written beside a method file.
    static std::filesystem::path DebugTableFileOf(const std::filesystem::path& methodFile);
    static std::vector<CalcPureStepShots> PureStepShotsOf(const std::vector<const CCalibrationStep*>& steps);
    // The elements a step's standard holds: its element and its certified ones.
    static std::vector<int> StandardElementsOf(const CalcPureStepShots& step);
    // How a calculation reads a shot's spectrum (empty: as measured).
    using ShotReader = std::function<CalcSpectrum(const CalShotSpectrum&)>;
    // A pure step's rate: counts per second per unit mass fraction in its element's region, its
    // repeats (each read as `read` gives it) summed, with the regions of the beam's elements (0
    // when counting leaves less than none there); -1 without a usable shot.
    static double PureRateOf(const CalcPureStepShots& step, const std::vector<int>& beamElements,
                             const ShotReader& read = {});
    // The calculation's beam index of a mode beam (its place among the enabled ones); -1 when
    // that beam is off. Without a mode the beam number less one.
    static int CalcBeamIndexOf(QelMode* mode, int beamNumber);

    // A factory procedure's steps take factory shots only (CCalibrationStep::FactoryShotText).
    bool m_factory = false;
    // Written by the factory calibration page before CalcFactors. The selection chooses the
    // factors the factor-set stage fits (the page's strings 780 to 783): by default those the
    // pure steps left free; "Оригинал" none, the standards only read; "Основан.на коэфф." every
    // factor of a region the standards certify; "Общ.ХимСостав" that over the whole certified
    // composition, traces included. Another value counts as the default.
    static constexpr int kSelectionDefault = 0;
    static constexpr int kSelectionOriginal = 1;
    static constexpr int kSelectionFactors = 2;
    static constexpr int kSelectionComposition = 3;
    int m_factorSetSelection = kSelectionDefault;
    // The debug output: each pure step's rate and each standard read on the factors written,
    // with its certified values, into DebugOutputFileOf(the folder, mode), replaced whole; the
    // folder is the data folder's "CalibrationSummary" while this is empty.
    bool m_debugOutput = false;
    std::filesystem::path m_debugOutputFolder;
    static std::filesystem::path DebugOutputFileOf(const std::filesystem::path& folder, int mode);
    CalculationStatusSink m_statusSink;

    // The points of a curve: for each associated standard, in order, that has the curve's element
    // among its assays and a shot: x its concentration, y its rate (counts per live second of the
    // element's region in the beam's spectrum; rate type as given; divided by the total count
    // rate or the Compton-peak rate when asked), error its assay error. A point's DATA_POINT
    // index is the standard's index among the curve's associated steps. False when the model has
    // no such curve; the vectors are emptied first. A shot's spectrum is read as a test of the
    // beam in the calculation module's mode reads its own (as measured when the module is null).
    bool GetEmpiricalPredictedConcentrationOrRateForCurve(int beam, const CCalculationModule* calculation, int rateType,
                                                          bool normaliseToTotal, bool compton,
                                                          const std::u16string& curve, const CEmpiricalFactor* factor,
                                                          std::vector<double>& x, std::vector<double>& y,
                                                          std::vector<double>& error,
                                                          std::vector<DATA_POINT>& points) const;
    // Fits rate = c0 + c1 x (+ c2 x^2 unless linear) by least squares over the curve's points;
    // with zeroOffset c0 is 0. Status 0 success, 2 too few points (fewer than the unknowns),
    // 1 no such curve, 3 a singular fit; the coefficients are empty unless the status is 0.
    std::vector<double> CalcEmpiricalFactor(const CCalculationModule* calculation, int rateType, bool normaliseToTotal,
                                            bool compton, const std::u16string& curve, bool linear, bool zeroOffset,
                                            int& status, bool debug) const;

    // -1 for a model made and not calibrated, 1 once curve factors were accepted.
    float m_calibrationState = -1.0f;
    std::u16string m_unit;

private:
    void Report(int progress, const std::u16string& standard, const std::u16string& beam,
                const std::u16string& iteration, const std::u16string& error);
    bool Aborted() const;
    std::atomic<bool> m_abortCalc{false};
    std::vector<CalcPureStepShots> m_pureShots;
    std::optional<std::vector<CalcPureStepShots>> m_standardShots;
    mutable std::mutex m_errorLock;
    std::u16string m_calcError;
    std::vector<std::unique_ptr<CFactorSetStep>> m_steps;
    std::vector<std::unique_ptr<CFactorSetCurve>> m_curves;
};
