// A small modal prompt for one line of text, with a keyboard field.
#pragma once
#include <QDialog>
#include <functional>
#include <string>

class CKeyBoardEdit;
class QLabel;

class CGenericTextDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 760;
    static constexpr int kPrompt = 1917;
    static constexpr int kEdit = 1009;

    using Runner = std::function<int(CGenericTextDlg&)>;
    static Runner SetRunner(Runner runner);

    CGenericTextDlg(const std::u16string& title, const std::u16string& prompt, QWidget* parent);
    // 1 (IDOK) with m_strText the entered text, 2 on Cancel.
    int DoModal();
    void OnOK();
    CKeyBoardEdit* Edit() const { return edit_; }

    std::u16string m_strText;

private:
    std::u16string title_;
    std::u16string prompt_;
    QLabel* label_;
    CKeyBoardEdit* edit_;
};

// Makes this dialog the pages' text prompt (PromptForText).
void InstallGenericTextPrompter();
