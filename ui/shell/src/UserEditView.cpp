// Account edit page.
#include "shell/UserEditView.h"
#include "pages/K73Button.h"
#include "shell/KeyBoardEdit.h"
#include "shell/LoginState.h"
#include "shell/SetupInst.h"
#include "shell/UserManagementView.h"
#include "platform/gui/Controls.h"
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

CUserEditView::CUserEditView(int, QWidget* parent) : CSetupBaseFormView(kDialogId, 0, 0, parent) {
    password_ = new CKeyBoardEdit(this);
    plat::gui::SetControlId(password_, kPasswordEdit);
    confirm_ = new CKeyBoardEdit(this);
    plat::gui::SetControlId(confirm_, kConfirmEdit);
    level_ = new QComboBox(this);
    plat::gui::SetControlId(level_, kLevelCombo);
    name_ = new QLabel(this);
    plat::gui::SetControlId(name_, kNameStatic);
    back_ = new CK73Button(this);
    back_->setText(QStringLiteral("Назад"));
    plat::gui::SetControlId(back_, kBackButton);
    save_ = new CK73Button(this);
    save_->setText(QStringLiteral("Сохранить"));
    plat::gui::SetControlId(save_, kSaveButton);
    auto* form = new QFormLayout;
    auto* passwordLabel = new QLabel(QStringLiteral("Пароль"), this);
    plat::gui::SetControlId(passwordLabel, 1100);
    auto* confirmLabel = new QLabel(QStringLiteral("Подтвердить пароль"), this);
    plat::gui::SetControlId(confirmLabel, 1101);
    form->addRow(name_);
    form->addRow(passwordLabel, password_);
    form->addRow(confirmLabel, confirm_);
    form->addRow(level_);
    LayOutAccountPage(this, form, back_, save_);
    connect(password_, &QLineEdit::textChanged, this, &CUserEditView::UpdateSaveButton);
    connect(confirm_, &QLineEdit::textChanged, this, &CUserEditView::UpdateSaveButton);
    connect(save_, &QAbstractButton::clicked, this, &CUserEditView::OnSave);
}

void CUserEditView::OnInitialUpdate() {
    PreparePasswordFields(password_, confirm_);
    for (QWidget* w : std::initializer_list<QWidget*>{password_, confirm_, level_, name_}) w->setFont(SetupFont16());
}

void CUserEditView::showEvent(QShowEvent* event) {
    CSetupBaseFormView::showEvent(event);
    FillLevels(level_);
    LoadAccount();
    UpdateSaveButton();
}

void CUserEditView::PreparePasswordFields(CKeyBoardEdit* password, CKeyBoardEdit* confirm) {
    password->m_strPrompt = u"Пароль";
    confirm->m_strPrompt = u"Подтвердить пароль";
    password->SetPasswordMode(true);
    confirm->SetPasswordMode(true);
}

void CUserEditView::LayOutAccountPage(CSetupBaseFormView* page, QFormLayout* form, CK73Button* back,
                                      CK73Button* action) {
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(back);
    buttons->addWidget(action);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(form);
    layout->addStretch(1);
    layout->addLayout(buttons);
    QObject::connect(back, &QAbstractButton::clicked, page, [page]() {
        if (page->m_pContainer) page->m_pContainer->ShowPage(8, true);
    });
}

void CUserEditView::FillLevels(QComboBox* combo) {
    combo->clear();
    if (g_LoginLevel == kLevelFactory) combo->addItem(QStringLiteral("Factory"));
    if (g_LoginLevel == kLevelFactory || g_LoginLevel == kLevelAdmin) combo->addItem(QStringLiteral("Admin"));
    combo->addItem(QStringLiteral("User"));
}

void CUserEditView::LoadAccount() {
    system_ = LoginSystem();
    if (!system_ || !m_pContainer || !m_pContainer->UserManagement()) return;
    const std::u16string selected = m_pContainer->UserManagement()->SelectedUserName();
    UserAccount account;
    if (!system_->FindUser(selected, account)) {
        // Nothing of an account shown before may be saved onto another one.
        name_->clear();
        password_->clear();
        confirm_->clear();
        return;
    }
    name_->setText(QString::fromStdU16String(account.name));
    // The stored password is never shown: empty fields keep it.
    password_->clear();
    confirm_->clear();
    level_->setCurrentText(QString::fromStdU16String(UserLevelToName(account.level)));
    const bool isAdmi = QString::fromStdU16String(account.name)
                            .compare(QString::fromStdU16String(CUserManagementView::kDefaultAdmin), Qt::CaseInsensitive) == 0;
    level_->setEnabled(!isAdmi && g_LoginLevel != kLevelUser);
}

void CUserEditView::UpdateSaveButton() { save_->setEnabled(password_->text() == confirm_->text()); }

void CUserEditView::OnSave() {
    system_ = LoginSystem();
    if (!system_) return;
    UserAccount account;
    account.name = name_->text().toStdU16String();
    if (account.name.empty()) return;
    account.password = password_->text().toStdU16String();
    account.level = UserLevelFromName(level_->currentText().toStdU16String());
    system_->UpdateUser(account);
    if (m_pContainer) m_pContainer->ShowPage(8, true);
}
