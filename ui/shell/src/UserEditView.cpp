// Account edit page.
#include "shell/UserEditView.h"
#include "shell/KeyBoardEdit.h"
#include "shell/LoginState.h"
#include "shell/UserManagementView.h"
#include "pages/SetupContainer.h"
#include <QComboBox>
#include <QLabel>

namespace {
bool IsDefaultAdmin(const std::u16string& name) {
    return QString::fromStdU16String(name).compare(QString::fromStdU16String(CUserManagementView::kDefaultAdmin),
                                                   Qt::CaseInsensitive) == 0;
}
} // namespace

CUserEditView::CUserEditView(const PageContext& context, int, QWidget* parent)
    : CAccountPage(context, kDialogId, false, QStringLiteral("Сохранить"), parent) {
    EnableWhen(kSaveButton, [this] { return TextsMatch(); });
    // A User keeps his level, and the default administrator stays one.
    EnableWhen(kLevelCombo, [this] { return found_ && g_LoginLevel != kLevelUser && !IsDefaultAdmin(account_.name); });
}

bool CUserEditView::EnterPage() {
    LoadAccount();
    return true;
}

void CUserEditView::LoadAccount() {
    account_ = UserAccount{};
    confirm_.clear();
    found_ = false;
    QelSystem* system = System();
    auto* list = m_pContainer ? dynamic_cast<CUserManagementView*>(m_pContainer->Page(kUserListPage)) : nullptr;
    if (system && list) found_ = system->FindUser(list->SelectedUserName(), account_);
    if (!found_) account_ = UserAccount{};
    // The stored password is never shown (the store hands none back): empty fields keep it.
    account_.password.clear();
    nameStatic_->setText(QString::fromStdU16String(account_.name));
    ShowAccount();
}

void CUserEditView::OnSave() {
    if (!found_) return;
    Store(&QelSystem::UpdateUser);
}
