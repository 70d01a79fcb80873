// The factory page of the calibration shot library: lists the factory shots, exports, imports
// and deletes one (a delete keeps a CSV copy first) and writes the two service summaries.
#pragma once
#include "pages/PageContext.h"
#include "pages/SetupBaseFormView.h"
#include <string>

class CCalibrationModule;
class CK73Button;
class QTableWidget;

class CFactoryShotLibraryDlg : public CSetupBaseFormView {
    Q_OBJECT
public:
    static constexpr int kPageIndex = 17;
    static constexpr int kDialogId = 742;
    static constexpr int kFactoryMenuPage = 5;
    enum Control {
        kShotList = 1230,
        kSummaryButton = 1229,
        kImportButton = 1231,
        kExportButton = 1236,
        kDeleteButton = 1237,
        kBackButton = 1226,
        // Every value of the selected shot, one row per list column.
        kDetailsList = 1238,
    };
    static constexpr int kColumns = 15;
    // "Замер экспортирован: %s", "Файл %s не принят: %s"
    static constexpr int kExportedString = 9604;
    static constexpr int kRefusedString = 9605;
    // An export, a delete's copy, the match summary or the dump that could not be written.
    static constexpr int kNotExportedString = 9609;
    static constexpr int kNotDeletedString = 9610;
    static constexpr int kMatchSummaryFailedString = 9611;
    static constexpr int kDumpFailedString = 9612;
    // The open dialog's flags: no read-only box, a prompt before overwriting.
    static constexpr unsigned kHideReadOnly = 0x4;
    static constexpr unsigned kOverwritePrompt = 0x2;

    CFactoryShotLibraryDlg(const PageContext& context, QWidget* parent);

    bool EnterPage() override;

    void OnExport();
    // Keeps a CSV copy under "Export\CalShots\Deleted" first; a shot whose copy was not written
    // stays, and a box says so.
    void OnDelete();
    // Imports the file (the shell's file dialog's choice when empty); a stored shot of the same
    // identity is replaced, a file that is no shot is refused with a message.
    void OnImport(const std::u16string& file = {});
    void OnSummary();
    void OnBack();

    void Refill();

private:
    void Build();
    // Where shots are exported to and where deleted ones are kept.
    std::u16string ExportFolder() const;
    std::u16string DeletedFolder() const;
    void UpdateButtons();
    int SelectedShot() const;

    const PageContext& context_;
    QTableWidget* list_ = nullptr;
    QTableWidget* details_ = nullptr;
    CK73Button* summary_ = nullptr;
    CK73Button* import_ = nullptr;
    CK73Button* export_ = nullptr;
    CK73Button* delete_ = nullptr;
    CK73Button* back_ = nullptr;
};
