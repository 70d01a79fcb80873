// Page 41: a standard library of "CalStdlib" and standards of it, each bare or with one of its
// earlier shots of the empirical mode's exposure, with a read-only preview of the clicked
// standard's composition. The calibration page fills the present lists and the module, shows the
// page and reads the chosen lists when it comes back (result 1 OK, 2 cancelled).
#pragma once
#include "pages/PageContext.h"
#include "pages/SetupBaseFormView.h"
#include <cstdint>
#include <string>
#include <vector>

class CCalibrationModule;
class CCalibrationShot;
class CExposureCondition;
class CGridEditDlg;
class CK73Button;
class QComboBox;
class QLabel;
class QTableWidget;

class CCalStdSelectionDlg : public CSetupBaseFormView {
    Q_OBJECT
public:
    static constexpr int kPageIndex = 41;
    static constexpr int kDialogId = 751;
    static constexpr int kCalibrationPage = 38;
    static constexpr int kEmpiricalMode = 26;
    enum Control {
        kOkButton = 1,
        kCancelButton = 2,
        kLibraries = 1906,
        kStandards = 1907,
        kPreviewCorner = 2045,
        kRecordEditor = 11620,
    };
    enum Column { kStandardColumn, kAcqTimeColumn, kTimeColumn, kTimeTypeColumn };

    CCalStdSelectionDlg(const PageContext& context, QWidget* parent);
    ~CCalStdSelectionDlg() override;

    void RefreshPage() override;
    std::optional<QColor> GetBackgroundBrush(QWidget*) override { return QColor(Qt::white); }
    void FillStandardsList();
    void OnClickStandard();
    void OnOK();
    void OnCancel();

    // Inputs: full names ("<library>\<standard>") the model already has, with their shots' time
    // (ms, 0 without a shot) and time type (1 without a shot); the module whose shots are offered.
    std::vector<std::u16string> m_presentNames;
    std::vector<std::int32_t> m_presentTimes;
    std::vector<std::int32_t> m_presentTypes;
    CCalibrationModule* m_pCalibrationModule = nullptr;

    // Found by the page.
    std::vector<std::u16string> m_libraryNames;
    std::u16string m_strCurrentLibrary;
    std::u16string m_strLibraryFolder;

    // Outputs, one entry per selected row in row order: the standard's name (without library),
    // whether the row is an earlier acquisition, its shot's time in ms (0 without one, so that a
    // shot of 2500 ms is still found by its step) and its time type (0 total, else 1).
    std::vector<std::u16string> m_chosenNames;
    std::vector<bool> m_chosenAcquired;
    std::vector<std::int32_t> m_chosenTimes;
    std::vector<std::int32_t> m_chosenTypes;

    CGridEditDlg* RecordEditor() const { return editor_; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void AddStandardRow(const std::u16string& standard, const CCalibrationShot* shot);
    void CreateRecordEditor();
    void Layout();
    // The name column takes the room the other columns leave; a name longer than that wraps.
    void FitColumns();

    const PageContext& context_;
    QLabel* title_;
    QLabel* libraryLabel_;
    QComboBox* libraries_;
    QTableWidget* standards_;
    QLabel* corner_;
    CK73Button* ok_;
    CK73Button* cancel_;
    CGridEditDlg* editor_ = nullptr;
};
