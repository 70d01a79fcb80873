// The factory calibration page (settings page 14): the mode's pure-element and factor-set steps,
// still to measure and measured; measuring a step, or a step with its steps on the other beams,
// through the calibration runs; deleting shots (each exported as CSV first); rebuilding the mode;
// and the factor calculation on a worker thread, polled every 500 ms.
#pragma once
#include "factory/FactoryCalibrateRules.h"
#include "pages/PageContext.h"
#include "pages/WndHelper.h"
#include "platform/Kernel.h"
#include <memory>
#include <string>
#include <vector>

class CCalibrationModule;
class CalculationStatusEvent;
class CCalibrationProcedure;
class CCalibrationShot;
class CCalibrationStep;
class CCalculationModule;
class CFactorSetProcedure;
class CK73Button;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QTimer;

class CFactoryCalibrateDlg : public tWndEventHelper<CSetupBaseFormView> {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 1079;
    static constexpr int kPageIndex = 14;
    static constexpr int kSetupPage = 18;
    // Shown in the calculation status line when a recovery has rewritten the method.
    static constexpr int kRecoveredString = 9601;
    // A shot kept because its copy was not written; a calculation not started; one that failed
    // without saying why.
    static constexpr int kShotKeptString = 9606;
    static constexpr int kNotStartedString = 9607;
    static constexpr int kCalculationFailedString = 9608;
    enum Control : int {
        kModeCaption = 1233,
        kRemaining = 1201,
        kDone = 1202,
        kStandardName = 1203,
        kStandardType = 1204,
        kMeasureOne = 1205,
        kMeasureAll = 1213,
        kAcquireProgress = 1210,
        kAcquireStatus = 1208,
        kStatusLine = 1212,
        kDelete = 1206,
        kDeleteAll = 1207,
        kSetFactors = 1209,
        kRecovery = 1214,
        kCalcProgress = 1070,
        kCalcStatus = 1211,
        kSkipFactorSet = 1097,
        kDebugOutput = 1098,
        kDebugInfo = 1099,
        kIterationFlag = 2059,
        kIterations = 2054,
        kFactorSetSelection = 2055,
        kBack = 1226,
    };

    CFactoryCalibrateDlg(const PageContext& context, QWidget* parent = nullptr);
    // Aborts and joins a running calculation and stops an acquisition.
    ~CFactoryCalibrateDlg() override;

    bool EnterPage() override;
    void OnSystemStatus(QelObject* event) override;
    // A status event of the factor calculation, on the window thread.
    void OnCalcProgress(const CalculationStatusEvent& event);
    std::optional<QColor> GetBackgroundBrush(QWidget*) override { return QColor(Qt::white); }

    void OnMeasureOneBeam();
    void OnMeasureAllBeams();
    void OnDeleteShots();
    void OnDeleteAllShots();
    void OnSetFactors();
    void OnRecoveryMode();
    void OnBack();
    void OnRemainingSelChange();
    void OnDoneSelChange();
    void OnCalcTimer();

    bool IsAcquiring() const { return acquiring_; }
    bool IsCalculating() const { return calculating_; }
    bool HasWorker() const { return worker_ != nullptr; }
    int GetIterationCount() const;
    const std::u16string& ErrorText() const { return errorText_; }

private:
    struct ProgressMailbox;
    void DrainProgress();
    void Build();
    void UpdateAcquireButtons();
    void UpdateSetFactorsButton();
    void UpdateShots();
    void RefillStepLists();
    void FillSteps(CCalibrationProcedure* procedure, bool pure);
    void ShowStepDetails();
    void Measure(const std::vector<CCalibrationStep*>& queue);
    void AcquireCurrentStep();
    void StopAcquisition();
    void SetAcquireProgress(int percent);
    void HandleStatus(int kind, unsigned word, int progress);
    bool DeleteShot(const CCalibrationShot* shot, bool save);
    void DeleteStepShots(CCalibrationStep* step, bool save);
    void StartFactorCalculation();
    void EndCalculation(bool failed);
    void SendModeRefresh();
    CCalibrationModule* Module() const;
    QelEngine* Engine() const { return context_.Engine(); }
    void Message(const std::u16string& text, const std::u16string& caption = {});
    bool Ask(const std::u16string& text);

    const PageContext& context_;
    int mode_ = 0;
    bool firstEntry_ = true;
    bool factorSet_ = false;
    CCalibrationProcedure* pure_ = nullptr;
    CFactorSetProcedure* factorSetProcedure_ = nullptr;
    int remainingPure_ = 0, donePure_ = 0;
    CCalibrationStep* currentStep_ = nullptr;
    std::vector<CCalibrationStep*> oneBeam_, allBeams_, queue_;
    int stepIndex_ = 0, repeatIndex_ = 0, repeatCount_ = 0;
    bool acquiring_ = false, calculating_ = false, skipConsistency_ = false;
    plat::HANDLE worker_ = nullptr;
    // The procedure the worker calculates with, for an abort.
    CFactorSetProcedure* running_ = nullptr;
    std::u16string errorText_;
    std::shared_ptr<ProgressMailbox> mailbox_;

    QLineEdit* modeCaption_ = nullptr;
    QListWidget* remaining_ = nullptr;
    QListWidget* done_ = nullptr;
    QLabel* standardName_ = nullptr;
    QLabel* standardType_ = nullptr;
    QLabel* acquireStatus_ = nullptr;
    QLabel* statusLine_ = nullptr;
    QLabel* calcStatus_ = nullptr;
    QProgressBar* acquireProgress_ = nullptr;
    QProgressBar* calcProgress_ = nullptr;
    CK73Button* measureOne_ = nullptr;
    CK73Button* measureAll_ = nullptr;
    CK73Button* delete_ = nullptr;
    CK73Button* deleteAll_ = nullptr;
    CK73Button* setFactors_ = nullptr;
    CK73Button* recovery_ = nullptr;
    CK73Button* back_ = nullptr;
    QCheckBox* skipFactorSet_ = nullptr;
    QCheckBox* debugOutput_ = nullptr;
    QCheckBox* debugInfo_ = nullptr;
    QCheckBox* iterationFlag_ = nullptr;
    QComboBox* iterations_ = nullptr;
    QComboBox* selection_ = nullptr;
    QTimer* timer_ = nullptr;
};
