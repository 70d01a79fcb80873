// Dialog 833: how many stored results to add to the active selection, and whether newer or older
// ones. The choice is kept for the program run (ResultGroupEditor::LastAddChoice), not stored.
#pragma once
#include "platform/gui/ModalRunner.h"
#include <QDialog>
#include <functional>

class QLineEdit;
class QRadioButton;

class CAddResultToGroupDlg : public QDialog {
public:
    static constexpr int kDialogId = 833;
    static constexpr int kNewer = 1867;
    static constexpr int kOlder = 1266;
    static constexpr int kCount = 2053;
    static constexpr int kOk = 1;
    static constexpr int kCancel = 2;

    // How a modal run happens; a test's runner plays the user and answers Accepted or Rejected.
    using Runner = plat::gui::ModalRunner<CAddResultToGroupDlg>::Runner;
    static Runner SetRunner(Runner runner) { return plat::gui::ModalRunner<CAddResultToGroupDlg>::Set(std::move(runner)); }

    explicit CAddResultToGroupDlg(QWidget* parent = nullptr);
    // 1 (IDOK) when confirmed, with the choice kept; 2 on "Отмена".
    int DoModal();
    void OnOK();

private:
    void OnInitDialog();

    QRadioButton* newer_;
    QRadioButton* older_;
    QLineEdit* count_;
};
