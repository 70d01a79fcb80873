// The grade-library hub (page 1, the menu's "Биб-ки марок"): match settings, pass/fail and grade
// choice, the library editor and library loading; in a fingerprint mode the editor and the
// loading work on the fingerprint libraries (the manager, and a selection list in the record
// editor whose saved choice is applied when the editor returns with OK).
#pragma once
#include "pages/PageContext.h"
#include "pages/SetupBaseFormView.h"
#include <string>
#include <vector>

class CGridEditDlg;
class QLabel;

class CGradeLibView : public CSetupBaseFormView {
    Q_OBJECT
public:
    static constexpr int kPageIndex = 1;
    static constexpr int kDialogId = 1090;
    enum Control {
        kTitle = 1166,
        kMatchSettings = 1019,
        kPassFail = 1020,
        kEditLibrary = 1021,
        kLoadLibrary = 1022,
        kRadio1 = 1867,
        kFingerprintRadio = 1868,
    };
    enum PageNumber {
        kLibraryEditorPage = 23,
        kRecordEditorPage = 26,
        kLoadLibraryPage = 27,
        kMatchParametersPage = 28,
        kPassFailPage = 29,
        kFingerprintManagerPage = 30,
    };
    // PendingAction while the fingerprint-library selection is open.
    static constexpr int kSelectingFingerprintLibraries = 4;
    static constexpr int kTitleString = 4201;
    static constexpr int kSelectCaptionString = 485;
    static constexpr int kLibraryTitleString = 486;
    static constexpr int kSelectedTitleString = 487;

    CGradeLibView(const PageContext& context, QWidget* parent);

    bool EnterPage() override;
    void RefreshPage() override { EnterPage(); }
    std::optional<QColor> GetBackgroundBrush(QWidget*) override { return QColor(Qt::white); }

    void OnEditLibrary();
    void OnLoadLibrary();
    void OpenFingerprintLibrarySelection();
    void ApplyFingerprintLibrarySelection();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Show(int page);
    CGridEditDlg* Editor() const;

    const PageContext& context_;
    QLabel* title_ = nullptr;
};
