// The text-input setup page (page 36): a caller sets the prompt and its own page number as the
// return page, shows this page, and on its return reads the saved flag and the text.
#pragma once
#include "pages/SetupBaseFormView.h"
#include "pages/TextEntryPage.h"
#include <string>

class CKeyBoardEdit;
class CK73Button;
class QLabel;

class CGenericTextInputDlg : public CSetupBaseFormView, public TextEntryPage {
    Q_OBJECT
public:
    static constexpr int kDialogId = 11609;
    static constexpr int kEdit = 1900;
    static constexpr int kBackButton = 1226;
    static constexpr int kSaveButton = 1020;

    explicit CGenericTextInputDlg(QWidget* parent = nullptr);

    void SetPrompt(const std::u16string& prompt) { prompt_ = prompt; }
    std::u16string GetText() const { return text_; }
    CKeyBoardEdit* Edit() const { return edit_; }
    bool EnterPage() override;
    void OnSave();
    void OnBack();

    void BeginEntry(const std::u16string& prompt, const std::u16string& text, int returnPage) override;
    bool Saved() const override { return m_bSaved; }
    std::u16string EnteredText() const override { return text_; }

    int m_nReturnPage = -1;
    bool m_bSaved = false;

private:
    void Return();

    CKeyBoardEdit* edit_;
    QLabel* label_;
    CK73Button* back_;
    CK73Button* save_;
    std::u16string prompt_;
    std::u16string text_;
};
