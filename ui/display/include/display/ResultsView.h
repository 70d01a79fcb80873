// The results view: one analysis result (or a calibration-check result, or "Рез-тов нет") as a
// page of coloured text lines: the header, the element table with its sort headers and grade
// columns, and the buttons that show the test information and all three best grades.
#pragma once
#include "calc/GradeMatch.h"
#include "display/ElementTable.h"
#include "display/GradeUIHelper.h"
#include "display/ResultHeader.h"
#include "display/ResultsHitRegions.h"
#include "display/ResultsViewLayout.h"
#include "interfaces/QelAnalysisResult.h"
#include "interfaces/QelCalCheckResult.h"
#include "interfaces/QelPtr.h"
#include <QWidget>
#include <memory>

class CK73Button;
struct PageContext;
class QListWidget;

class CResultsView : public QWidget, public GradeUIHelper {
    Q_OBJECT
public:
    static constexpr int kShowInfoId = 41;
    static constexpr int kShowAllId = 728;

    // System values the pass reads (the caller or ReadSystemValues fills them).
    struct SystemValues {
        bool showError = true;
        bool goldKarat = false;
        bool fineness = false;
        bool goldPlating = false;
        bool alwaysCompare = false;
        bool suggestedGrade = false;  // pass/fail with the suggested grade
        bool leadPaintError = false;  // lead paint statistical error
        bool passFailEnabled = false;
        std::u16string selectedLibrary;  // the pass/fail grade chosen on the options page
        std::u16string selectedGrade;
        int elementOrderMode = 0;
        std::map<int, std::u16string> elementOrder;
        std::u16string fontSize = u"Small";
        bool surfaceInCoating = false;  // Pb in coating
        bool miningToggle = false;      // ("user", "MiscSettings", "MiningToggle")
        std::u16string miningLabel;     // the label of test-information field 1
    };

    // A view over the process's services (printing stored results, tests).
    explicit CResultsView(QWidget* parent = nullptr);
    // The analysis page's view: its engine gives the coating's surface layer.
    explicit CResultsView(const PageContext& context, QWidget* parent = nullptr);
    ~CResultsView() override;

private:
    CResultsView(const PageContext* context, QWidget* parent);

public:

    void ShowResult(QelAnalysisResult* result);
    void ShowReferenceResult(QelCalCheckResult* result);
    void SetShowDetails(bool on) { detail_ = on; }
    void SetColumnWrap(bool on) { columnWrap_ = on; }
    void BeginPrint(int top, int left);
    void BeginMultiPrint(int top, int left);
    int GetTotalHeight() const { return runningHeight_; }
    // Values handed in (stored-result printing, tests): from then on the view reads neither the
    // system's values nor its grade libraries, and takes each result's mode from the result.
    void SetSystemValues(const SystemValues& values) {
        system_ = values;
        live_ = false;
    }
    // Reads the values from the measuring system when it runs; keeps the current ones otherwise.
    void ReadSystemValues();
    // The matcher of the grade libraries; the grade list offers its grade names.
    void SetGradeMatch(std::unique_ptr<CGradeMatch> matcher);
    // Rebuilds the matcher when the grade libraries in use changed (every pass and new result).
    void RebuildGradeMatch();
    // The alloy grade libraries in use, as the grade-library manager names them.
    std::vector<std::u16string> GetGradeLibraryNames() const;
    QWidget* GradeList() const;
    // A grade column header was clicked: the list of every grade covers the page.
    void OnGradeColumnClick(int column);
    // A grade was picked in the list: it stays the compared grade until a match line is clicked.
    void OnGradeListSelect(const std::u16string& grade);
    bool IsGradeListVisible() const { return gradeListVisible_; }
    const std::u16string& FixedGrade() const { return fixedGrade_; }
    bool IsFixedGrade() const { return fixedGradeOn_; }

    // One painting pass on any surface; the running height and the hit regions follow it.
    void PaintTo(plat::gui::DeviceContext& dc, const plat::gui::Rect& client);
    // Clicks in document coordinates (tests and the mouse handlers).
    void OnLButtonDown(plat::gui::Point p);
    void OnLButtonUp(plat::gui::Point p);
    void OnCommand(int id);

    ResultsViewLayout::SortState Sort() const { return sort_; }
    const plat::gui::Font& MainFont() const { return mainFont_; }
    plat::gui::Size ScrollSize() const { return scroll_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void UpdateFonts();
    // The result's mode: from the mode manager by its id while the view follows the system, else
    // (or when the manager does not know it) the result's own.
    plat::HRESULT ModeOf(QelAnalysisResult* result, QelMode** out) const;
    // The nominal composition of a grade as the lookup service gives it; empty when there is
    // no service or no such grade.
    std::u16string CompositionText(const std::u16string& grade) const;
    void OnSortHeader(int k);
    void OnGradeLineClick(int line);
    void DrawTexts(plat::gui::DeviceContext& dc, const std::vector<TableText>& texts);
    void DrawResultsTable(plat::gui::DeviceContext& dc, const plat::gui::Rect& client, int x, int y, int h, int a);
    // The rows' records as the row builder and the mode give them; none without a row builder.
    std::vector<ResultRowRecord> BuildRecords(QelElementList& rows, QelMode* mode, GradeResult* const grades[3]);

    QelPtr<QelAnalysisResult> result_;
    QelPtr<QelCalCheckResult> calCheck_;
    bool printing_ = false;
    bool multiPrinting_ = false;
    int printTop_ = 0;
    int printLeft_ = 0;
    bool showInfo_ = false;
    bool detail_ = true;
    bool columnWrap_ = false;
    int runningHeight_ = 0;
    int contentWidth_ = 0;
    plat::gui::Size scroll_{300, 2000};
    ResultsHitRegions regions_;
    ResultsViewLayout::SortState sort_;
    std::u16string fontName_ = u"Small";
    int fontStep_ = 0;
    plat::gui::Font mainFont_;
    plat::gui::Font underlinedFont_;
    SystemValues system_;
    bool live_ = true;
    // The context the view was given, else its own over the process's services.
    const PageContext& Services() const;
    mutable std::unique_ptr<PageContext> ownContext_;
    mutable const PageContext* context_ = nullptr;
    std::vector<std::u16string> libraryNames_;
    std::unique_ptr<CGradeMatch> matcher_;
    std::u16string passFailGrade_;
    std::u16string fixedGrade_;
    bool fixedGradeOn_ = false;
    int chosenColumn_ = -1;
    bool gradeListVisible_ = false;
    QListWidget* gradeList_ = nullptr;
    CK73Button* showInfoButton_ = nullptr;
    CK73Button* showAllButton_ = nullptr;
};
