// Text-input setup page.
#include "shell/GenericTextInputDlg.h"
#include "pages/K73Button.h"
#include "shell/KeyBoardEdit.h"
#include "shell/SetupInst.h"
#include "platform/gui/Controls.h"
#include <QGridLayout>
#include <QLabel>

// A setup page on which one line of text is entered for another page. BeginEntry sets the prompt,
// the starting text and the page to return to, and has to come before the page is shown; EnterPage
// then puts the prompt in place. Save and Back leave their outcome in text_ and m_bSaved and go
// back through Return.
CGenericTextInputDlg::CGenericTextInputDlg(QWidget* parent) : CSetupBaseFormView(kDialogId, 0, 0, parent) {
    edit_ = new CKeyBoardEdit(this);
    plat::gui::SetControlId(edit_, kEdit);
    label_ = new QLabel(QStringLiteral("Текст:"), this);
    back_ = new CK73Button(this);
    back_->setText(QStringLiteral("Назад"));
    plat::gui::SetControlId(back_, kBackButton);
    save_ = new CK73Button(this);
    save_->setText(QStringLiteral("Сохранить"));
    plat::gui::SetControlId(save_, kSaveButton);
    auto* layout = new QGridLayout(this);
    layout->addWidget(label_, 0, 0, 1, 2);
    layout->addWidget(edit_, 1, 0, 1, 2);
    layout->setRowStretch(2, 1);
    layout->addWidget(back_, 3, 0);
    layout->addWidget(save_, 3, 1);
    connect(save_, &QAbstractButton::clicked, this, &CGenericTextInputDlg::OnSave);
    connect(back_, &QAbstractButton::clicked, this, &CGenericTextInputDlg::OnBack);
}

bool CGenericTextInputDlg::EnterPage() {
    edit_->setFont(SetupFont16());
    label_->setText(QString::fromStdU16String(prompt_));
    edit_->m_strPrompt = prompt_;
    // Clears the result of an earlier entry. The edit text is not touched here, so what BeginEntry
    // put there survives entering the page.
    m_bSaved = false;
    return true;
}

void CGenericTextInputDlg::OnSave() {
    text_ = edit_->text().toStdU16String();
    // Text and flag are both set before Return, so they are ready when the other page comes up.
    m_bSaved = true;
    Return();
}

void CGenericTextInputDlg::OnBack() {
    // Going back drops the text of an earlier save too, so text_ does not keep a stale value.
    text_.clear();
    m_bSaved = false;
    Return();
}

void CGenericTextInputDlg::Return() {
    // With a negative page number or no container this does nothing and the page stays up.
    if (m_nReturnPage >= 0 && m_pContainer) m_pContainer->ShowPage(m_nReturnPage, true);
}

void CGenericTextInputDlg::BeginEntry(const std::u16string& prompt, const std::u16string& text, int returnPage) {
    SetPrompt(prompt);
    edit_->setText(QString::fromStdU16String(text));
    m_nReturnPage = returnPage;
}
