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
#include <QWidget>
#include <memory>

class CK73Button;
class QListWidget;

class CResultsView : public QWidget, public GradeUIHelper {
    Q_OBJECT
public:
    static constexpr int kShowInfoId = 41;
    static constexpr int kShowAllId = 728;

    // System values the pass reads (the caller or ReadSystemValues fills them).
    struct SystemValues {
        bool showError = true;        // 5009
        bool goldKarat = false;       // 5002
        bool fineness = false;        // 5010
        bool goldPlating = false;     // 5011
        bool alwaysCompare = false;   // 5006
        bool suggestedGrade = false;  // 5008: pass/fail with the suggested grade
        bool leadPaintError = false;  // 4004: lead paint statistical error
        bool passFailEnabled = false;
        std::u16string selectedGrade;  // the pass/fail grade chosen on the options page
        int elementOrderMode = 0;
        std::map<int, std::u16string> elementOrder;
        std::u16string fontSize = u"Small";
    };

    explicit CResultsView(QWidget* parent = nullptr);
    ~CResultsView() override;

    void ShowResult(QelAnalysisResult* result);
    void ShowReferenceResult(QelCalCheckResult* result);
    void SetShowDetails(bool on) { detail_ = on; }
    void SetColumnWrap(bool on) { columnWrap_ = on; }
    void BeginPrint(int top, int left);
    void BeginMultiPrint(int top, int left);
    int GetTotalHeight() const { return runningHeight_; }
    void SetSystemValues(const SystemValues& values) { system_ = values; }
    // Reads the values from the measuring system when it runs; keeps the current ones otherwise.
    void ReadSystemValues();
    // The matcher of the grade libraries; the grade list offers its grade names.
    void SetGradeMatch(std::unique_ptr<CGradeMatch> matcher);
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
    void resizeEvent(QResizeEvent* event) override;

private:
    void UpdateFonts();
    // The selected grade's ranges as a line of text ("Cr 18.00-20.00  Ni ..."); empty when unknown.
    std::u16string CompositionText(const std::u16string& grade) const;
    void OnSortHeader(int k);
    void OnGradeLineClick(int line);
    void DrawTexts(plat::gui::DeviceContext& dc, const std::vector<TableText>& texts);

    QelAnalysisResult* result_ = nullptr;
    QelCalCheckResult* calCheck_ = nullptr;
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
