// An empirical calibration model: a factor-set procedure with its standards (steps) and one curve
// per element, and the empirical factors fitted from the standards' shots.
#pragma once
#include "calc/CalibrationProcedure.h"
#include "calc/FactorSetCurve.h"
#include "calc/FactorSetStep.h"
#include "calc/CalibrationShot.h"
#include "platform/Types.h"
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CCalculationModule;
class CEmpiricalFactor;
class CalculationStatusEvent;

// A pure-element step's shots as the factor calculation takes them: copied on the window thread
// before the worker starts, so the steps may take new shots while it runs.
struct CalcPureStepShots {
    std::u16string step;
    int beamNumber = 1;
    int element = 0;
    std::vector<CalShotSpectrum> spectra;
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

    // The points of a curve: for each associated standard, in order, that has the curve's element
    // among its assays and a shot: x its concentration, y its rate (counts per live second of the
    // element's region in the beam's spectrum; rate type as given; divided by the total count
    // rate or the Compton-peak rate when asked), error its assay error. A point's DATA_POINT
    // index is the standard's index among the curve's associated steps. False when the model has
    // no such curve; the vectors are emptied first. The calculation module may be null.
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

    // The factory factor calculation, on a worker thread. For each iteration, each measuring beam
    // of the loaded method and each pure step of that beam, the step's shots (repeats summed)
    // give its element's pure rate, counts per second per unit mass fraction in its region. The
    // beams' pure rate factors and factor-set status 4 are then written to the method file
    // (methodPath). Progress goes out as CalculationStatusEvent. False with LastCalcError on a
    // failure, "User Aborted" after AbortCalcFactors or a system stop; nothing is written then.
    bool CalcFactors(CCalculationModule* calculation, std::u16string methodPath, int mode, bool notMode15,
                     int iterations, bool factorSet, bool debugInformation, bool iterationFlag);
    // From any thread while CalcFactors runs; the next CalcFactors starts afresh.
    void AbortCalcFactors() { abort_ = true; }
    // A system stop ends every running calculation as an abort does.
    static void SetSystemStopping(bool stopping);
    std::u16string LastCalcError() const;
    // The pure steps' shots for the next CalcFactors (window thread, before the worker starts).
    void SetPureStepShots(std::vector<CalcPureStepShots> shots) { pureShots_ = std::move(shots); }
    static std::vector<CalcPureStepShots> PureStepShotsOf(const std::vector<const CCalibrationStep*>& steps);
    // Where the status events go; the event hub when unset. The sink takes its own reference.
    using StatusSink = std::function<void(CalculationStatusEvent*)>;
    void SetStatusSink(StatusSink sink) { sink_ = std::move(sink); }
    static constexpr const char16_t* kUserAborted = u"User Aborted";

    // Written by the factory calibration page before a calculation.
    bool m_debugOutput = false;
    int m_factorSetSelection = 0;

    // -1 for a model made and not calibrated, 1 once curve factors were accepted.
    float m_calibrationState = -1.0f;
    std::u16string m_unit;

private:
    void Report(int progress, const std::u16string& standard, const std::u16string& beam,
                const std::u16string& iteration, const std::u16string& error);
    bool Aborted() const;
    std::atomic<bool> abort_{false};
    std::vector<CalcPureStepShots> pureShots_;
    StatusSink sink_;
    mutable std::mutex errorLock_;
    std::u16string lastError_;
    std::vector<std::unique_ptr<CFactorSetStep>> m_steps;
    std::vector<std::unique_ptr<CFactorSetCurve>> m_curves;
};
