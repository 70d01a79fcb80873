// Add-account page.
#include "shell/UserAddView.h"
#include "shell/KeyBoardEdit.h"
#include "shell/LoginState.h"
#include "platform/gui/MessageBox.h"
#include <QComboBox>

CUserAddView::CUserAddView(const PageContext& context, QWidget* parent)
    : CAccountPage(context, kDialogId, true, QStringLiteral("Добавить"), parent) {
    EnableWhen(kAddButton, [this] { return !name_->text().isEmpty() && !password_->text().isEmpty() && TextsMatch(); });
}

bool CUserAddView::EnterPage() {
    Reset();
    return true;
}

void CUserAddView::Reset() {
    account_ = UserAccount{};
    confirm_.clear();
    // Nothing is selected until the levels are there: the last one offered is the lowest.
    account_.level = kLevelUser;
    ShowAccount();
}

void CUserAddView::OnAdd() {
    QelSystem* system = System();
    if (!system) return;
    UserAccount existing;
    if (system->FindUser(name_->text().toStdU16String(), existing)) {
        // An existing account is never overwritten from here; the page stays for another name.
        Context().Ask(this, Context().String(kNameExistsString), {}, plat::gui::MB_ICONWARNING);
        return;
    }
    Store(&QelSystem::AddUser);
}
