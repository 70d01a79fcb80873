// The grade and standard record editor (page 26, and the child windows of the library editor and
// the standard selection): a small table in an editable grid that, with a record bound, becomes
// a grade (minimum and maximum per element, beams, smart grade, beam test times, threshold) or
// a standard's composition (concentration, uncertainty, unit) written to its data file.
#pragma once
#include "common/DataFile.h"
#include "common/GradeRecordBuilder.h"
#include "libraries/GradeAlertEditHelper.h"
#include "libraries/GridTable.h"
#include "pages/PageContext.h"
#include "pages/SetupBaseFormView.h"
#include <array>
#include <memory>
#include <string>
#include <vector>

class CGridCtrl;
class CK73Button;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

class CGridEditDlg : public CSetupBaseFormView, public GradeAlertEditHelper {
    Q_OBJECT
public:
    static constexpr int kPageIndex = 26;
    static constexpr int kDialogId = 1088;
    static constexpr int kStandardChildId = 11620;
    static constexpr int kRowsShown = 25;
    static constexpr int kLibraryEditorPage = 23;
    enum Control {
        kSaveButton = 1,
        kBackButton = 2,
        kDeleteButton = 1932,
        kCopyButton = 1934,
        kPasteButton = 1933,
        kBeam1Check = 1838,
        kBeam2Check = 1075,
        kSmartCheck = 1841,
        kBeamsGroup = 1839,
        kSmartGroup = 1840,
        kGrid = 1052,
        kRecordName = 1051,
        kCaption = 1053,
        kAlertEdit = 1880,
        kTimesGroup = 1098,
        kTimesLabel = 1940,
        kThresholdEdit = 2060,
        kThresholdLabel = 1941,
    };
    // Minimum and maximum edits and their labels, beams 1 to 4.
    static constexpr int kMinEdits[4] = {1009, 1011, 1013, 1015};
    static constexpr int kMaxEdits[4] = {1010, 1012, 1014, 1016};
    static constexpr int kMinLabels[4] = {1130, 1129, 1126, 1132};
    static constexpr int kMaxLabels[4] = {1131, 1128, 1127, 1133};

    CGridEditDlg(const PageContext& context, QWidget* parent);
    // The child windows: template 11620 has no test-time and threshold group.
    CGridEditDlg(const PageContext& context, int templateId, QWidget* parent);
    ~CGridEditDlg() override;

    // The table model; callers fill it, then FillGradeGrid.
    GridTable m_table;
    std::u16string m_recordNameText;
    std::u16string m_captionText;
    // Where OK and Cancel lead; -1: the editor itself (leaving changes no page).
    int m_nReturnPage = -1;

    void FillGradeGrid();
    // Copies the grid into the table and, with a record, validates and writes it; false when it
    // was refused or not written.
    bool SaveGradeGrid();
    void LoadGradeRecordFile(const std::u16string& name, bool isNew);
    void SetEditMode(bool standardComposition, bool hideSideButtons);
    void SetGridEditable(bool editable) { editable_ = editable; }
    void SetColumnWidthsByFraction(bool on) { m_table.widthsByFraction = on; }
    // Off: a plain table (no beam, smart-grade, test-time, threshold or alert controls) until a
    // record is loaded.
    void SetGradeRecord(bool on) { gradeRecord_ = on, plainTable_ = !on; }
    void ShowMatchThreshold();
    void ShowBeamTimes();
    int GetRecordFileType() const;
    std::u16string GetRecordExtension() const;
    bool IsComposition() const;

    // A record the caller made; the page owns it while bound.
    void BindRecord(std::unique_ptr<CDataFile> record);
    CDataFile* Record() const { return record_.get(); }
    void ReleaseRecord() { record_.reset(); }

    void OnSave();
    void OnBack();
    void CopyAll();
    void PasteAll();
    void DeleteSelectedRows();

    CGridCtrl* Grid() const { return grid_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Build();
    void ClearRow(int row);
    void Warn(const std::u16string& text);
    bool StoreBeamTimes();
    bool StoreMatchThreshold();
    void LoadBeamTimes();
    void ShowTimesRows();
    std::u16string StampText() const;
    void ShowTexts();

    const PageContext& context_;
    std::unique_ptr<CDataFile> record_;
    bool gradeRecord_ = false;
    bool plainTable_ = false;
    bool beam1_ = false, beam2_ = false, smart_ = false;
    bool newRecord_ = false;
    bool editable_ = true;
    bool standard_ = false;
    bool hideSideButtons_ = false;
    // What the grid showed when it was filled, per column: a cell left so keeps the record's value.
    GridTable::ColumnValues shown_;
    // Beam test times: per beam of the mode, the record's own pair and the pair shown (ms).
    std::vector<int> recordMinMs_, recordMaxMs_, workMinMs_, workMaxMs_;
    std::array<std::u16string, 4> shownMin_, shownMax_;
    std::u16string shownThreshold_;
    GridTable::ColumnValues copyBuffer_;

    CGridCtrl* grid_ = nullptr;
    QLabel* recordName_ = nullptr;
    QLabel* caption_ = nullptr;
    QPlainTextEdit* alert_ = nullptr;
    CK73Button* save_ = nullptr;
    CK73Button* back_ = nullptr;
    CK73Button* delete_ = nullptr;
    CK73Button* copy_ = nullptr;
    CK73Button* paste_ = nullptr;
    QCheckBox* beam1Check_ = nullptr;
    QCheckBox* beam2Check_ = nullptr;
    QCheckBox* smartCheck_ = nullptr;
    QGroupBox* beamsGroup_ = nullptr;
    QGroupBox* smartGroup_ = nullptr;
    QGroupBox* timesGroup_ = nullptr;
    std::array<QLineEdit*, 4> minEdits_{};
    std::array<QLineEdit*, 4> maxEdits_{};
    std::array<QLabel*, 4> minLabels_{};
    std::array<QLabel*, 4> maxLabels_{};
    QLineEdit* threshold_ = nullptr;
    QLabel* thresholdLabel_ = nullptr;
};
