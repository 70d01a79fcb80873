// User list page.
#include "shell/UserManagementView.h"
#include "shell/BuiltInPasswords.h"
#include "pages/K73Button.h"
#include "shell/LoginState.h"
#include "shell/SetupInst.h"
#include "platform/gui/Controls.h"
#include "platform/gui/StringTable.h"
#include <QHBoxLayout>
#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Lists the user accounts and decides which of them the logged-in user may edit or delete. Each
// showing reloads the rows from the login system, creating the default administrator if there are
// no accounts at all, and then sets the buttons. Those decisions all come from RightsFor, which
// UpdateButtons and OnDelete reach through RightsOf. The add and edit buttons only open other
// pages of the container, and selectedName_ remembers the account last selected, even after the
// rows are rebuilt.
bool gColumnsBuilt = false;

// Ignores case, so another spelling of the default administrator's name is protected from deletion
// too.
bool IsDefaultAdmin(const std::u16string& name) {
    return QString::fromStdU16String(name).compare(QString::fromStdU16String(CUserManagementView::kDefaultAdmin),
                                                   Qt::CaseInsensitive) == 0;
}

} // namespace

// Works from its arguments alone, and later rules only take rights away. Below Admin and Factory,
// a user may edit just his own account and delete none. For an Admin logged in as "lab", the
// account "lab" gives edit without remove, an ordinary other account gives both, and a Factory
// account gives neither.
CUserManagementView::Rights CUserManagementView::RightsFor(int loginLevel, const std::u16string& loginName,
                                                           const std::u16string& account, bool found,
                                                           int accountLevel) {
    if (loginLevel != kLevelFactory && loginLevel != kLevelAdmin) return {account == loginName, false};
    Rights rights{true, true};
    // An administrator cannot touch a Factory account.
    if (found && loginLevel != kLevelFactory && accountLevel == kLevelFactory) rights = {false, false};
    if (IsDefaultAdmin(account)) rights.remove = false;
    // Nobody deletes the account he is logged in with.
    if (account == loginName) rights.remove = false;
    return rights;
}

CUserManagementView::CUserManagementView(int, QWidget* parent) : CSetupBaseFormView(kDialogId, 0, 0, parent) {
    list_ = new QTreeWidget(this);
    plat::gui::SetControlId(list_, kList);
    list_->setRootIsDecorated(false);
    list_->setColumnCount(2);
    list_->setHeaderHidden(true);
    // Several accounts can be selected together; delete then handles all of them, while edit uses
    // one.
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    add_ = new CK73Button(this);
    add_->setText(QStringLiteral("Добавить польз."));
    plat::gui::SetControlId(add_, kAddButton);
    delete_ = new CK73Button(this);
    delete_->setText(QStringLiteral("Удалить польз."));
    plat::gui::SetControlId(delete_, kDeleteButton);
    edit_ = new CK73Button(this);
    edit_->setText(QStringLiteral("Редактир. польз."));
    plat::gui::SetControlId(edit_, kEditButton);
    auto* buttons = new QHBoxLayout;
    for (CK73Button* b : {add_, delete_, edit_}) {
        b->setMinimumHeight(36);
        buttons->addWidget(b);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_, 1);
    layout->addLayout(buttons);
    connect(list_, &QTreeWidget::itemSelectionChanged, this, &CUserManagementView::UpdateButtons);
    connect(add_, &QAbstractButton::clicked, this, [this]() {
        // Without a container the click does nothing.
        if (m_pContainer) m_pContainer->ShowPage(12, true);
    });
    connect(edit_, &QAbstractButton::clicked, this, [this]() {
        if (m_pContainer) m_pContainer->ShowPage(11, true);
    });
    connect(delete_, &QAbstractButton::clicked, this, &CUserManagementView::OnDelete);
}

void CUserManagementView::OnInitialUpdate() {
    list_->setFont(SetupFont16());
    delete_->setEnabled(false);
    edit_->setEnabled(false);
}

// Reloads at each showing, so accounts added or changed on the other pages appear on return. The
// buttons come last because Refresh blocks the list's signals.
void CUserManagementView::showEvent(QShowEvent* event) {
    CSetupBaseFormView::showEvent(event);
    Refresh();
    UpdateButtons();
}

void CUserManagementView::CreateDefaultAdmin() {
    // Refresh sets system_ before calling this.
    if (!system_) return;
    UserAccount admin;
    admin.name = kDefaultAdmin;
    admin.description = plat::gui::LoadStringById(619);
    admin.level = kLevelAdmin;
    // Its password is the factory password as the system keeps it (the UI never knows the text).
    system_->AddUserWithPasswordSetting(admin, CBuiltInPasswords::kStore,
                                        CBuiltInPasswords::Key(BuiltInPassword::Factory));
}

void CUserManagementView::Refresh() {
    if (!gColumnsBuilt) {
        gColumnsBuilt = true;
        list_->setHeaderHidden(false);
        list_->setHeaderLabels({QString::fromStdU16String(plat::gui::LoadStringById(412)),
                                QString::fromStdU16String(plat::gui::LoadStringById(413))});
        // The second column takes the remainder, so an odd width loses no pixel: 501 gives 250 and
        // 251.
        const int half = list_->viewport()->width() / 2;
        list_->setColumnWidth(0, half);
        list_->setColumnWidth(1, list_->viewport()->width() - half);
    }
    // Set before the check for a system, so the add button follows the login level even if no list
    // can be loaded.
    add_->setEnabled(g_LoginLevel == kLevelFactory || g_LoginLevel == kLevelAdmin);
    system_ = LoginSystem();
    if (!system_) return;
    // Clearing a list with a selection would signal a change and run UpdateButtons on half-built
    // rows.
    const QSignalBlocker blocker(list_);
    list_->clear();
    int count = 0;
    system_->EnumerateUsers(&count, nullptr, 2);
    if (count == 0) {
        CreateDefaultAdmin();
    } else {
        UserAccount admin;
        // If the default administrator exists with another level, he is set back to Admin before
        // the rows are read.
        if (system_->FindUser(kDefaultAdmin, admin) && admin.level != kLevelAdmin) {
            admin.level = kLevelAdmin;
            system_->UpdateUser(admin);
        }
    }
    names_.clear();
    // Read again, because the default administrator may just have been created.
    system_->EnumerateUsers(&count, &names_);
    for (const std::u16string& name : names_) {
        UserAccount account;
        const bool found = system_->FindUser(name, account);
        auto* row = new QTreeWidgetItem(list_);
        row->setText(0, QString::fromStdU16String(name));
        // A name whose account cannot be found still gets a row, with the name of level 3.
        row->setText(1, QString::fromStdU16String(UserLevelToName(found ? account.level : 3)));
    }
}

// Names come in row order from top to bottom, whatever the order of clicking.
std::vector<std::u16string> CUserManagementView::SelectedNames() const {
    std::vector<std::u16string> names;
    for (int row = 0; row < list_->topLevelItemCount(); ++row)
        if (list_->topLevelItem(row)->isSelected()) names.push_back(list_->topLevelItem(row)->text(0).toStdU16String());
    return names;
}

CUserManagementView::Rights CUserManagementView::RightsOf(const std::u16string& name) const {
    UserAccount account;
    // If the lookup fails, account.level is not a real level; RightsFor looks at the level only
    // when found is true.
    const bool found = system_ && system_->FindUser(name, account);
    return RightsFor(g_LoginLevel, g_LoginUserName, name, found, account.level);
}

void CUserManagementView::UpdateButtons() {
    const std::vector<std::u16string> selected = SelectedNames();
    // The lowest selected row is the one to edit: with rows 1 and 3 selected, it is row 3. An
    // empty selection keeps the earlier name.
    if (!selected.empty()) selectedName_ = selected.back();
    if (selected.empty()) {
        delete_->setEnabled(false);
        // With nothing selected, edit stays available only if the remembered name is the user's
        // own account.
        edit_->setEnabled(selectedName_ == g_LoginUserName && !selectedName_.empty());
        return;
    }
    edit_->setEnabled(RightsOf(selectedName_).edit);
    // Delete acts on every selected account, so each of them must allow it.
    bool remove = true;
    for (const std::u16string& name : selected) remove = remove && RightsOf(name).remove;
    delete_->setEnabled(remove);
}

void CUserManagementView::OnDelete() {
    if (!system_) return;
    // A copy of the names is needed, since taking rows out changes the selection during the loop.
    const std::vector<std::u16string> selected = SelectedNames();
    for (const std::u16string& name : selected) {
        // Rights are checked again for each name, so one protected account is skipped without
        // stopping the others.
        if (!RightsOf(name).remove) continue;
        // If the system does not delete the account, its row and its entry in names_ stay.
        if (!system_->DeleteUser(name)) continue;
        for (int row = 0; row < list_->topLevelItemCount(); ++row) {
            if (list_->topLevelItem(row)->text(0).toStdU16String() == name) {
                // takeTopLevelItem gives the row up to the caller, who must delete it. The break
                // matters too, as the row numbers have now shifted.
                delete list_->takeTopLevelItem(row);
                break;
            }
        }
        std::erase(names_, name);
    }
    UpdateButtons();
}
