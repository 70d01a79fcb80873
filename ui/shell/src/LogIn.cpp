// Login page: the login decision, Exit and Off.
#include "shell/LogIn.h"
#include "pages/PageFont.h"
#include "shell/BuiltInPasswords.h"
#include "pages/K73Button.h"
#include "shell/KeyBoardEdit.h"
#include "shell/LoginState.h"
#include "pages/MainDialogLink.h"
#include "pages/SystemAccess.h"
#include "shell/SystemPower.h"
#include "common/Folders.h"
#include "platform/gui/Controls.h"
#include "platform/gui/MessageBox.h"
#include "platform/gui/StringTable.h"
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Tags a new control with its id and returns it under its own type, so creation and assignment fit
// in one expression. CMainDlg::FilterKey later recognises the focused button by this id.
template <typename T>
T* Control(QWidget* parent, int id, T* control) {
    plat::gui::SetControlId(control, id);
    (void)parent;
    return control;
}

} // namespace

CLogIn::CLogIn(const PageContext& context, QWidget* parent)
    : CBaseForm(kDialogId, parent), context_(context), loginFont_(PageFont(18)) {
    // Making the page drops the level to user, whatever it was before.
    g_LoginLevel = kLevelUser;
    userName_ = Control(this, kUserNameEdit, new CKeyBoardEdit(this));
    password_ = Control(this, kPasswordEdit, new CKeyBoardEdit(this));
    login_ = Control(this, kLoginButton, new CK73Button(this));
    clear_ = Control(this, kClearButton, new CK73Button(this));
    exit_ = Control(this, kExitButton, new CK73Button(this));
    off_ = Control(this, kOffButton, new CK73Button(this));
    nameLabel_ = Control(this, kNameLabel, new QLabel(QStringLiteral("Имя:"), this));
    passwordLabel_ = Control(this, kPasswordLabel, new QLabel(QStringLiteral("Пароль:"), this));
    label1870_ = Control(this, 1870, new QLabel(this));
    warning_ = Control(this, kWarningText, new QLabel(this));
    picture_ = Control(this, kPicture, new QLabel(this));
    login_->setText(QStringLiteral("Вход"));
    clear_->setText(QStringLiteral("Очистить"));
    exit_->setText(QStringLiteral("Выход"));
    off_->setText(QStringLiteral("Выкл."));
    warning_->setWordWrap(true);

    auto* fields = new QGridLayout;
    fields->addWidget(nameLabel_, 0, 0);
    fields->addWidget(userName_, 0, 1);
    fields->addWidget(passwordLabel_, 1, 0);
    fields->addWidget(password_, 1, 1);
    auto* buttons = new QHBoxLayout;
    for (CK73Button* b : {login_, clear_, exit_, off_}) {
        b->setMinimumHeight(40);
        buttons->addWidget(b);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(picture_);
    layout->addWidget(label1870_);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    layout->addWidget(warning_);
    layout->addStretch(1);

    connect(login_, &QAbstractButton::clicked, this, &CLogIn::OnLogin);
    connect(clear_, &QAbstractButton::clicked, this, &CLogIn::OnClear);
    connect(exit_, &QAbstractButton::clicked, this, &CLogIn::OnExit);
    connect(off_, &QAbstractButton::clicked, this, &CLogIn::OnOff);
    // One shot ends the armed state of Off; OnOff starts the timer with kOffArmedMs.
    offTimer_.setSingleShot(true);
    connect(&offTimer_, &QTimer::timeout, this, &CLogIn::OnOffTimer);
}

void CLogIn::SetDefaultColors(CK73Button* button) {
    button->SetActiveColors(0xA66960, 0xE6D4D2, 0);
    button->SetNormalColors(0xA66960, 0x83453B, 0xFFFFFF);
}

// Runs after the constructor, as a separate call by the page's maker, because it reads the label
// texts: they become the prompts of the on-screen keyboard. Password mode hides the input on that
// keyboard as well as in the field.
void CLogIn::OnInitialUpdate() {
    for (QLabel* label : {nameLabel_, passwordLabel_, label1870_}) label->setFont(loginFont_);
    warning_->setText(QString::fromStdU16String(context_.String(119)));
    clear_->setFont(loginFont_);
    clear_->SetActiveColors(0xA66960, 0xE6D4D2, 0);
    clear_->SetDisabledColors(0xA66960, 0xD3C1BF, 0xFFFFFF);
    clear_->SetNormalColors(0xA66960, 0x83453B, 0xFFFFFF);
    for (CK73Button* b : {login_, exit_, off_}) b->setFont(loginFont_);
    userName_->m_strPrompt = nameLabel_->text().toStdU16String();
    password_->m_strPrompt = passwordLabel_->text().toStdU16String();
    password_->SetPasswordMode(true);
    // Emptied first, so the comparison below cannot see a value from an earlier call.
    countryCode_.clear();
    ReadRegistryString(GetSettingsRootKey(), u"software\\quelva2\\factory\\startup", u"CountryCode", countryCode_);
    if (QString::fromStdU16String(countryCode_).compare(QStringLiteral("CAN"), Qt::CaseInsensitive) == 0)
        picture_->setText(QStringLiteral("CAN"));
    off_->setVisible(IsTouchPlatform());
}

// Gives the level for a name and password, or -1 for a refusal. The first three built-in pairs are
// tried before the accounts, so they work whether or not accounts exist. Built-in names must match
// exactly, case included.
int CLogIn::DecideLevel(QelSystem* system, const std::u16string& name, const std::u16string& password) {
    int count = 0;
    if (system) system->EnumerateUsers(&count, nullptr);
    if (name == u"quelva" && CBuiltInPasswords::Matches(system, BuiltInPassword::Service, password)) return kLevelFactory;
    if (name == u"Factory" && CBuiltInPasswords::Matches(system, BuiltInPassword::Factory, password)) return kLevelFactory;
    if (name == u"quelva" && CBuiltInPasswords::Matches(system, BuiltInPassword::User, password)) return kLevelUser;
    // Once one account exists the accounts decide, and the admi pair below is not reached. Without
    // a system the count stays 0 and this block is skipped.
    if (count != 0) {
        UserAccount account;
        if (system->FindUser(name, account) && system->VerifyUserPassword(name, password)) return account.level;
        return -1;
    }
    if (name == u"admi" && CBuiltInPasswords::Matches(system, BuiltInPassword::Factory, password)) return kLevelAdmin;
    return -1;
}

// The globals change on success alone, so a refused attempt leaves the present level and name as
// they were.
bool CLogIn::CheckLogin() {
    const std::u16string name = userName_->text().toStdU16String();
    const std::u16string password = password_->text().toStdU16String();
    const int level = DecideLevel(context_.system, name, password);
    if (level < 0) return false;
    g_LoginLevel = level;
    g_LoginUserName = name;
    return true;
}

// One button serves both ways: it logs out when the main dialog says someone is in, otherwise it
// tries the typed name and password. Strings 331 and 332 are the captions after a logout and after
// a login, and the main dialog's own login button gets the same one.
void CLogIn::OnLogin() {
    MainDialogLink* dialog = MainDialog();
    if (dialog && dialog->IsLoggedIn()) {
        dialog->Logout();
        // The next user starts with no rights.
        ResetLogin();
        const std::u16string caption = context_.String(331);
        login_->setText(QString::fromStdU16String(caption));
        userName_->clear();
        password_->clear();
        dialog->SetLoginButtonCaption(caption);
        return;
    }
    if (CheckLogin()) {
        // The typed password is not kept once it has done its work.
        password_->clear();
        // CheckLogin has stored the new level by now, before CompleteLogin opens the analysis
        // page.
        if (dialog) dialog->CompleteLogin();
        const std::u16string caption = context_.String(332);
        login_->setText(QString::fromStdU16String(caption));
        if (dialog) dialog->SetLoginButtonCaption(caption);
        return;
    }
    context_.Ask(this, context_.String(345), context_.String(331), plat::gui::MB_ICONQUESTION);
}

void CLogIn::OnClear() {
    userName_->clear();
    password_->clear();
}

void CLogIn::OnExit() {
    if (QelPtr<QelMeasurementControl> control = context_.SystemMeasurementControl()) control->SetLiveVideo(false);
    if (MainDialogLink* dialog = MainDialog()) dialog->ExitProgram();
}

// Off needs two presses. The first arms it, changes its colours and starts the timer; a second
// press within kOffArmedMs leaves the program. If none comes, OnOffTimer disarms the button and
// restores its colours.
void CLogIn::OnOff() {
    if (!offArmed_) {
        offArmed_ = true;
        offTimer_.start(kOffArmedMs);
        off_->SetNormalColors(0xFFFFFF, 0x0119DC, 0xFFFFFF);
        off_->SetActiveColors(0xFFFFFF, 0x858FDB, 0);
        off_->update();
        return;
    }
    offTimer_.stop();
    offArmed_ = false;
    // ExitProgram hides the window, posts the quit message and returns, so the power-off step
    // below is still reached.
    if (MainDialogLink* dialog = MainDialog()) dialog->ExitProgram();
    // Only an installation that allows it switches the computer off; elsewhere Off leaves the program.
    QelSystem* system = context_.system;
    if (system && system->GetSettingInt(u"user", u"General", kAllowPowerOffKey, 0) != 0) SystemPower::Current().PowerOff();
}

void CLogIn::OnOffTimer() {
    offTimer_.stop();
    offArmed_ = false;
    SetDefaultColors(off_);
    off_->update();
}

// Focus given to the page moves on to the login button, where Enter then acts as a press of it.
void CLogIn::focusInEvent(QFocusEvent* event) {
    CBaseForm::focusInEvent(event);
    login_->setFocus();
}
