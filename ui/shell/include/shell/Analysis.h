// The main dialog's analysis page: the results table, spectrum, camera picture and periodic
// table share the page, two side by side with a movable splitter or one over the whole area;
// a row of touch buttons chooses the views and opens the test's settings pages.
#pragma once
#include "pages/BaseForm.h"
#include "pages/PageContext.h"
#include "shell/ViewArrangement.h"
#include <QRect>
#include <QStringList>
#include <functional>
#include <string>

class CK73Button;
class CCameraView;
class CPeriodicTableView;
class CResultsView;
class CSpectrumView;
class QelObject;
class QLabel;
class CKeyBoardEdit;
class QPixmap;

class CAnalysis : public CBaseForm {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 104;
    enum Control {
        kResultsArea = 1040,
        kRightArea = 1041,
        kWholeArea = 1042,
        kModePicture = 1046,
        kModeTitle = 1074,
        kTestInfo = 1010,
        kData = 1109,
        kSpectrum = 1066,
        kElements = 1068,
        kCamera = 1069,
        kTestConditions = 1067,
        kTestDetails = 1019,
        kGradeSelection = 1070,
        kCameraLiveStill = 1893,
    };
    enum View { kResultsView = 21001, kSpectrumView = 21002, kPeriodicTable = 21003, kCameraView = 21004 };
    // The analysis page's number among the main dialog's pages.
    static constexpr int kReturnTarget = 3;

    // What the page asks of the main dialog, its settings container and the camera view.
    struct Hooks {
        // CMainDlg::OpenSetupPage (page, return target, argument, object).
        std::function<void(int page, int returnTarget, int argument, QelObject* object)> openSetupPage;
        // A setup page's sub-mode member (CSetupBaseFormView::m_nMode).
        std::function<void(int page, int mode)> setSetupPageMode;
        // The library editor in grade selection: SetSelectMode (false, true), SetStandardLibraryMode (false).
        std::function<void()> prepareGradeSelection;
        // QelCamera::Initialize (0), and on success SetParameter (parameter) and Activate: whether
        // the camera initialised.
        std::function<bool(QelObject* camera, int parameter)> initializeCamera;
        // The camera view's view mode: get, set (CCameraView::SetViewMode), freeze and go live.
        std::function<void(int mode)> setCameraViewMode;
        std::function<int()> cameraViewMode;
        std::function<void()> freezeFrame;
        std::function<void()> startLive;
    };

    explicit CAnalysis(const PageContext& context, QWidget* parent = nullptr);
    ~CAnalysis() override;

    void SetHooks(Hooks hooks) { hooks_ = std::move(hooks); }
    void OnInitialUpdate();
    void LoadTestInfo();
    // What the main dialog shows of the mode a test runs in: its name and its picture.
    void SetModeTitle(const std::u16string& title);
    void SetModePicture(const QPixmap* picture);
    QString ModeTitle() const;
    const QLabel* ModePictureLabel() const { return modePicture_; }
    // The title of a mode: its name; for the empirical calibration mode also the calibration's
    // name after ":", from past "Mx_" when that comes after its first character.
    static std::u16string TitleFor(const std::u16string& modeName, int modeId, const std::u16string& calibration);
    void RefreshForMode();
    bool InitCamera();
    bool IsCameraReady() const { return cameraReady_; }
    void UpdateCameraButton();
    // Camera on with the collimator, camera on, the collimator only.
    static QStringList CameraCaptions();
    void UpdateCameraView();
    void RedrawResultsView();
    // Virtual-key codes of the arrow keys it steps the line cursor with.
    static constexpr int kKeyLeft = 0x25;
    static constexpr int kKeyRight = 0x27;
    void OnArrowKey(int keyCode);
    // The camera view's live/still button (command 1893).
    void OnCameraLiveStill();
    void ArrangeViews();
    void LayoutAreas();

    QRect ResultsArea() const { return r_; }
    QRect RightArea() const { return s_; }
    QRect WholeArea() const { return f_; }
    QRect SplitterRect() const { return splitter_; }
    std::u16string TestInfoPrompt() const { return prompt_; }
    QWidget* ViewWindow(int viewId) const;
    CSpectrumView* SpectrumView() const { return spectrumView_; }
    // The live results; the window with id 21001 is the scroll area around it.
    CResultsView* ResultsView() const { return results_; }
    CPeriodicTableView* PeriodicTable() const { return periodicTable_; }
    CCameraView* CameraView() const;

    static constexpr const char16_t* kRegistryKey = u"software\\quelva2\\PCUI";
    static constexpr const char16_t* kWidthValue = u"AnalysisResultWidth";

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // A system value of the context's system; 0 without one.
    int SystemValue(int id) const { return context_.system ? context_.system->GetSystemValue(id) : 0; }
    const PageContext& context_;
    CK73Button* Button(int id) const;
    bool Checked(int id) const;
    void SetChecked(int id, bool on);
    void OnData();
    void OnElements();
    void OnCameraToggle();
    void ConnectCameraView(CCameraView* view);
    void OnTestInfoChanged();
    void OnGradeSelection();
    void ComputeSplitter();
    void FitButtonRow();
    void LayoutTitleRow();
    bool SelectedModeUsesCollimator() const;

    // The button row in its template order (Test details keeps a place of its own).
    static constexpr int kRowOrder[] = {kData, kSpectrum, kElements, kCamera, kTestConditions, kGradeSelection};

    QWidget* resultsView_ = nullptr;
    CResultsView* results_ = nullptr;
    CSpectrumView* spectrumView_ = nullptr;
    CPeriodicTableView* periodicTable_ = nullptr;
    QWidget* cameraView_ = nullptr;
    CKeyBoardEdit* testInfo_ = nullptr;
    QLabel* modeTitle_ = nullptr;
    QString title_ = QStringLiteral("Режим:");
    QLabel* modePicture_ = nullptr;
    QFont font22_;
    QFont font16_;
    QRect r_, s_, f_;
    std::u16string resultsCaption_;
    std::u16string spectrumCaption_;
    bool cameraReady_ = false;
    QRect splitter_;
    int lastSplitterX_ = 0;
    bool dragging_ = false;
    QPoint dragStart_;
    int dragDx_ = 0;
    QRect dataButtonRect_;
    std::u16string prompt_;
    bool loadingTestInfo_ = false;
    Hooks hooks_;
};
