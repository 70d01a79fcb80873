// One-line text prompt.
#include "shell/GenericTextDlg.h"
#include "pages/TextPrompt.h"
#include "platform/gui/ModalRunner.h"
#include "shell/KeyBoardEdit.h"
#include "platform/gui/Controls.h"
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// Asks for one line of text in a modal dialog with its own on-screen-keyboard edit field. DoModal
// copies title, prompt and starting text into the widgets, runs the dialog through ModalRunner and
// reports the outcome, while OnOK brings the typed text back into m_strText.
// InstallGenericTextPrompter makes this dialog the one behind the text prompter of the pages.
CGenericTextDlg::Runner CGenericTextDlg::SetRunner(Runner runner) {
    return plat::gui::ModalRunner<CGenericTextDlg>::Set(std::move(runner));
}

CGenericTextDlg::CGenericTextDlg(const std::u16string& title, const std::u16string& prompt, QWidget* parent)
    : QDialog(parent), title_(title), prompt_(prompt) {
    setModal(true);
    resize(plat::gui::DluToPixelsX(186), plat::gui::DluToPixelsY(82));
    label_ = new QLabel(this);
    plat::gui::SetControlId(label_, kPrompt);
    edit_ = new CKeyBoardEdit(this);
    plat::gui::SetControlId(edit_, kEdit);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("ОК"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label_);
    layout->addWidget(edit_);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CGenericTextDlg::OnOK);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

int CGenericTextDlg::DoModal() {
    setWindowTitle(QString::fromStdU16String(title_));
    label_->setText(QString::fromStdU16String(prompt_));
    edit_->m_strPrompt = prompt_;
    // The widgets are filled here and not in the constructor, so a caller can set m_strText
    // between construction and this call.
    edit_->setText(QString::fromStdU16String(m_strText));
    const int result = plat::gui::ModalRunner<CGenericTextDlg>::Run(*this);
    // Gives 1 for OK and 2 for anything else. After a cancel m_strText still holds the starting
    // text, as OnOK alone writes to it.
    return result == QDialog::Accepted ? 1 : 2;
}

void CGenericTextDlg::OnOK() {
    m_strText = edit_->text().toStdU16String();
    accept();
}

void InstallGenericTextPrompter() {
    SetTextPrompter([](QWidget* parent, const std::u16string& title,
                       const std::u16string& prompt) -> std::optional<std::u16string> {
        CGenericTextDlg dialog(title, prompt, parent);
        // No value means cancelled, which the caller can tell from an empty text that was
        // confirmed.
        if (dialog.DoModal() != 1) return std::nullopt;
        return dialog.m_strText;
    });
}
