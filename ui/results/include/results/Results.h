// The data page (dialog 105): one stored result at a time in the results table and its spectrum,
// or the periodic table, the overlay chooser, the stored camera image or the trend chart in their
// place; the splitter between the panes, the navigation over the result list and the buttons that
// re-run the shown test.
#pragma once
#include "interfaces/QelAnalysisResult.h"
#include "interfaces/QelPtr.h"
#include "pages/DataPage.h"
#include "pages/PageContext.h"
#include "platform/gui/PrintJob.h"
#include "results/ReportLayout.h"
#include "results/ResultList.h"
#include "results/StoredResultSpectra.h"
#include <QFont>
#include <QPixmap>
#include <functional>
#include <memory>
#include <string>

class CCameraView;
class CK73Button;
class COverlaySelectDlg;
class CPeriodicTableView;
class CResultsView;
class CSpectrumView;
class CTrendingView;
class QLabel;
class QLineEdit;
class QScrollArea;

class CResults final : public CDataPage {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 105;
    enum Control {
        kLeftPlaceholder = 1040,
        kRightPlaceholder = 1041,
        kWholePlaceholder = 1042,
        kModePicture = 1046,
        kModeText = 1074,
        kTestInfo = 1010,
        kDataButton = 1109,
        kElementsButton = 1067,
        kOverlayButton = 1056,
        kSpectrumButton = 1066,
        kImageButton = 1069,
        kTrendButton = 1071,
        kPrevious = 1019,
        kNext = 1051,
        kPreviousDay = 1053,
        kNextDay = 1054,
        kGoTo = 1057,
        kGoToEdit = 1011,
        kOfLine = 1075,
        kFilter = 1135,
        kTestDetails = 1020,
        kPrint = 1199,
        kPrintAll = 1200,
        kExportToday = 1201,
        kSeries = 1873,
        kRecalculate = 1055,
    };
    enum View {
        kResultsView = 21001,
        kSpectrumView = 21002,
        kPeriodicTable = 21003,
        kCameraView = 21004,
        kTrendView = 21005,
    };
    static constexpr const char16_t* kRegistryKey = u"software\\quelva2\\PCUI";
    static constexpr const char16_t* kWidthValue = u"ResultsResultWidth";
    // Neither pane gets narrower than this, whatever width was stored.
    static constexpr int kMinPaneWidth = 120;
    static constexpr int kReturnTarget = 2;
    // The shell's picture of a mode by id (null: none).
    using ModePictures = std::function<const QPixmap*(int modeId)>;

    explicit CResults(const PageContext& context, QWidget* parent = nullptr);
    ~CResults() override;
    // The main dialog's page: hidden over parent, its initial update done.
    static CResults* MakePage(const PageContext& context, QWidget* parent, ModePictures pictures);

    void OnInitialUpdate();
    void SetModePictures(ModePictures pictures) { modePictures_ = std::move(pictures); }

    // CDataPage.
    void UpdatePage() override;
    void RefreshView() override;
    void ShowDetailWindow(int show) override;
    void HandleArrowKey(int key) override;
    bool TakesEnter(const QWidget* control) const override;
    void ReloadResultList() override;

    void ShowCurrentResult();
    // Every beam of the stored result into target (the page's spectrum view when null).
    void LoadResultSpectra(const std::u16string& displayName, CSpectrumView* target = nullptr);
    void ShowResultImage(const std::u16string& displayName);
    void UpdateViews();
    // The trend is there while a trend filter is active; a new one is loaded into the trend view.
    void UpdateTrendSource();
    CTrendingView* TrendView() const { return trendView_; }
    void LayoutControls();
    // The top row for the page's width and the mode text shown.
    void LayoutTopRow();
    void LayoutBottomRow();
    void OnViewButton(int id);
    void OnRecalculate();
    // "Переход #": the day's n-th result; a text that is no number of the day is refused with a message.
    void OnGoTo();
    // "из %d за %s (%d из %d)" and "Введите номер результата дня от 1 до %d".
    static constexpr int kOfLineText = 9625;
    static constexpr int kGoToRangeText = 9624;
    // "Export Today": today's stored results into the normal export folder (ResultsExport.cpp).
    void OnExportToday();
    void OnSeries();

    ResultList& List() { return list_; }
    QelAnalysisResult* ShownResult() const { return result_.Get(); }
    const std::u16string& DisplayName() const { return displayName_; }
    CResultsView* ResultsView() const { return results_; }
    CResultsView* PrintView() const { return printView_; }
    CSpectrumView* SpectrumView() const { return spectrum_; }
    QRect LeftPane() const { return left_; }
    QRect RightPane() const { return right_; }
    QRect WholeArea() const { return whole_; }
    QRect SplitterRect() const { return splitter_; }
    bool IsTrendAvailable() const { return trendAvailable_; }
    // Only the first page of a process binds to the stored results.
    static void ResetFirstShow();

    // Report printing on the default printer. Each answers false when its job could not be had
    // (the message is shown) or failed.
    static constexpr const char16_t* kPrintJobName = u"Corvath NDT Analysis Result Print Job";
    PrintOptions ReadPrintOptions();
    // One result (none: the current one) as a job of one page.
    bool PrintResultReport(QelAnalysisResult* result = nullptr);
    // The next AddToMultiReport opens a new job.
    void RestartMultiReport() { newJob_ = true; }
    // One result into the running multi-result job; pageFull set, nothing printed, when it has no room.
    bool AddToMultiReport(QelAnalysisResult* result, bool& pageFull);
    // Ends the page and the job of the multi-result print; nothing to end is no error.
    void EndMultiReport();
    void ShowPrintError(const std::u16string& message, const std::u16string& printerName);
    CSpectrumView* PrintSpectrumView() const { return printSpectrum_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    CK73Button* Button(int id) const;
    bool Checked(int id) const;
    void SetChecked(int id, bool on);
    QWidget* ViewOf(int id) const;
    void ShowNavigation(const NavigationState& navigation);
    void ClearShownResult();
    void ClampPanes();
    void ComputeSplitter();
    void ShowTestInfo();

    PageContext context_;
    ResultList list_;
    StoredResultSpectra storedSpectra_;
    ModePictures modePictures_;
    QFont font16_;
    QFont font22_;
    QRect left_, right_, whole_, splitter_;
    bool dragging_ = false;
    QPoint pressAt_;
    int dragDx_ = 0;
    QelPtr<QelAnalysisResult> result_;
    int modeId_ = 0;
    std::u16string displayName_;
    bool trendAvailable_ = false;
    int timerId_ = 0;
    QLabel* modePicture_ = nullptr;
    QLabel* modeText_ = nullptr;
    QLineEdit* testInfo_ = nullptr;
    QLineEdit* goToEdit_ = nullptr;
    QLabel* ofLine_ = nullptr;
    QScrollArea* resultsArea_ = nullptr;
    CResultsView* results_ = nullptr;
    CResultsView* printView_ = nullptr;
    CSpectrumView* spectrum_ = nullptr;
    CPeriodicTableView* periodicTable_ = nullptr;
    CCameraView* cameraView_ = nullptr;
    CTrendingView* trendView_ = nullptr;
    COverlaySelectDlg* overlay_ = nullptr;

    // Report printing.
    struct PreparedReport;
    std::unique_ptr<plat::gui::PrintJob> OpenPrintJob();
    void PrepareReport(QelAnalysisResult* result, PreparedReport& out);
    ReportTexts PrintTexts() const;
    void SetStatus(const std::u16string& text);
    CSpectrumView* printSpectrum_ = nullptr;
    std::unique_ptr<plat::gui::PrintJob> multiJob_;
    std::u16string printerName_;
    bool newJob_ = true;
    PrintOptions printOptions_;
    report::CompactLayout compact_;
};
