// Password prompt.
#include "shell/PasswordDlg.h"
#include "pages/PasswordPrompt.h"
#include "platform/gui/ModalRunner.h"
#include "shell/BuiltInPasswords.h"
#include "shell/KeyBoardEdit.h"
#include "shell/LoginState.h"
#include "platform/gui/Controls.h"
#include "platform/gui/MessageBox.h"
#include "platform/gui/StringTable.h"
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// Asks for the password of one login kind and stays open until it is right or the user cancels.
// InstallPasswordPrompter registers the dialog as the prompt; DoModal fills in the texts and runs
// it through the runner set here, and OnOK lets CheckLoginPassword decide whether it closes.
CPasswordDlg::Runner CPasswordDlg::SetRunner(Runner runner) {
    return plat::gui::ModalRunner<CPasswordDlg>::Set(std::move(runner));
}

CPasswordDlg::CPasswordDlg(int kind, QWidget* parent) : QDialog(parent), kind_(kind) {
    setModal(true);
    prompt_ = new QLabel(this);
    plat::gui::SetControlId(prompt_, kPromptStatic);
    edit_ = new CKeyBoardEdit(this);
    plat::gui::SetControlId(edit_, kPasswordEdit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    cancel_ = buttons->button(QDialogButtonBox::Cancel);
    // The ids 1 and 2 match the values DoModal returns for OK and Cancel.
    plat::gui::SetControlId(ok_, 1);
    plat::gui::SetControlId(cancel_, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(prompt_);
    layout->addWidget(edit_);
    layout->addWidget(buttons);
    // OK leads to OnOK rather than to accept, so a wrong password does not close the dialog.
    connect(buttons, &QDialogButtonBox::accepted, this, &CPasswordDlg::OnOK);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void CPasswordDlg::OnInitDialog() {
    // Kinds without a case of their own, such as kBuiltInUser, keep this general prompt.
    int id = 294;
    switch (kind_) {
    case kOperator: id = 435; break;
    case kAdministrator: id = 434; break;
    case kFactory: id = 433; break;
    case kEngineer: id = 432; break;
    default: break;
    }
    prompt_->setText(QString::fromStdU16String(plat::gui::LoadStringById(id)));
    // The buttons speak the pages' language, as the message boxes' do.
    ok_->setText(QString::fromStdU16String(plat::gui::LoadStringById(kOkText)));
    cancel_->setText(QString::fromStdU16String(plat::gui::LoadStringById(kCancelText)));
    edit_->m_strPrompt = plat::gui::LoadStringById(626);
    edit_->SetPasswordMode(true);
}

int CPasswordDlg::DoModal() {
    // The constructor leaves the prompt and edit field without text, so this has to run before the
    // dialog is shown.
    OnInitDialog();
    const int result = plat::gui::ModalRunner<CPasswordDlg>::Run(*this);
    return result == QDialog::Accepted ? 1 : 2;
}

bool CPasswordDlg::CheckLoginPassword(int kind, const std::u16string& entered) {
    QelSystem* system = LoginSystem();
    switch (kind) {
    case kFactory: return CBuiltInPasswords::Matches(system, BuiltInPassword::Factory, entered);
    case kEngineer: return CBuiltInPasswords::Matches(system, BuiltInPassword::Engineer, entered);
    case kBuiltInUser: return CBuiltInPasswords::Matches(system, BuiltInPassword::User, entered);
    case kAdministrator:
    case kOperator: {
        // A negative result means that the store gives no decision, and the fallback is compared
        // instead. 0 and 1 are final: with a stored mismatch the fallback is not tried.
        const int stored = CBuiltInPasswords::MatchesStored(system, CBuiltInPasswords::kPromptStore,
                                                            kind == kAdministrator ? u"admin" : u"operator", entered);
        if (stored >= 0) return stored == 1;
        return CBuiltInPasswords::Matches(
            system, kind == kAdministrator ? BuiltInPassword::AdminFallback : BuiltInPassword::OperatorFallback, entered);
    }
    // An unknown kind is refused whatever was entered.
    default: return false;
    }
}

void CPasswordDlg::OnOK() {
    password_ = edit_->text().toStdU16String();
    if (CheckLoginPassword(kind_, password_)) {
        accept();
        return;
    }
    plat::gui::MessageBox(this, plat::gui::LoadStringById(229), {}, plat::gui::MB_ICONWARNING);
    // A refused entry is dropped from both the member and the field, so password_ keeps text only
    // after a match.
    password_.clear();
    edit_->clear();
}

void InstallPasswordPrompter() {
    SetPasswordPrompter([](QWidget* parent, int kind) {
        CPasswordDlg dialog(kind, parent);
        // Cancelling gives 2 and so counts as a failed login.
        return dialog.DoModal() == 1;
    });
}
