// The run control of the simulated instrument: a test command on the hub starts a run of the
// current mode's beams; status, each beam's spectrum and the computed result are posted as
// events, the result is stored first, and a stop ends the run without storing anything. Alloy
// results carry the three best grades of the grade libraries in use.
#pragma once
#include "ServiceContext.h"
#include "ServiceObject.h"
#include "calc/ElementConcentration.h"
#include "calc/GradeMatch.h"
#include "calc/SensitivityCalibration.h"
#include "interfaces/QelEventHub.h"
#include "interfaces/QelGradeLibraryManager.h"
#include "interfaces/QelMeasurementEngine.h"
#include "interfaces/QelMode.h"
#include "interfaces/QelSystem.h"
#include "simulator/PureElementCalibration.h"
#include "simulator/SimulatedInstrument.h"
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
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

    // The sample measured when no setting names one, by mode.
    static std::string DefaultSample(int modeId);

private:
    // The concentrations of a beam (mode beam number) by the live calculation's Sherman routine
    // and pure rate factors; false with a reason when the calculation fails.
    bool Quantify(QelMode* mode, int modeBeam, const sim::BeamSettings& beam, const CSensitivityCalibration& calibration,
                  const sim::SimulatedSpectrum& spectrum, std::vector<ElementConcentration>& concentrations,
                  std::string& error);
    static void OnUserMessage(void* owner, QelObject* event);
    void Command(int code, const std::u16string& text);
    void Run(int kind, std::u16string sampleName);
    void RunTest(const std::u16string& sampleName);
    void RunCalCheck();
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
    // The result's match lines: the best grades of the libraries in use for the detected elements.
    void MatchGrades(const std::vector<ElementConcentration>& concentrations, AnalysisResultObject& result);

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
};
