// Add-account page.
#include "shell/UserAddView.h"
#include "pages/K73Button.h"
#include "shell/KeyBoardEdit.h"
#include "shell/LoginState.h"
#include "shell/SetupInst.h"
#include "shell/UserEditView.h"
#include "platform/gui/Controls.h"
#include "platform/gui/MessageBox.h"
#include "platform/gui/StringTable.h"
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

CUserAddView::CUserAddView(QWidget* parent) : CSetupBaseFormView(kDialogId, 0, 0, parent) {
    name_ = new CKeyBoardEdit(this);
    plat::gui::SetControlId(name_, kNameEdit);
    password_ = new CKeyBoardEdit(this);
    plat::gui::SetControlId(password_, kPasswordEdit);
    confirm_ = new CKeyBoardEdit(this);
    plat::gui::SetControlId(confirm_, kConfirmEdit);
    level_ = new QComboBox(this);
    plat::gui::SetControlId(level_, kLevelCombo);
    back_ = new CK73Button(this);
    back_->setText(QStringLiteral("Назад"));
    plat::gui::SetControlId(back_, kBackButton);
    add_ = new CK73Button(this);
    add_->setText(QStringLiteral("Добавить"));
    plat::gui::SetControlId(add_, kAddButton);
    auto* form = new QFormLayout;
    const std::pair<int, const char16_t*> labels[] = {{1098, u"Имя пользователя"}, {1100, u"Пароль"}, {1101, u"Подтвердить пароль"}};
    CKeyBoardEdit* edits[] = {name_, password_, confirm_};
    for (int i = 0; i < 3; ++i) {
        auto* label = new QLabel(QString::fromStdU16String(labels[i].second), this);
        plat::gui::SetControlId(label, labels[i].first);
        form->addRow(label, edits[i]);
    }
    form->addRow(level_);
    CUserEditView::LayOutAccountPage(this, form, back_, add_);
    for (CKeyBoardEdit* edit : edits) connect(edit, &QLineEdit::textChanged, this, &CUserAddView::UpdateAddButton);
    connect(add_, &QAbstractButton::clicked, this, &CUserAddView::OnAdd);
}

void CUserAddView::OnInitialUpdate() {
    name_->m_strPrompt = u"Имя пользователя";
    CUserEditView::PreparePasswordFields(password_, confirm_);
    for (QWidget* w : std::initializer_list<QWidget*>{name_, password_, confirm_, level_}) w->setFont(SetupFont16());
}

void CUserAddView::showEvent(QShowEvent* event) {
    CSetupBaseFormView::showEvent(event);
    CUserEditView::FillLevels(level_);
    level_->setCurrentIndex(level_->count() - 1);
    Reset();
    UpdateAddButton();
}

void CUserAddView::Reset() {
    name_->clear();
    password_->clear();
    confirm_->clear();
    level_->setCurrentIndex(level_->count() - 1);
}

void CUserAddView::UpdateAddButton() {
    add_->setEnabled(!name_->text().isEmpty() && !password_->text().isEmpty() && password_->text() == confirm_->text());
}

void CUserAddView::OnAdd() {
    system_ = LoginSystem();
    if (!system_) return;
    UserAccount account;
    account.name = name_->text().toStdU16String();
    account.password = password_->text().toStdU16String();
    account.level = UserLevelFromName(level_->currentText().toStdU16String());
    UserAccount existing;
    if (system_->FindUser(account.name, existing)) {
        // An existing account is never overwritten from here; the page stays for another name.
        plat::gui::MessageBox(this, plat::gui::LoadStringById(kNameExistsString), {},
                              plat::gui::MB_ICONWARNING);
        return;
    }
    system_->AddUser(account);
    if (m_pContainer) m_pContainer->ShowPage(8, true);
}
