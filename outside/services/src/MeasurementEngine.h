// The run control of the simulated instrument: a test command on the hub starts a run of the
// current mode's beams; status, each beam's spectrum and the computed result are posted as
// events, the result is stored first, and a stop ends the run without storing anything. Alloy
// results carry the three best grades of the grade libraries in use.
#pragma once
#include "ServiceContext.h"
#include "ServiceObject.h"
#include "calc/CalculationModule.h"
#include "calc/ElementConcentration.h"
#include "calc/EnergyScaleCorrection.h"
#include "calc/GradeMatch.h"
#include "calc/SensitivityCalibration.h"
#include "interfaces/QelEventHub.h"
#include "interfaces/QelGradeLibraryManager.h"
#include "interfaces/QelMeasurementEngine.h"
#include "interfaces/QelMode.h"
#include "interfaces/QelSystem.h"
#include "interfaces/QelTestCommand.h"
#include "simulator/PureElementCalibration.h"
#include "simulator/SimulatedInstrument.h"
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class AnalysisResultObject;
class SystemService;

class MeasurementEngine final : public ServiceObject<QelMeasurementEngine> {
public:
    explicit MeasurementEngine(ServiceContextPtr context);
    ~MeasurementEngine() override;

    plat::HRESULT Start() override;
    plat::HRESULT Stop() override;
    bool IsRunning() override;
    plat::HRESULT WaitIdle(unsigned timeoutMs) override;

    // Runs the command's test: the simulated sample measured for the command's duration, its
    // fingerprint stored in the command's library ("FPLibName"). Refused while a test runs.
    plat::HRESULT RunCommand(QelTestCommand* command);

    // The sample measured when no setting names one, by mode.
    static std::string DefaultSample(int modeId);

    // One acquisition of a calibration standard. What lies under the window is measured: the
    // sample the "Sample" setting names, else the standard itself (its elements, the rest a
    // light matrix). A spectrum that does not fit the standard ends the run with the stopped
    // bit and HadInconsistentSpectrum; otherwise storeShot takes the spectrum before the
    // complete bit is posted.
    struct CalibrationRun {
        std::u16string name;
        std::vector<sim::ElementFraction> standard;
        sim::BeamSettings beam;
        std::function<void(const sim::SimulatedSpectrum&)> storeShot;
        // Off: a spectrum that does not fit the standard is kept all the same.
        bool checkConsistency = true;
    };
    // E_ACCESSDENIED while a test or another run is going: nothing starts.
    plat::HRESULT StartCalibrationRun(CalibrationRun run);
    plat::HRESULT StopCalibrationRun();
    bool HadInconsistentSpectrum() const { return inconsistent_.load(); }
    // The next run's consistency check (CalibrationRun::checkConsistency is and-ed with it); each
    // started run switches it on again.
    void SetConsistencyCheck(bool check) { checkNext_.store(check); }
    // The composition measured for a standard's elements: the rest is carbon.
    static sim::ReferenceSample StandardSample(const std::u16string& name, const std::vector<sim::ElementFraction>& elements);
    // The sample a "Sample" setting names: a shipped reference sample, or a standard of the
    // settings folder's "CalStdlib" by its step name ("<library>\<standard>"); none when neither.
    std::optional<sim::ReferenceSample> NamedSample(const std::u16string& name) const;
    // Reduced chi-square of a measured spectrum against the mean one of a sample.
    static double SpectrumMismatch(const sim::SimulatedSpectrum& measured, const std::vector<double>& expected);

    // The beams a mode measures, by mode beam number from 1: a beam it does not measure (off,
    // or left out by its beam selection) has no live time. Each measures `commandSeconds` (0:
    // the beam's longest test time). False with the reason for a filter the wheel does not hold
    // or a mode without a usable first beam.
    static bool BeamsOf(QelMode& mode, double commandSeconds, std::vector<sim::BeamSettings>& beams,
                        std::u16string& error);
    // A test's concentrations from its spectra (one per measured beam of `beams`, in order) by
    // the live calculation's method (its Sherman routines, factors and corrections, through
    // the calculation it registers): every measured beam together, each element from its own
    // beam (its mode beam number in `modeBeamOf`, by row). User factors are not applied.
    // A live test and a re-run of its stored spectra read the same. False with a reason when
    // the calculation fails.
    // Each spectrum is first corrected for its peak shift and energy scale as the mode sets it
    // (what was done on each beam in `peaks`, by its mode beam number).
    struct BeamPeakCorrection {
        int modeBeam = 0;
        PeakCorrectionOutcome outcome;
    };
    bool Calculate(QelMode* mode, const std::vector<sim::BeamSettings>& beams,
                   const std::vector<sim::SimulatedSpectrum>& spectra, std::vector<ElementConcentration>& concentrations,
                   std::string& error, std::vector<int>* modeBeamOf = nullptr,
                   std::vector<BeamPeakCorrection>* peaks = nullptr);

private:
    // A test's measured beams as its method takes them: each spectrum with the mode's corrections
    // made (CEnergyScaleCorrection::CorrectTest), its mode beam number and what its peak
    // corrections did. Every reading of the test (the calculation, the empirical curves) reads these.
    struct CorrectedBeams {
        std::vector<CCalculationModule::MeasuredBeam> measured;
        std::vector<int> modeBeams;
        std::vector<BeamPeakCorrection> peaks;
    };
    // The live calculation module (null without an engine).
    CCalculationModule* LiveCalculation();
    // False with a reason without a method or a mode.
    bool Correct(QelMode* mode, const std::vector<sim::BeamSettings>& beams,
                 const std::vector<sim::SimulatedSpectrum>& spectra, CorrectedBeams& out, std::string& error);
    bool Quantify(const CorrectedBeams& corrected, std::vector<ElementConcentration>& concentrations, std::string& error,
                  std::vector<int>* modeBeamOf);

private:
    static void OnUserMessage(void* owner, QelObject* event);
    void Command(int code, const std::u16string& text);
    void Run(int kind, std::u16string sampleName);
    // One test of a repeat series: its number from 0 and the series' length.
    struct SeriesStep {
        int index = 0;
        int count = 1;
    };
    // A test; within a series (step) its result comes with a running status and the series ends
    // the run. The stored result, or null when the run ended (stopped, nothing to measure with).
    QelPtr<AnalysisResultObject> RunTest(const std::u16string& sampleName, QelTestCommand* command = nullptr,
                                         const SeriesStep* step = nullptr);
    // The start button's test, repeated as the mode's test-time tab asks: the operator asked
    // between the tests where the prompt is on (No ends the series), the series' average stored
    // and posted as one more result where averaging is on and every test ran. A stop ends the
    // series without an average.
    void RunSeries(const std::u16string& sampleName);
    // The average of the series' stored results as a new stored result of a group of its own.
    QelPtr<QelAnalysisResult> AverageOf(const std::vector<QelPtr<AnalysisResultObject>>& results);
    bool StopRequested();
    // Stores the command's fingerprint of the first spectrum; false when none was stored.
    bool StoreFingerprint(QelTestCommand& command, const sim::SimulatedSpectrum& spectrum);
    // A fingerprint mode's match lines: the selected fingerprints nearest to the first spectrum.
    void MatchFingerprints(QelMode* mode, const sim::SimulatedSpectrum& spectrum, AnalysisResultObject& result);
    void RunCalCheck();
    void RunCalibration(const CalibrationRun& run);
    // The journal's lines of the peak corrections (none while system value 1005 switches them off).
    static constexpr int kPeakJournalOffValue = 1005;
    std::vector<std::string> PeakJournalLines(const std::vector<BeamPeakCorrection>& corrections);
    // The mode's re-calibration policy on a result whose energy scale was off or not found.
    void ApplyPeakPolicy(int policy, const std::vector<BeamPeakCorrection>& corrections, AnalysisResultObject& result);
    // The calibration mode's concentrations from the active model's empirical factors (named by
    // the mode's "EmpiricalCalName"); false when the mode names no model or it has no factor.
    // unit: the model's unit ("%" or "PPM"), which its concentrations are shown in.
    bool EmpiricalConcentrations(QelMode* mode, const CalcSpectrum& spectrum, double uA, std::u16string& unit,
                                 std::vector<ElementConcentration>& out);
    // Claims the run control for a new run on the worker thread; false while one runs.
    bool BeginRun();
    // The system service (kept for the run), null when there is none.
    SystemService* System();
    // The hardware delays before an acquisition; false when stopped.
    bool WaitHardwareDelay();
    // Waits acquisition seconds at the configured time scale; false when stopped.
    bool Wait(double seconds);
    void PostStatus(unsigned status, int progress, const std::u16string& text, const char16_t* source);
    void Post(QelObject* event);
    void ReportError(const char16_t* text);
    std::u16string Setting(const char16_t* key);
    // The simulation's noise seed ("Seed"), detector pile-up ("PileUpNs", the resolving
    // interval in ns; none when unset) and low-energy tail ("LowEnergyTailNm", the detector's
    // partial-collection layer in nm; none when unset) for a run of this instrument.
    void SetUpInstrument(sim::SimulatedInstrument& instrument);
    // The result's match lines: the best grades of the libraries in use for the detected elements.
    // A grade matching worse than the mode's match limit (indexed value 27) is not reported;
    // distances count in the mode's nSigma (value 28) standard deviations.
    static constexpr int kMatchLimitIndex = 27;
    static constexpr int kMatchSigmaIndex = 28;
    static constexpr double kDefaultMatchLimit = 3.0;
    static constexpr double kDefaultMatchSigma = 2.0;
    static double IndexedReal(QelMode* mode, int index, double fallback);
    void MatchGrades(const std::vector<ElementConcentration>& concentrations, double limit, double nSigma,
                     AnalysisResultObject& result);

    ServiceContextPtr context_;
    QelPtr<QelSystem> system_;
    sim::SimulatedInstrument instrument_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool subscribed_ = false;
    // The hub subscribed on, kept so that ending needs nothing of the context.
    QelPtr<QelEventHub> hub_;
    bool running_ = false;
    bool stopRequested_ = false;
    std::atomic<bool> inconsistent_{false};
    std::atomic<bool> checkNext_{true};
    double timeScale_ = 1.0;
    std::thread worker_;
    // Shared with the calculation library's source of shipped pure rate factors.
    std::shared_ptr<sim::CalibrationCache> calibrations_;
    // The lookup service exists from the system start on (the UI only finds an existing one).
    QelPtr<QelLookupService> lookup_;
    // The grade matcher of the run thread, rebuilt when the libraries in use change.
    std::unique_ptr<CGradeMatch> matcher_;
    std::vector<std::u16string> matcherNames_;
    std::u16string matcherFolder_;
    std::string matcherSignature_;
    unsigned matcherGeneration_ = 0;
    // The command whose test runs (none for a test of the UI's run buttons).
    QelPtr<QelTestCommand> command_;
};
