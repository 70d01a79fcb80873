// The empirical calibration page (page 38): a model's curves and standards, the acquisition of
// a standard on the instrument, its test time and unit, and the way to the curve page (39),
// the standard selection (41) and the standard's spectrum (40).
#pragma once
#include "calibration/EmpiricalAcquisition.h"
#include "interfaces/QelEventHub.h"
#include "interfaces/QelPtr.h"
#include "interfaces/QuelvaDBInterface.h"
#include "pages/CalibrationPageLinks.h"
#include "pages/BindingSet.h"
#include "pages/PageContext.h"
#include "pages/ServiceSettingStore.h"
#include "pages/SetupBaseFormView.h"
#include <atomic>
#include <memory>
#include <optional>
#include <string>

class CCalibrationModule;
class CCalibrationProcedureLibrary;
class CCalibrationStep;
class CCalStdSelectionDlg;
class CEmpiricalCurveView;
class CFactorSetCurve;
class CFactorSetProcedure;
class CK73Button;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QRadioButton;
class QTableWidget;
class QelObject;

class CEmpiricalCalibration : public CSetupBaseFormView, public EmpiricalModelTarget {
    Q_OBJECT
public:
    static constexpr int kPageIndex = 38;
    static constexpr int kDialogId = 215;
    static constexpr int kEmbeddedDialogId = 11622;
    static constexpr int kCurvePage = 39;
    static constexpr int kSpectrumPage = 40;
    static constexpr int kSelectionPage = 41;
    static constexpr int kEmpiricalMode = 26;
    static constexpr int kSelectionAction = 6;
    static constexpr int kCurveAction = 7;
    enum Control {
        kOk = 1,
        kAddStandards = 1019,
        kDeleteStandard = 1020,
        kCurveSettings = 1021,
        kAcquire = 1022,
        kAddCurve = 1024,
        kDeleteCurve = 1025,
        kModels = 1026,
        kSpectrum = 1031,
        kStandards = 1127,
        kRealTime = 1867,
        kTotalTime = 1868,
        kCurves = 1900,
        kElements = 1905,
        kUnits = 1906,
        kTestTime = 1910,
        kProgress = 1210,
    };
    enum StandardColumn { kStandardColumn, kLibraryColumn, kAcqTimeColumn, kTimeColumn, kTimeTypeColumn };

    CEmpiricalCalibration(const PageContext& context, QWidget* parent);
    ~CEmpiricalCalibration() override;

    void SetCurrentModelName(const std::u16string& name) override { m_strCurrentModel = name; }
    void RefreshPage() override;

    std::u16string m_strCurrentModel;
    int m_nPendingAction = 0;
    CEmpiricalCurveView* m_pCurvePage = nullptr;
    CCalStdSelectionDlg* m_pSelectionPage = nullptr;
    CSetupBaseFormView* m_pSpectrumPage = nullptr;

    CFactorSetProcedure* CurrentModel() const { return model_; }
    bool IsAcquiring() const { return acquiring_; }

    void SelectModel(const std::u16string* previous);
    void LoadModel(const std::u16string& name);
    void FillStandardsList();
    void EnableControls();
    void FillUnits(const std::u16string& unit);
    void ApplyUnits();
    // The model's test time and time type shown in edit 1910 and the radios (bindings of the
    // model's two values).
    void LoadTestTime();
    // Stores what the user changed for the model they were shown for; false (the field's message
    // shown, nothing stored) when edit 1910 holds no whole number of seconds in range.
    bool SaveTestTime(const std::u16string& model);
    // The seconds typed in edit 1910; none (the message shown) when it holds no whole number in
    // 1 to kMaxTestTime.
    std::optional<int> TakeTestTime();
    static constexpr int kMaxTestTime = 3600;
    // The time-type radios' binding (the group has no control of its own).
    static constexpr int kTimeTypeChoice = 0x7454;
    void OnAcquire();
    void OnAddCurve();
    void OnDeleteCurve();
    void OnAddStandards();
    void OnDeleteStandard();
    void OnCurveSettings();
    void OnSpectrum();
    void OnOK();
    // A status event as the hub hands it over, on any thread.
    void OnSystemStatus(QelObject* event);
    // The status on the window thread.
    void HandleStatus(int kind, unsigned status, int progress);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    std::optional<QColor> GetBackgroundBrush(QWidget*) override { return QColor(Qt::white); }

private:
    CCalibrationModule* Module() const;
    CQuelvaDBInterface* Database();
    CFactorSetCurve* GetSelectedCurve(std::u16string* name = nullptr) const;
    bool AllCurvesSelected() const;
    int SelectedStandardRow() const;
    void AddChosenStandards();
    void MarkCurveFactor(const std::u16string& curve, bool dirty);
    void SetFactorsUnit(const std::u16string& unit);
    void CameraOffForAcquisition();
    void RestoreCamera();
    void TakeLinkedPages();
    void Message(const std::u16string& text);
    void Layout();
    void BindTestTime();
    // The model's value of the key ("_<model>_TestTime"), for the model the fields were filled for.
    SettingRef ModelValue(std::u16string (*key)(const std::u16string&), unsigned fallback);

    const PageContext& context_;
    std::unique_ptr<ServiceSettingStore> store_;
    std::unique_ptr<BindingSet> timeFields_;
    std::u16string timeModel_;
    QelPtr<CQuelvaDBInterface> database_;
    CCalibrationProcedureLibrary* library_ = nullptr;
    CFactorSetProcedure* model_ = nullptr;
    std::u16string rememberedCurve_;
    bool acquiring_ = false;
    bool cameraWasOn_ = false;
    QelPtr<QelEventHub> hub_;
    std::atomic<bool> alive_{true};

    QLabel* modelLabel_;
    QComboBox* models_;
    QListWidget* curves_;
    QComboBox* elements_;
    CK73Button* addCurve_;
    CK73Button* deleteCurve_;
    CK73Button* curveSettings_;
    QTableWidget* standards_;
    CK73Button* addStandards_;
    CK73Button* deleteStandard_;
    CK73Button* acquire_;
    CK73Button* spectrum_;
    QProgressBar* progress_;
    QLabel* timeLabel_;
    QLineEdit* testTime_;
    QRadioButton* realTime_;
    QRadioButton* totalTime_;
    QLabel* unitLabel_;
    QComboBox* units_;
    CK73Button* ok_;
};
