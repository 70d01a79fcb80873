// The analyser UI's main window (dialog 102): the five main pages and the export page, the page
// buttons, start/stop and calibration check, the averaging buttons, progress and status line.
// It receives the system's events through the UI component and requests from other threads as
// private messages; its frame and stored window state follow the touch or PC layout.
#pragma once
#include "shell/AnchorLayout.h"
#include "shell/CheckboxAdapter.h"
#include "pages/K73Button.h"
#include "shell/LiveAverageHelper.h"
#include "pages/MainDialogLink.h"
#include "pages/PageContext.h"
#include "interfaces/QelPtr.h"
#include "platform/gui/Messages.h"
#include <QFont>
#include <QLabel>
#include <QProgressBar>
#include <QGroupBox>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class CBaseForm;
class CSystemInfo;

class CMainDlg : public QWidget, public MainDialogLink, public plat::gui::MessageTarget, public CLiveAverageHelper {
    Q_OBJECT
public:
    static constexpr int kDialogId = 102;
    // Controls of dialog 102.
    enum Control {
        kLoginButton = 1029,
        kModeButton = 1030,
        kAnalysisButton = 1031,
        kDataButton = 1032,
        kSettingsButton = 1033,
        kCalCheckButton = 1015,
        kStartButton = 1020,
        kStartCommand = 1017,
        kMinimizeButton = 1021,
        kMaximizeButton = 1022,
        kRestoreButton = 1023,
        kPageArea = 1034,
        kProgressBar = 1069,
        kStatusLine = 1009,
        kFrameStatic = 1099,
        kBanner = 1075,
        kAverageButton = 1186,
        kSelectButton = 1187,
        kAverageLabel = 2052,
    };
    // What the live-average setup dialog answered on OK: its auto-warn choice and the count
    // (0 for a manual stop). The runner shows the dialog modally and answers nothing on Cancel;
    // the module entry sets it (without one the average button starts at once).
    struct LiveAverageSetup {
        bool autoWarn = false;
        int count = 0;
    };
    using LiveAverageSetupRunner = std::function<std::optional<LiveAverageSetup>(QWidget* parent, const PageContext& context)>;
    static void SetLiveAverageSetupRunner(LiveAverageSetupRunner runner);

    // Page numbers.
    enum Page { kLoginPage = 0, kModePage = 1, kDataPage = 2, kAnalysisPage = 3, kSettingsPage = 4, kExportPage = 6 };
    // Private messages.
    static constexpr unsigned kMessageBoxRequest = 0x411;
    static constexpr unsigned kOtherRequest = 0x412;
    static constexpr unsigned kModeChangedMessage = 0x407;
    static constexpr unsigned kFontSizeChanged = 0x417;
    static constexpr unsigned kKeyboardEditRequest = 0xBE9;
    // Status flags.
    static constexpr unsigned kFlagCancelled = 0x4;
    static constexpr unsigned kFlagDone = 0x2;
    static constexpr unsigned kFlagCalCheckDue = 0x80;
    static constexpr unsigned kFlagStopOnly = 0x100;
    static constexpr unsigned kFlagReady = 0x1000;
    static constexpr unsigned kRunningFlags = 0x80000150;
    static constexpr const char16_t* kCalCheckSource = u"{ED3CA448-DB31-41d6-AA2E-8D76037AB61C}";
    // Colours (COLORREF).
    static constexpr plat::gui::COLORREF kOrange = 0x0768D6;
    static constexpr plat::gui::COLORREF kPageBorder = 0xD1B8B3;
    static constexpr plat::gui::COLORREF kBannerText = 0x0000AF;

    // context: what the pages are given (the dialog puts itself in as their link); touch: the
    // layout to use, without it the platform decides (registry, then the system).
    explicit CMainDlg(const PageContext& context, std::optional<bool> touch = std::nullopt, QWidget* parent = nullptr);
    ~CMainDlg() override;

    // MainDialogLink.
    QWidget* Window() override { return this; }
    void OnResultArrived(QelObject* result) override;
    void OnSystemStatus(QelObject* statusEvent) override;
    void OnInstrumentInfo(QelObject* infoEvent) override;
    void OnSpectrumData(QelObject* spectrum) override;
    void OnReferenceResult(QelObject* event) override;
    // The mode-page event: the mode page lists the new modes and selects the current one.
    void OnModePageEvent(QelObject* event) override;
    void EnableModePage(bool enabled) override;
    void OnModeChanged(int modeId) override;
    // The system's test-allowed value changed: the buttons again with the last state.
    void UpdateButtons() override;
    void SetLastError(const std::u16string& text) override;
    void SetSelectedMode(int modeId) override { selectedMode_ = modeId; }
    // To the settings container's system information page.
    void OnSettingsErrorReport(QelObject* report) override;
    void OnSettingsInstrumentInfo(QelObject* infoEvent) override;

    plat::gui::LRESULT OnMessage(unsigned message, plat::gui::WPARAM wParam, plat::gui::LPARAM lParam) override;

    void SetStatusText(const std::u16string& text) override;
    std::u16string StatusText() const;
    void ShowPage(int page);
    int CurrentPage() const { return currentPage_; }
    // The page (made first when it is one of the pages made on first use and this is the window's
    // thread); null for a page that is not there.
    CBaseForm* PageAt(int page) const;
    // Whether the mode, analysis, data and settings pages are made yet: the login window shows
    // without them, and they come when first asked for.
    bool ArePagesMade() const;
    void OpenSetupPage(int page, int returnTarget, int tab, void* object);
    CSystemInfo* SystemInfoPage() const;
    void ShowExportCustomizePage() override;
    void CloseExportCustomizePage() override;
    // The login page's and the setup pages' calls.
    bool IsLoggedIn() override { return loggedIn_; }
    void CompleteLogin() override;
    void Logout() override;
    void SetLoginButtonCaption(const std::u16string& caption) override;
    void ExitProgram() override;
    void OnDataButton() override;
    void OnAnalysisButton() override;
    void UpdateButtons(int state);
    void UpdateAveraging(QelObject* result) override;
    void ApplyCameraSettings() override;
    void SetCameraLive(bool on) override;
    void RefreshCameraButton() override;
    void RefreshPagesForMode() override;
    void CheckCameraAvailability();

    void OnStartButton();
    void OnCalCheckButton();
    void OnAverageButton();
    void OnSelectButton();
    void OnMinimizeButton();
    void OnMaximizeButton();
    void OnRestoreButton();
    // Once the measuring system runs: the splash goes and the stored layout comes back.
    void OnSystemStarted();
    // PC only: the dialog's own placement of its controls for the client size.
    void Relayout();

    bool IsTouchPlatform() const { return touchPlatform_; }
    bool IsLayoutKnown() const { return layoutKnown_; }
    bool StartsOnPress() const { return startCaption_; }
    bool HasError() const { return errorFlag_; }
    int VacuumState() const { return vacuum_; }
    bool IsLidClosed() const { return lidClosed_; }
    bool IsBusy() const { return busy_; }
    int SelectedMode() const { return selectedMode_; }
    bool IsModePageEnabled() const;
    QelObject* LastResult() const { return lastResult_.Get(); }
    // 1 live, 2 history, 0 none: what the averaging button serves.
    int AveragingMode();

    // The vacuum rule: 0 normal, 1 high, -1 too high to start.
    static int VacuumStateFor(int modeId, bool vacuumMonitored, unsigned pressure);

protected:
    QWidget* PromptParent() override { return this; }
    // The selected mode's id and whether the instrument monitors the vacuum (services).
    virtual int SelectedModeId();
    virtual bool IsVacuumMonitored();

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    CK73Button* MakeButton(int id, const QString& text, const QRect& rect);
    void OnInitDialog();
    void CreatePages();
    // The pages after the login page, once, on the window's thread.
    void MakeRemainingPages();
    void MakePage(int page, int templateId, const char* title);
    void SetStartLook(bool start);
    // Message 0x407: the test-time page and the option tabs follow the new mode.
    void OnModeChangedMessage();
    // The name of the engine's empirical calibration (empty without one).
    std::u16string EmpiricalCalName();
    // The start and Cal Check buttons clear the analysis page's spectrum and results.
    void ClearAnalysisViews();
    void RefreshAverageLabel();
    void SaveGeometryIfKnown();
    void SelectPageButton(int page);
    bool FilterKey(QObject* watched, QKeyEvent* key);

    // The pages hold on to it: they go before it does (the destructor deletes them).
    PageContext context_;
    CAnchorLayout anchors_;
    QFont buttonFont_;
    QFont bannerFont_;
    QFont statusFont_;
    std::vector<CK73Button*> buttons_;
    CK73Button* loginButton_ = nullptr;
    CK73Button* modeButton_ = nullptr;
    CK73Button* analysisButton_ = nullptr;
    CK73Button* dataButton_ = nullptr;
    CK73Button* settingsButton_ = nullptr;
    CK73Button* calCheckButton_ = nullptr;
    CK73Button* startButton_ = nullptr;
    CK73Button* minimizeButton_ = nullptr;
    CK73Button* maximizeButton_ = nullptr;
    CK73Button* restoreButton_ = nullptr;
    QLabel* banner_ = nullptr;
    CK73AvgButtonAdapter* averageButton_ = nullptr;
    CK73ButtonAdapter* selectButton_ = nullptr;
    QLabel* averageLabel_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* statusLine_ = nullptr;
    QLabel* frameStatic_ = nullptr;
    QGroupBox* pageArea_ = nullptr;
    std::vector<CBaseForm*> pages_;
    std::atomic<bool> remainingPagesMade_{false};
    mutable std::recursive_mutex lock_;
    CK73Button* focusedPageButton_ = nullptr;
    int currentPage_ = -1;
    bool loggedIn_ = false;
    bool touchPlatform_ = true;
    bool startCaption_ = true;
    int vacuum_ = 0;
    bool lidClosed_ = true;
    bool statusRepeat_ = false;
    std::u16string lastError_;
    bool errorFlag_ = false;
    std::u16string statusText_;
    std::u16string lastRecordText_;
    int selectedMode_ = -1;
    unsigned lastFlags_ = 0;
    bool forceRefresh_ = true;
    // The button state and test-allowed value of the last update, the progress shown, a test
    // running, a camera refresh pending.
    int lastState_ = -1;
    bool lastAllowed_ = false;
    int lastProgress_ = -1;
    bool busy_ = false;
    bool refreshPending_ = false;
    bool layoutKnown_ = false;
    bool instrumentInfoSeen_ = false;
    QelPtr<QelObject> lastResult_;
    std::shared_ptr<CMainDlg*> self_ = std::make_shared<CMainDlg*>(this);
};
