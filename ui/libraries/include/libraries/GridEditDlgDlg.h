// The standard composition dialog (template 11618, "Состав"): the composition of one calibration
// standard in the record editors' grid, written back into the standard's .asy2 file on OK when
// the caller hands it the record. The curve page rebuilds its assays only after OK.
#pragma once
#include "common/DataFile.h"
#include "libraries/GridTable.h"
#include "pages/PageContext.h"
#include <QDialog>
#include <string>

class CGridCtrl;
class CK73Button;
class QLabel;

class CGridEditDlgDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 11618;
    enum Control {
        kSaveButton = 1,
        kCancelButton = 2,
        kApplyButton = 3,
        kAddRowButton = 1867,
        kDeleteRowButton = 1843,
        kGrid = 1052,
        kCaption = 1051,
        kSecondText = 1053,
    };

    CGridEditDlgDlg(const PageContext& context, std::u16string caption, QWidget* parent = nullptr);

    // Filled by the caller before the run.
    GridTable m_table;
    std::u16string m_secondText;
    // The standard's record; the caller's, never released here. None: OK only takes the grid.
    CDataFile* m_pRecord = nullptr;
    // Set: the record's main elements are kept and only empty ones filled.
    bool m_bKeepMajorElements = false;

    // The modal run: QDialog::Accepted after a written (or record-less) OK, Rejected after
    // Cancel or a failed write. A refused table keeps the dialog open.
    int DoModal();
    void FillGrid();
    void OnOK();
    void OnApplyCurrent();

    CGridCtrl* Grid() const { return grid_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void InitDialog();

    const PageContext& context_;
    std::u16string caption_;
    bool initialised_ = false;
    GridTable::ColumnValues shown_;
    QLabel* captionLabel_;
    QLabel* secondLabel_;
    CGridCtrl* grid_;
    CK73Button* save_;
    CK73Button* cancel_;
    CK73Button* apply_;
    CK73Button* addRow_;
    CK73Button* deleteRow_;
};
