// Dialog 832 "Группы рез-тов": the members of the active selection or of an earlier average's
// group, adding stored results by count, removing, clearing, averaging and copying an earlier
// group back. The list logic is the ResultGroupEditor's; the dialog forwards its controls.
#pragma once
#include "pages/PageContext.h"
#include "results/ResultGroupEditor.h"
#include "results/WidgetLines.h"
#include "platform/gui/ModalRunner.h"
#include <QDialog>
#include <functional>

class QComboBox;
class QListWidget;
class QPushButton;

class CResultGroupDlg : public QDialog {
public:
    static constexpr int kDialogId = 832;
    static constexpr int kViewCombo = 2048;
    static constexpr int kMemberList = 2051;
    static constexpr int kAddButton = 1019;
    static constexpr int kRemoveButton = 1893;
    static constexpr int kClearButton = 2049;
    static constexpr int kAverageButton = 1054;
    static constexpr int kCopyButton = 2050;
    static constexpr int kCloseButton = 2;
    static constexpr int kActiveSelectionText = 763;
    static constexpr int kNoAverageText = 760;

    // How a modal run happens; a test's runner plays the user and closes the dialog.
    using Runner = plat::gui::ModalRunner<CResultGroupDlg>::Runner;
    static Runner SetRunner(Runner runner) { return plat::gui::ModalRunner<CResultGroupDlg>::Set(std::move(runner)); }

    CResultGroupDlg(const PageContext& context, QWidget* parent = nullptr);

    // Before DoModal: the average whose group opens shown (none: the active selection).
    void SetShownResult(QelAnalysisResult* result) { shown_ = QelPtr<QelAnalysisResult>::Share(result); }
    QelAnalysisResult* ShownResult() const { return shown_.Get(); }
    int DoModal();

    void OnAdd();
    void OnRemove();
    void OnClear();
    void OnComputeAverage();
    void OnCopyToSelection();
    void OnViewChanged();
    void RefreshButtons();

private:
    void OnInitDialog();

    PageContext context_;
    ResultGroupEditor editor_;
    QComboBox* view_;
    QListWidget* members_;
    ComboBoxLines viewLines_;
    ListWidgetLines memberLines_;
    QPushButton* add_;
    QPushButton* remove_;
    QPushButton* clear_;
    QPushButton* average_;
    QPushButton* copy_;
    QelPtr<QelAnalysisResult> shown_;
};

// Makes the main dialog's averaging button open this dialog on its last result.
void InstallResultGroupDialog();
