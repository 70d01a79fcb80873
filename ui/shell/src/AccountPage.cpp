// The account form of the add and edit pages.
#include "shell/AccountPage.h"
#include "shell/KeyBoardEdit.h"
#include "shell/LoginState.h"
#include "pages/SetupContainer.h"
#include "platform/gui/Controls.h"
#include "platform/gui/MessageBox.h"
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

// Builds an account form and carries its contents between the widgets, the members they are bound
// to and the account store. The constructor creates the fields and binds them to account_ and
// confirm_, and OnInitialUpdate adds the prompts and masks both passwords. ShowAccount offers the
// levels of the current login and then fills the widgets from the members. Store goes the other
// way: it saves the widgets into the members and passes account_ to the store operation it is
// given. A stored account and the back button both lead to the user list.
CAccountPage::CAccountPage(const PageContext& context, int templateId, bool nameField, const QString& action,
                           QWidget* parent)
    : CSetupPage(context, templateId, parent) {
    auto* form = new QFormLayout;
    auto addRow = [&](int labelId, const QString& text, QWidget* field) {
        auto* label = new QLabel(text, this);
        plat::gui::SetControlId(label, labelId);
        form->addRow(label, field);
    };
    if (nameField) {
        name_ = new CKeyBoardEdit(this);
        plat::gui::SetControlId(name_, kNameEdit);
        addRow(1098, QStringLiteral("Имя пользователя"), name_);
    } else {
        nameStatic_ = new QLabel(this);
        plat::gui::SetControlId(nameStatic_, kNameStatic);
        // As tall as the fields below it: a label's own hint is a pixel short of the setup font.
        nameStatic_->setMinimumHeight(QFontMetrics(SetupFont16()).height() + 6);
        form->addRow(nameStatic_);
    }
    password_ = new CKeyBoardEdit(this);
    plat::gui::SetControlId(password_, kPasswordEdit);
    addRow(1100, QStringLiteral("Пароль"), password_);
    confirmEdit_ = new CKeyBoardEdit(this);
    plat::gui::SetControlId(confirmEdit_, kConfirmEdit);
    addRow(1101, QStringLiteral("Подтвердить пароль"), confirmEdit_);
    level_ = new QComboBox(this);
    plat::gui::SetControlId(level_, kLevelCombo);
    form->addRow(level_);
    Body()->addLayout(form);
    AddBackAndSave(action);

    // Without the name field nothing here writes account_.name, so Store sends the name that was
    // put there before.
    if (name_) Bind(Binding::Text(kNameEdit, SettingRef::Member(account_.name)));
    Bind(Binding::Text(kPasswordEdit, SettingRef::Member(account_.password)));
    Bind(Binding::Text(kConfirmEdit, SettingRef::Member(confirm_)));
    // The combo offers only the levels the login may give: its items are the level names.
    Bind(Binding::Combo(kLevelCombo, SettingRef::FieldOf(
                                         [this](plat::Variant& out) {
                                             // The item index depends on the login ("User" is item
                                             // 2 for a factory login, 1 for an admin, 0
                                             // otherwise), so the level is matched by name.
                                             // findText gives -1 when the level is not offered.
                                             out = IntVariant(level_->findText(
                                                 QString::fromStdU16String(UserLevelToName(account_.level))));
                                             return true;
                                         },
                                         [this](const plat::Variant& value) {
                                             // Stays -1 if the variant yields no number; itemText
                                             // then returns an empty string, and that goes to
                                             // UserLevelFromName.
                                             int index = -1;
                                             FromVariant(value, index);
                                             account_.level = UserLevelFromName(level_->itemText(index).toStdU16String());
                                             return true;
                                         })));
}

void CAccountPage::OnInitialUpdate() {
    if (name_) name_->m_strPrompt = u"Имя пользователя";
    password_->m_strPrompt = u"Пароль";
    confirmEdit_->m_strPrompt = u"Подтвердить пароль";
    password_->SetPasswordMode(true);
    confirmEdit_->SetPasswordMode(true);
    ApplySetupFonts();
}

// Clears first, so repeated calls do not pile up items. An admin login gets Admin and User; a
// login that is neither factory nor admin gets User alone.
void CAccountPage::FillLevels(QComboBox* combo, int loginLevel) {
    combo->clear();
    if (loginLevel == kLevelFactory) combo->addItem(QStringLiteral("Factory"));
    if (loginLevel == kLevelFactory || loginLevel == kLevelAdmin) combo->addItem(QStringLiteral("Admin"));
    combo->addItem(QStringLiteral("User"));
}

// The login's system wins over the page context's. Both may be null, which Store checks.
QelSystem* CAccountPage::System() const { return LoginSystem() ? LoginSystem() : Context().system; }

// Compares what is in the fields now, not account_.password and confirm_, which follow the fields
// when the bindings are saved.
bool CAccountPage::TextsMatch() const { return password_->text() == confirmEdit_->text(); }

void CAccountPage::ShowAccount() {
    // The login state's level, as the user list reads it.
    FillLevels(level_, g_LoginLevel);
    // Must come after FillLevels: the level binding looks its name up among the combo's items.
    Bindings().Fill();
}

// The operation is a QelSystem member taking a UserAccount, so different store calls can share
// this path. With no system, or when the bindings do not save, nothing is sent and the page stays
// open.
void CAccountPage::Store(plat::HRESULT (QelSystem::*operation)(UserAccount)) {
    QelSystem* system = System();
    if (!system || !Bindings().Save()) return;
    const plat::HRESULT hr = (system->*operation)(account_);
    if (FAILED(hr)) {
        // The store refused the account: say so and keep what was typed.
        Context().Ask(this, Context().String(hr == QEL_E_ALREADY_EXISTS ? kNameExistsString : kNotStoredString), {},
                      plat::gui::MB_ICONWARNING);
        return;
    }
    if (m_pContainer) m_pContainer->ShowPage(kUserListPage, true);
}

void CAccountPage::OnBack() {
    if (m_pContainer) m_pContainer->ShowPage(kUserListPage, true);
}
