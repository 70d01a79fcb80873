// The password prompt that pages open before a protected action: one access level's password.
#pragma once
#include <QDialog>
#include <functional>
#include <string>

class CKeyBoardEdit;
class QAbstractButton;
class QLabel;

class CPasswordDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 198;
    static constexpr int kPromptStatic = 1242;
    static constexpr int kPasswordEdit = 1241;
    // Prompt kinds.
    static constexpr int kOperator = 0;
    static constexpr int kAdministrator = 1;
    static constexpr int kFactory = 3;
    static constexpr int kBuiltInUser = 7;
    static constexpr int kEngineer = 8;

    // How a modal run happens; a test's runner plays the user and answers Accepted or Rejected.
    using Runner = std::function<int(CPasswordDlg&)>;
    static Runner SetRunner(Runner runner);

    CPasswordDlg(int kind, QWidget* parent);
    // 1 (IDOK) only when the right password was entered, 2 otherwise.
    int DoModal();

    // Whether the entered text is the kind's password; any kind other than these five refuses.
    static bool CheckLoginPassword(int kind, const std::u16string& entered);

    void OnOK();
    CKeyBoardEdit* PasswordEdit() const { return edit_; }
    QLabel* Prompt() const { return prompt_; }
    QAbstractButton* OkButton() const { return ok_; }
    QAbstractButton* CancelButton() const { return cancel_; }

private:
    // The string table's button texts, those of the message boxes too.
    static constexpr int kOkText = 9741;
    static constexpr int kCancelText = 9742;
    void OnInitDialog();

    int kind_;
    CKeyBoardEdit* edit_;
    QLabel* prompt_;
    QAbstractButton* ok_;
    QAbstractButton* cancel_;
    std::u16string password_;
};

// The pages' password prompt (AskPassword) becomes this dialog.
void InstallPasswordPrompter();
