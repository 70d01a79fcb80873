// Login decision and password prompts, user account rights and pages, the settings container's
// page switching, keyboard fields and the test-conditions tabs, against in-memory services.
#include "PageLayout.h"
#include "pages/SettingKeys.h"
#include "pages/PageContext.h"
#include "SetupFakes.h"
#include "pages/BaseForm.h"
#include "shell/ExternalViewLauncher.h"
#include "shell/GenericTextDlg.h"
#include "shell/GenericTextInputDlg.h"
#include "pages/K73Button.h"
#include "shell/K73FileDialog.h"
#include "shell/KeyBoardEdit.h"
#include "shell/Keyboard.h"
#include "shell/LogIn.h"
#include "shell/LoginState.h"
#include "shell/PasswordDlg.h"
#include "shell/SetupInst.h"
#include "shell/SystemPower.h"
#include "shell/TestCondition2.h"
#include "shell/UserFactorsPage.h"
#include "shell/UserAddView.h"
#include "shell/UserEditView.h"
#include "shell/UserManagementView.h"
#include "shell/ViewLauncher.h"
#include "keyboard/KeyboardControl.h"
#include "platform/gui/Controls.h"
#include "platform/gui/ScriptedPrompter.h"
#include "platform/gui/StringTable.h"
#include "platform/gui/TestApplication.h"
#include "platform/gui/TestInput.h"
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QTabBar>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <filesystem>

namespace {

// The pages as they run before a UI component exists: no engine, current mode or measurement control.
const PageContext kNoComponent;
// Factory pages are entered only at the factory login level.
PageContext FactoryLogin() {
    PageContext context;
    // The level comes through a callback that answers 0 whatever g_LoginLevel holds, so tests with
    // this context do not depend on who is logged in.
    context.loginLevel = [] { return 0; };
    return context;
}
const PageContext kFactoryComponent = FactoryLogin();

using plat::gui::FindControl;
using plat::gui::Tap;


// Much of the state under test is global: the login system, the prompter, the touch flag, the
// current page and the dialog runners. The fixture sets it before each test and puts it back
// afterwards, so that tests do not depend on their order.
class SetupTest : public ::testing::Test {
protected:
    // Runs once per suite, so again for UserPagesTest, which inherits it. The application object
    // comes first because Qt widgets cannot be created without one.
    static void SetUpTestSuite() {
        plat::gui::TestApplication();
        const auto scratch =
            std::filesystem::path(std::getenv("QUELVA_TEST_TMP") ? std::getenv("QUELVA_TEST_TMP") : "/tmp") / "setup";
        std::filesystem::create_directories(scratch);
        // The last argument overwrites a value already in the environment, so the registry is kept
        // in the scratch folder whatever the caller had set.
        setenv("QUELVA_REGISTRY", (scratch / "registry").c_str(), 1);
        // The tests compare captions with literal texts, so without the string table the
        // comparisons would mean nothing; a failed load ends the setup here.
        ASSERT_TRUE(plat::gui::StringTable::Instance().LoadFromFile(QStringLiteral(QUELVA_STRINGS_FILE)));
    }
    void SetUp() override {
        SetLoginSystem(&system_);
        prompter_ = std::make_shared<plat::gui::ScriptedPrompter>();
        // The previous prompter is kept for TearDown. The scripted one records message boxes,
        // which tests read through Boxes().
        oldPrompter_ = plat::gui::SetPrompter(prompter_);
        ResetLogin();
        CBaseForm::SetTouchPlatform(false);
        // Index -1 stands for no current page, so a page index left by an earlier test cannot
        // satisfy a check.
        SetCurrentSetupPage(nullptr, -1);
    }
    void TearDown() override {
        // system_ dies with the fixture, so the global pointer to it has to be cleared first.
        SetLoginSystem(nullptr);
        plat::gui::SetPrompter(oldPrompter_);
        // A keyboard runner may capture locals of the test by reference; left installed, it would
        // refer to variables that are gone.
        CKeyboard::SetRunner(nullptr);
        CBaseForm::SetTouchPlatform(false);
        SetCurrentSetupPage(nullptr, -1);
    }
    // Goes through click(), which does nothing on a disabled button, so tests also use it to show
    // that a disabled button has no effect. The ASSERT leaves only this helper; the calling test
    // goes on after a failure.
    static void Click(QWidget* parent, int id) {
        auto* button = FindControl<QAbstractButton>(parent, id);
        ASSERT_NE(button, nullptr) << id;
        button->click();
    }
    // The login page's context: the account store of the test.
    const PageContext& Accounts() {
        // Returns a reference to a member that is filled in here, so the context stays valid as
        // long as the fixture does.
        accounts_.system = &system_;
        return accounts_;
    }
    FakeSetupSystem system_;
    PageContext accounts_;
    std::shared_ptr<plat::gui::ScriptedPrompter> prompter_;
    std::shared_ptr<plat::gui::Prompter> oldPrompter_;
};

// Runs DecideLevel on a table, with the account store either empty or holding anna and bob. The
// results are 0, 1 or 2 for an accepted login and -1 for a refused one.
TEST_F(SetupTest, LoginDecidesTheLevelFromBuiltInAndStoredAccounts) {
    struct Case {
        bool storedAccounts;
        const char16_t* name;
        const char16_t* password;
        int level;
    };
    // Built-in names and passwords match exactly: "7PQ3TR" and "Quelva" are refused. Stored names
    // are exact too, but their passwords ignore case, so bob with "x" against the stored "X" gets
    // 2. The name "admi" takes the factory password only while the store is empty: 1 without
    // accounts, -1 once anna and bob exist.
    const Case cases[] = {
        {false, u"quelva", u"7pq3tr", 0},  {false, u"quelva", u"7PQ3TR", -1}, {false, u"Quelva", u"7pq3tr", -1},
        {false, u"Factory", u"5968", 0},   {true, u"Factory", u"5968", 0},    {false, u"quelva", u"3092", 2},
        {false, u"admi", u"5968", 1},      {true, u"admi", u"5968", -1},      {false, u"ADMI", u"5968", -1},
        {true, u"anna", u"SeCret", 1},     {true, u"anna", u"secret", 1},     {true, u"Anna", u"secret", -1},
        {true, u"anna", u"wrong", -1},     {false, u"anna", u"secret", -1},   {true, u"bob", u"x", 2},
    };
    for (const Case& c : cases) {
        // Cases switch between an empty and a filled store, so the accounts of the previous case
        // must go first.
        system_.users.clear();
        if (c.storedAccounts) {
            system_.AddStored(u"anna", u"secret", 1);
            system_.AddStored(u"bob", u"X", 2);
        }
        EXPECT_EQ(CLogIn::DecideLevel(&system_, c.name, c.password), c.level)
            << QString::fromStdU16String(c.name).toStdString() << " " << QString::fromStdU16String(c.password).toStdString();
    }
}

// One setting feeds four places: the Factory login, the "admi" login on an empty store, the
// factory prompt and the default administrator account. Changing it has to reach all of them, and
// the shipped password must stop working.
TEST_F(SetupTest, AChangedBuiltInPasswordReplacesTheShippedOne) {
    system_.SetPasswordSetting(u"UI", u"BuiltInFactoryPassword", u"n3w");
    EXPECT_EQ(CLogIn::DecideLevel(&system_, u"Factory", u"5968"), -1);
    EXPECT_EQ(CLogIn::DecideLevel(&system_, u"Factory", u"n3w"), 0);
    EXPECT_EQ(CLogIn::DecideLevel(&system_, u"admi", u"n3w"), 1);
    EXPECT_FALSE(CPasswordDlg::CheckLoginPassword(CPasswordDlg::kFactory, u"5968"));
    EXPECT_TRUE(CPasswordDlg::CheckLoginPassword(CPasswordDlg::kFactory, u"n3w"));
    // The default administrator takes the factory password as it is now.
    CUserManagementView list(0);
    // The store is still empty here, so by the end of these two calls the page has created the
    // default account itself.
    list.OnInitialUpdate();
    list.Refresh();
    // ASSERT rather than EXPECT, since the next line indexes the vector.
    ASSERT_EQ(system_.users.size(), 1u);
    EXPECT_EQ(system_.users[0].account.password, u"n3w");
}

// With the settings gone, CheckPasswordSetting answers -1. That is neither a match nor false when
// taken as a plain truth value, so this test catches a caller that accepts any non-zero answer.
TEST_F(SetupTest, WithoutItsSettingABuiltInPasswordMatchesNothing) {
    system_.passwords.clear();
    for (const char16_t* password : {u"7pq3tr", u"5968", u"3092", u""}) {
        EXPECT_EQ(CLogIn::DecideLevel(&system_, u"quelva", password), -1);
        EXPECT_EQ(CLogIn::DecideLevel(&system_, u"Factory", password), -1);
        EXPECT_EQ(CLogIn::DecideLevel(&system_, u"admi", password), -1);
    }
    // These are the prompt kinds that the next test shows accepting a password while their
    // settings exist.
    for (int kind : {0, 1, 3, 7, 8})
        for (const char16_t* password : {u"a", u"o", u"5968", u"3092", u"2481", u""})
            EXPECT_FALSE(CPasswordDlg::CheckLoginPassword(kind, password)) << kind;
}

// Each kind consults its own setting, so a password good for one prompt is refused by another:
// "2481" opens kind 8, but "5968" does not. The comparison is case-sensitive, as "A" for kind 1
// shows. Kind 5 refuses even the factory password.
TEST_F(SetupTest, PasswordPromptKindsCheckTheirOwnPassword) {
    struct Case {
        int kind;
        const char16_t* entered;
        bool ok;
    };
    const Case cases[] = {{3, u"5968", true},  {8, u"2481", true},  {8, u"5968", false}, {7, u"3092", true},
                          {1, u"a", true},     {1, u"A", false},    {0, u"o", true},     {0, u"a", false},
                          {5, u"5968", false}, {5, u"", false}};
    for (const Case& c : cases) EXPECT_EQ(CPasswordDlg::CheckLoginPassword(c.kind, c.entered), c.ok) << c.kind;
    // Kind 0 falls back to the operator password "o" only while user/operator is not set. Once the
    // setting exists it replaces the fallback, and "o" no longer works.
    system_.SetPasswordSetting(u"user", u"operator", u"op1");
    EXPECT_FALSE(CPasswordDlg::CheckLoginPassword(0, u"o"));
    EXPECT_TRUE(CPasswordDlg::CheckLoginPassword(0, u"op1"));
}

// The runner takes the place of the modal loop and plays the user: one wrong attempt, then the
// right one, both within a single DoModal.
TEST_F(SetupTest, PasswordPromptEndsOnlyWithTheRightPassword) {
    CPasswordDlg dialog(CPasswordDlg::kEngineer, nullptr);
    std::vector<std::u16string> results;
    CPasswordDlg::SetRunner([&](CPasswordDlg& d) {
        EXPECT_EQ(d.Prompt()->text(), QStringLiteral("Введите инженерный пароль"));
        EXPECT_EQ(d.PasswordEdit()->echoMode(), QLineEdit::Password);
        d.PasswordEdit()->setText(QStringLiteral("1111"));
        d.OnOK();
        // Read between the two attempts, so it captures what the refused one left in the field.
        results.push_back(d.PasswordEdit()->text().toStdU16String());
        d.PasswordEdit()->setText(QStringLiteral("2481"));
        d.OnOK();
        return d.result();
    });
    EXPECT_EQ(dialog.DoModal(), 1);
    // The runner is static and captures the local results by reference, so it must be removed
    // before the test ends.
    CPasswordDlg::SetRunner(nullptr);
    // Exactly one box for two attempts: the accepted password brings up no message.
    ASSERT_EQ(prompter_->Boxes().size(), 1u);
    EXPECT_EQ(prompter_->Boxes()[0].text, u"Неверный пароль");
    EXPECT_EQ(results, std::vector<std::u16string>{u""});
}

// Follows one page object through a refused login, an accepted one and a logout. The same button
// serves both ways, and its caption changes with the state.
TEST_F(SetupTest, LoginPageLogsInOutAndResetsTheLevel) {
    RecordingSetupDialog dialog;
    CLogIn page(Accounts());
    page.SetMainDialog(&dialog);
    page.OnInitialUpdate();
    // Level 2 is what holds while nobody is logged in; the logout below returns to it.
    EXPECT_EQ(g_LoginLevel, 2);
    page.UserNameEdit()->setText(QStringLiteral("Factory"));
    page.PasswordEdit()->setText(QStringLiteral("bad"));
    Click(&page, CLogIn::kLoginButton);
    ASSERT_EQ(prompter_->Boxes().size(), 1u);
    EXPECT_EQ(prompter_->Boxes()[0].text, u"Невер. Имя польз./Пароль");
    // After a refusal the typed name stays, so that only the password has to be entered again.
    EXPECT_EQ(page.UserNameEdit()->text(), QStringLiteral("Factory"));

    page.PasswordEdit()->setText(QStringLiteral("5968"));
    Click(&page, CLogIn::kLoginButton);
    EXPECT_EQ(g_LoginLevel, 0);
    EXPECT_EQ(g_LoginUserName, u"Factory");
    EXPECT_EQ(dialog.caption, u"Выход");
    EXPECT_EQ(page.LoginButton()->text(), QStringLiteral("Выход"));

    // The second press on the same button now means logout, because somebody is logged in.
    Click(&page, CLogIn::kLoginButton);
    // The exact list also proves that the refused login told the main dialog nothing.
    EXPECT_EQ(dialog.calls, (std::vector<std::string>{"CompleteLogin", "Logout"}));
    EXPECT_EQ(g_LoginLevel, 2);
    EXPECT_TRUE(g_LoginUserName.empty());
    EXPECT_TRUE(page.UserNameEdit()->text().isEmpty());
    EXPECT_TRUE(page.PasswordEdit()->text().isEmpty());
    EXPECT_EQ(dialog.caption, u"Вход");
}

// Counts the requests instead of switching the machine off, and reports success.
class RecordingPower : public SystemPower {
public:
    bool PowerOff() override {
        ++calls;
        return true;
    }
    int calls = 0;
};

// The first press only arms the button, the timer disarms it, and a second press while armed acts.
// What that action is depends on a setting: leave the program by default, or power off where it is
// allowed.
TEST_F(SetupTest, OffNeedsTwoPressesAndSwitchesOffOnlyWhereAllowed) {
    // Replace hands back the power object in use, which the last line reinstalls; otherwise later
    // tests would keep the counting one.
    auto power = std::make_shared<RecordingPower>();
    auto old = SystemPower::Replace(power);
    RecordingSetupDialog dialog;
    CLogIn page(Accounts());
    page.SetMainDialog(&dialog);
    CBaseForm::SetTouchPlatform(true);
    page.OnInitialUpdate();

    page.OnOff();
    EXPECT_TRUE(page.IsOffArmed());
    // GetNormalColors fills three output arguments, but only the face is compared, as it tells an
    // armed button from a disarmed one.
    CK73Button::COLORREF frame = 0, face = 0, text = 0;
    page.OffButton()->GetNormalColors(frame, face, text);
    EXPECT_EQ(face, 0x0119DCu);
    // The timer handler is called directly, so the test need not wait for real time to pass.
    page.OnOffTimer();
    EXPECT_FALSE(page.IsOffArmed());
    page.OffButton()->GetNormalColors(frame, face, text);
    EXPECT_EQ(face, 0x83453Bu);

    // Starts from the disarmed state again, so both presses are needed: one arms, the other acts.
    page.OnOff();
    page.OnOff();
    EXPECT_EQ(power->calls, 0);
    EXPECT_EQ(dialog.calls, std::vector<std::string>{"ExitProgram"});

    // Set after the page was created and already used, so the page has to pick up the permission
    // without being rebuilt. The fake files it under "General/" plus the key.
    system_.SetSettingInt(u"user", u"General", CLogIn::kAllowPowerOffKey, 1);
    page.OnOff();
    page.OnOff();
    EXPECT_EQ(power->calls, 1);
    SystemPower::Replace(old);
}

// Checks RightsFor alone, with neither page nor store. A smaller level number means more rights: 0
// is Factory, 1 administrator, 2 user.
TEST(UserRightsTest, TheLoggedInLevelDecidesEditAndDeletePerAccount) {
    struct Case {
        int login;
        const char16_t* loginName;
        const char16_t* account;
        bool found;
        int accountLevel;
        bool edit;
        bool remove;
    };
    // Factory may change anna and boss freely. An administrator cannot touch a level 0 account,
    // and a user may edit only his own. Nobody in the table may delete his own account or the
    // default "admi", whose name matches in any case: for anna, "ADMI" gives edit but no delete.
    // An account that was not found (ghost) leaves both rights on.
    const Case cases[] = {
        {0, u"Factory", u"anna", true, 2, true, true},   {0, u"Factory", u"boss", true, 0, true, true},
        {1, u"anna", u"boss", true, 0, false, false},    {1, u"anna", u"bob", true, 2, true, true},
        {1, u"anna", u"anna", true, 1, true, false},     {1, u"anna", u"ADMI", true, 1, true, false},
        {0, u"Factory", u"admi", true, 1, true, false},  {2, u"bob", u"bob", true, 2, true, false},
        {2, u"bob", u"anna", true, 1, false, false},     {1, u"anna", u"ghost", false, 3, true, true},
    };
    for (const Case& c : cases) {
        const auto rights = CUserManagementView::RightsFor(c.login, c.loginName, c.account, c.found, c.accountLevel);
        EXPECT_EQ(rights.edit, c.edit) << c.login << " " << QString::fromStdU16String(c.account).toStdString();
        EXPECT_EQ(rights.remove, c.remove) << c.login << " " << QString::fromStdU16String(c.account).toStdString();
    }
    // Level numbers outside the known ones get a name too, rather than failing.
    EXPECT_EQ(UserLevelToName(7), u"Unknown");
    EXPECT_EQ(UserLevelFromName(u"aDmIn"), 1);
    // A text that names no level gives 3, the number the ghost case above carries, while known
    // names match in any case.
    EXPECT_EQ(UserLevelFromName(u"root"), 3);
}

// Runs the user pages inside a real settings container on top of the in-memory store. Tests act as
// a given user by setting g_LoginLevel and g_LoginUserName directly and then showing a page.
class UserPagesTest : public SetupTest {
protected:
    void SetUp() override {
        // The base goes first: the container's pages find the login system and the prompter
        // already in place.
        SetupTest::SetUp();
        setup_ = std::make_unique<CSetupInst>(kNoComponent);
        setup_->resize(800, 500);
        setup_->OnInitialUpdate();
        // Needed for the isVisible() checks, since Qt reports a child as visible only when its
        // parents are shown.
        setup_->show();
    }
    void TearDown() override {
        // The container and its pages go before the base clears the login system they work with.
        setup_.reset();
        SetupTest::TearDown();
    }
    // Replaces the selection instead of adding to it. Rows follow the current list, so they shift
    // after a delete, and a row past the end would yield a null item.
    void Select(const std::vector<int>& rows) {
        QTreeWidget* list = setup_->UserManagement()->List();
        list->clearSelection();
        for (int row : rows) list->topLevelItem(row)->setSelected(true);
    }
    // Qt's isEnabled() is also false when a parent is disabled. The control must exist, as the
    // lookup result is used unchecked.
    bool Enabled(QWidget* page, int id) { return FindControl<QWidget>(page, id)->isEnabled(); }
    std::unique_ptr<CSetupInst> setup_;
};

TEST_F(UserPagesTest, AnEmptyStoreGetsTheDefaultAdministratorWhichStaysAnAdministrator) {
    // Set before the page is shown, because the page works out its buttons and contents for the
    // current login.
    g_LoginLevel = 1;
    setup_->ShowPage(8, true);
    QTreeWidget* list = setup_->UserManagement()->List();
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("admi"));
    EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral("Admin"));
    EXPECT_EQ(system_.users[0].account.password, u"5968");

    // Lowers the account behind the page's back. Going to page 3 and returning makes page 8 load
    // again, and this lifts the default administrator from 2 back to 1.
    system_.users[0].account.level = 2;
    setup_->ShowPage(3, true);
    setup_->ShowPage(8, true);
    EXPECT_EQ(system_.users[0].account.level, 1);
}

TEST_F(UserPagesTest, DeleteRemovesEverySelectedAccountThatMayBeDeletedAndNoOther) {
    // Rows 0 to 4 hold a1 to a5, and a1 is the one logged in.
    for (const char16_t* name : {u"a1", u"a2", u"a3", u"a4", u"a5"}) system_.AddStored(name, u"p", 2);
    g_LoginLevel = 1;
    g_LoginUserName = u"a1";
    setup_->ShowPage(8, true);
    CUserManagementView* page = setup_->UserManagement();
    // Rows 2 and 3 are a3 and a4; afterwards a1, a2 and a5 remain as rows 0 to 2.
    Select({2, 3});
    EXPECT_TRUE(Enabled(page, CUserManagementView::kDeleteButton));
    Click(page, CUserManagementView::kDeleteButton);
    EXPECT_EQ(system_.deleted, (std::vector<std::u16string>{u"a3", u"a4"}));
    EXPECT_EQ(page->List()->topLevelItemCount(), 3);

    // One of the selection is the logged-in account: Delete is off, and never deletes it.
    system_.deleted.clear();
    Select({0, 1});
    EXPECT_FALSE(Enabled(page, CUserManagementView::kDeleteButton));
    // Called directly, because a click on the disabled button would do nothing. The handler checks
    // each account itself: a2 goes, while the logged-in a1 stays.
    page->OnDelete();
    EXPECT_EQ(system_.deleted, (std::vector<std::u16string>{u"a2"}));
    ASSERT_NE(system_.Find(u"a1"), nullptr);

    system_.deleteRefused = {u"a5"};
    // The list now holds a1 and a5, so row 1 is the account the store refuses to delete. It must
    // still be listed afterwards, hence the count of 2.
    Select({1});
    page->OnDelete();
    EXPECT_EQ(page->List()->topLevelItemCount(), 2);
}

TEST_F(UserPagesTest, AnAdministratorCannotTouchAFactoryAccountAndAUserOnlyEditsHisOwn) {
    system_.AddStored(u"boss", u"p", 0);
    system_.AddStored(u"bob", u"p", 2);
    g_LoginLevel = 1;
    g_LoginUserName = u"anna";
    setup_->ShowPage(8, true);
    CUserManagementView* page = setup_->UserManagement();
    EXPECT_TRUE(Enabled(page, CUserManagementView::kAddButton));
    // Row 0 is boss with level 0, which is out of an administrator's reach; row 1 is bob.
    Select({0});
    EXPECT_FALSE(Enabled(page, CUserManagementView::kEditButton));
    EXPECT_FALSE(Enabled(page, CUserManagementView::kDeleteButton));
    // A Factory account among several selected keeps Delete off.
    Select({0, 1});
    EXPECT_FALSE(Enabled(page, CUserManagementView::kDeleteButton));

    g_LoginLevel = 2;
    g_LoginUserName = u"bob";
    // The login changed while page 8 was showing. Leaving it and coming back makes the page apply
    // the new rights to its buttons.
    setup_->ShowPage(3, true);
    setup_->ShowPage(8, true);
    EXPECT_FALSE(Enabled(page, CUserManagementView::kAddButton));
    Select({0});
    EXPECT_FALSE(Enabled(page, CUserManagementView::kEditButton));
    Select({1});
    EXPECT_TRUE(Enabled(page, CUserManagementView::kEditButton));
    EXPECT_FALSE(Enabled(page, CUserManagementView::kDeleteButton));
    Click(page, CUserManagementView::kEditButton);
    // Page 11 is the edit page, reached here through the button and not by a direct ShowPage.
    EXPECT_EQ(GetCurrentSetupPageIndex(), 11);
    auto* combo = FindControl<QComboBox>(setup_->UserEdit(), CUserEditView::kLevelCombo);
    // A plain user is offered only his own level and cannot change it, so editing his account is
    // no way to raise his rights.
    EXPECT_EQ(combo->count(), 1);
    EXPECT_EQ(combo->currentText(), QStringLiteral("User"));
    EXPECT_FALSE(combo->isEnabled());
}

TEST_F(UserPagesTest, EditNeverShowsTheStoredPasswordAndEmptyFieldsKeepIt) {
    system_.AddStored(u"admi", u"secret", 1);
    system_.AddStored(u"bob", u"bobpw", 2);
    g_LoginLevel = 0;
    g_LoginUserName = u"Factory";
    setup_->ShowPage(8, true);
    // Row 1 is bob. The edit page takes its account from this selection when it is shown.
    Select({1});
    setup_->ShowPage(11, true);
    CUserEditView* edit = setup_->UserEdit();
    auto* password = FindControl<QLineEdit>(edit, CUserEditView::kPasswordEdit);
    auto* confirm = FindControl<QLineEdit>(edit, CUserEditView::kConfirmEdit);
    auto* combo = FindControl<QComboBox>(edit, CUserEditView::kLevelCombo);
    EXPECT_TRUE(password->text().isEmpty());
    EXPECT_TRUE(confirm->text().isEmpty());
    EXPECT_TRUE(combo->isEnabled());
    EXPECT_EQ(combo->count(), 3);
    combo->setCurrentText(QStringLiteral("Admin"));
    // The confirmation is still empty, so the two fields differ and Save goes off. With both
    // fields empty Save is on again, as that means keeping the password.
    password->setText(QStringLiteral("x"));
    EXPECT_FALSE(Enabled(edit, CUserEditView::kSaveButton));
    password->clear();
    EXPECT_TRUE(Enabled(edit, CUserEditView::kSaveButton));
    Click(edit, CUserEditView::kSaveButton);
    EXPECT_EQ(GetCurrentSetupPageIndex(), 8);
    // The level changed from 2 to 1 while the password survived, the empty fields having been
    // taken as no change.
    EXPECT_EQ(system_.Find(u"bob")->account.password, u"bobpw");
    EXPECT_EQ(system_.Find(u"bob")->account.level, 1);

    Select({0});
    setup_->ShowPage(11, true);
    // Row 0 is the default administrator: even Factory cannot change its level. The combo found
    // earlier is still good, as the container reuses the page.
    EXPECT_FALSE(combo->isEnabled());
}

TEST_F(UserPagesTest, AddNeedsAllThreeTextsAndRefusesAnExistingName) {
    system_.AddStored(u"bob", u"bobpw", 2);
    g_LoginLevel = 1;
    setup_->ShowPage(12, true);
    CUserAddView* add = setup_->UserAdd();
    auto* name = FindControl<QLineEdit>(add, CUserAddView::kNameEdit);
    auto* password = FindControl<QLineEdit>(add, CUserAddView::kPasswordEdit);
    auto* confirm = FindControl<QLineEdit>(add, CUserAddView::kConfirmEdit);
    // A new account starts out at the lowest rights unless another level is picked.
    EXPECT_EQ(FindControl<QComboBox>(add, CUserAddView::kLevelCombo)->currentText(), QStringLiteral("User"));
    struct Case {
        const char* name;
        const char* password;
        const char* confirm;
        bool enabled;
    };
    // One obstacle at a time: no name, no password, two passwords that differ, and then a complete
    // entry.
    const Case cases[] = {{"", "p", "p", false}, {"n", "", "", false}, {"n", "p", "q", false}, {"n", "p", "p", true}};
    for (const Case& c : cases) {
        name->setText(QString::fromUtf8(c.name));
        password->setText(QString::fromUtf8(c.password));
        confirm->setText(QString::fromUtf8(c.confirm));
        EXPECT_EQ(Enabled(add, CUserAddView::kAddButton), c.enabled) << c.name << c.password << c.confirm;
    }
    // Password and confirmation still hold "p" from the last case, so the taken name is the only
    // reason for the refusal.
    name->setText(QStringLiteral("bob"));
    Click(add, CUserAddView::kAddButton);
    ASSERT_EQ(prompter_->Boxes().size(), 1u);
    // The stored password is compared to show that the refused entry did not overwrite the
    // account; the page also stays open for another name.
    EXPECT_EQ(system_.Find(u"bob")->account.password, u"bobpw");
    EXPECT_EQ(GetCurrentSetupPageIndex(), 12);

    name->setText(QStringLiteral("carl"));
    Click(add, CUserAddView::kAddButton);
    ASSERT_NE(system_.Find(u"carl"), nullptr);
    EXPECT_EQ(system_.Find(u"carl")->account.level, 2);
    EXPECT_EQ(GetCurrentSetupPageIndex(), 8);
}

// A page that declines to be entered, to drive the container's refusal path.
class RefusingPage : public CSetupBaseFormView {
public:
    bool EnterPage() override { return false; }
};

// Page numbers index a fixed table of 47 entries. Some of them, such as 4 and 45, have no page
// behind them, so callers of Page() must expect null.
TEST_F(UserPagesTest, ShowPageSwitchesPagesAndRecordsThePreviousOne) {
    EXPECT_EQ(CSetupInst::PageTable().size(), 47u);
    EXPECT_EQ(setup_->Page(4), nullptr);
    EXPECT_EQ(setup_->Page(45), nullptr);
    EXPECT_NE(setup_->Page(46), nullptr);
    EXPECT_EQ(setup_->MenuList()->count(), 9);
    EXPECT_EQ(setup_->Page(29)->TemplateId(), 713);

    setup_->ShowPage(11, true);
    setup_->ShowPage(8, true);
    EXPECT_TRUE(setup_->Page(8)->isVisible());
    EXPECT_FALSE(setup_->Page(11)->isVisible());
    // The page left behind becomes the previous one: 11 was showing when 8 was asked for.
    EXPECT_EQ(setup_->PreviousPageIndex(), 11);
    // Entry 4 has no page, so 8 stays current and visible, yet the previous index still moves from
    // 11 to 8.
    setup_->ShowPage(4, true);
    EXPECT_EQ(setup_->PreviousPageIndex(), 8);
    EXPECT_EQ(GetCurrentSetupPageIndex(), 8);
    EXPECT_TRUE(setup_->Page(8)->isVisible());
}

TEST_F(UserPagesTest, APageThatRefusesToEnterLeavesTheCurrentPage) {
    // Installed before the container is built, so that its page 13 comes from this creator.
    CSetupInst::SetPageCreator(13, [](QWidget*) { return new RefusingPage; });
    // A container of its own, since setup_ already has its pages. The factory context keeps the
    // login level from being the reason for the refusal.
    CSetupInst container(kFactoryComponent);
    container.OnInitialUpdate();
    container.show();
    container.ShowPage(3, true);
    container.ShowPage(13, true);
    EXPECT_EQ(GetCurrentSetupPageIndex(), 3);
    EXPECT_TRUE(container.Page(3)->isVisible());
    EXPECT_FALSE(container.Page(13)->isVisible());
    // The creator table is static; left in place, it would give later containers the refusing
    // page.
    CSetupInst::SetPageCreator(13, nullptr);
}

// Each case opens one page with a return target, moves on to a second page and goes back. Either a
// main dialog call or a page change must follow.
TEST_F(UserPagesTest, BackReturnsWhereThePageWasOpenedFrom) {
    struct Case {
        int returnTarget;
        std::vector<int> shown;
        std::string dialogCall;
        int page;
    };
    // With target 0, page 13 returns to the page before it (5 or 3), page 18 goes to 5 even when
    // opened from 3, and page 7 leaves for the Data view. Targets 2 and 3 lead out of the settings
    // to Data and Analysis; the settings page index then stays at 13.
    const Case cases[] = {
        {0, {5, 18}, "", 5}, {0, {3, 18}, "", 5},      {0, {5, 13}, "", 5},          {0, {3, 13}, "", 3},
        {0, {3, 7}, "Data", 7}, {2, {3, 13}, "Data", 13}, {3, {3, 13}, "Analysis", 13},
    };
    // Declared before the container that is given its address, so it is destroyed after it.
    RecordingSetupDialog dialog;
    CSetupInst factory(kFactoryComponent);
    factory.resize(800, 500);
    factory.OnInitialUpdate();
    factory.show();
    factory.SetMainDialog(&dialog);
    for (const Case& c : cases) {
        dialog.calls.clear();
        // OpenPage sets the return target along with the first page; the ShowPage that follows
        // must leave that target in force.
        factory.OpenPage(c.shown[0], c.returnTarget, 0, nullptr);
        factory.ShowPage(c.shown[1], true);
        factory.NavigateBack();
        // Only the first recorded call is compared, with an empty text standing for none.
        EXPECT_EQ(dialog.calls.empty() ? std::string() : dialog.calls[0], c.dialogCall) << c.shown[1];
        EXPECT_EQ(GetCurrentSetupPageIndex(), c.page) << c.shown[1];
    }
}

// Is both a form the container can show and the interface it talks to, so a test sees what the
// conditions page tells its user-factor page without the real one.
class RecordingUserFactors : public CSetupBaseFormView, public UserFactorsPage {
public:
    void SetUnitIndex(int unit) override { units.push_back(unit); }
    void SetRestrictedMode(bool on) override { restricted = on; }
    void CheckDisplayDensity() override { ++densityChecks; }
    // Keeps the whole sequence of units; the tests look at the latest.
    std::vector<int> units;
    bool restricted = false;
    int densityChecks = 0;
};

// The test conditions, shown, over a user-factor page that records what it is told.
std::unique_ptr<CTestCondition2> ConditionsRecordingUserFactors(RecordingUserFactors*& userFactors) {
    // The lambda writes the page it creates through the caller's pointer, which gives the test
    // access to it.
    CTestCondition2::SetOptionCreator(CTestCondition2::UserFactors, [&userFactors](QWidget*) {
        userFactors = new RecordingUserFactors;
        return userFactors;
    });
    auto page = std::make_unique<CTestCondition2>(kNoComponent);
    page->OnInitialUpdate();
    // The creator is static and refers to the caller's variable, so it is removed as soon as the
    // page has been built.
    CTestCondition2::SetOptionCreator(CTestCondition2::UserFactors, nullptr);
    page->show();
    return page;
}

class CountingView : public ExternalView {
public:
    // Static, because the provider makes a new view on each call and a count per object would be
    // lost.
    static inline int shown = 0;
    void ShowView(int& state) override {
        ++shown;
        state = 1;
    }
    std::u16string GetViewTitle() override { return u"Outside view"; }
};

// Covers a menu entry that does not lead to a settings page: launching it runs the outside view
// and then puts the selection back on the page still showing.
TEST_F(SetupTest, TheExternalMenuEntryRunsTheOutsideViewAndKeepsTheLastPageSelected) {
    SetExternalViewProvider([]() -> std::shared_ptr<ExternalView> { return std::make_shared<CountingView>(); });
    RecordingUserFactors* userFactors = nullptr;
    CTestCondition2::SetOptionCreator(CTestCondition2::UserFactors, [&](QWidget*) {
        userFactors = new RecordingUserFactors;
        return userFactors;
    });
    CSetupInst container(kNoComponent);
    // The provider must be installed by now, as the menu is filled here. It can be removed right
    // after, and the entry still works.
    container.OnInitialUpdate();
    SetExternalViewProvider(nullptr);
    CTestCondition2::SetOptionCreator(CTestCondition2::UserFactors, nullptr);
    container.show();
    QListWidget* menu = container.MenuList();
    // One more than the nine entries the menu has without an outside view.
    ASSERT_EQ(menu->count(), 10);
    EXPECT_EQ(menu->item(9)->text(), QStringLiteral("Outside view"));
    EXPECT_EQ(menu->item(7)->text(), QStringLiteral("Управление польз."));

    menu->item(7)->setSelected(true);
    // True reports that a settings page was shown; the outside view below gives false. The menu
    // row is not the page number: row 7 leads to page 8.
    EXPECT_TRUE(container.LaunchSelectedMenuItem(true));
    EXPECT_EQ(GetCurrentSetupPageIndex(), 8);

    menu->clearSelection();
    menu->item(9)->setSelected(true);
    container.ShowPage(-1, true);  // re-launching never runs the outside view
    EXPECT_EQ(CountingView::shown, 0);
    EXPECT_FALSE(container.LaunchSelectedMenuItem(true));
    EXPECT_EQ(CountingView::shown, 1);
    ASSERT_NE(userFactors, nullptr);
    // The density is checked again once after the outside view has run.
    EXPECT_EQ(userFactors->densityChecks, 1);
    // The selection returns to row 7, so the menu again agrees with page 8, which never left.
    EXPECT_TRUE(menu->item(7)->isSelected());
    EXPECT_FALSE(menu->item(9)->isSelected());
    EXPECT_EQ(GetCurrentSetupPageIndex(), 8);
}

// m_strText carries the text in and out. The field may be edited freely, but the member changes
// only when the dialog ends with OK.
TEST_F(SetupTest, TheTextPromptGivesTheEnteredTextOnlyOnOk) {
    CGenericTextDlg dialog(u"Название", u"Введите имя", nullptr);
    dialog.m_strText = u"old";
    CGenericTextDlg::SetRunner([](CGenericTextDlg& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Название"));
        EXPECT_EQ(FindControl<QLabel>(&d, CGenericTextDlg::kPrompt)->text(), QStringLiteral("Введите имя"));
        EXPECT_EQ(d.Edit()->text(), QStringLiteral("old"));
        d.Edit()->setText(QStringLiteral("new"));
        d.reject();
        return d.result();
    });
    // DoModal reports 2 for a cancelled prompt, not Qt's Rejected value of 0, so callers should
    // compare with 1 for OK.
    EXPECT_EQ(dialog.DoModal(), 2);
    EXPECT_EQ(dialog.m_strText, u"old");
    CGenericTextDlg::SetRunner([](CGenericTextDlg& d) {
        d.Edit()->setText(QStringLiteral("new"));
        d.OnOK();
        return d.result();
    });
    EXPECT_EQ(dialog.DoModal(), 1);
    CGenericTextDlg::SetRunner(nullptr);
    EXPECT_EQ(dialog.m_strText, u"new");
}

TEST_F(UserPagesTest, TheTextInputPageReturnsTheTextOnlyAfterSave) {
    CGenericTextInputDlg* input = setup_->TextInput();
    input->SetPrompt(u"Имя метода");
    // Both Back and Save need a page to go to; the caller names it here before showing the input
    // page.
    input->m_nReturnPage = 3;
    input->Edit()->setText(QStringLiteral("old"));
    setup_->ShowPage(36, true);
    input->Edit()->setText(QStringLiteral("typed"));
    Click(input, CGenericTextInputDlg::kBackButton);
    EXPECT_FALSE(input->m_bSaved);
    // GetText stays empty after Back although the field holds "typed", so a caller cannot mistake
    // abandoned input for a result.
    EXPECT_TRUE(input->GetText().empty());
    EXPECT_EQ(GetCurrentSetupPageIndex(), 3);
    // Shown again without typing anything: the field kept its text, and Save now releases it.
    setup_->ShowPage(36, true);
    Click(input, CGenericTextInputDlg::kSaveButton);
    EXPECT_TRUE(input->m_bSaved);
    EXPECT_EQ(input->GetText(), u"typed");
}

// Taps one field four times: on the desktop, on the touch platform, with its keyboard turned off,
// and with the keyboard cancelled. The runner's counter tells whether a keyboard opened.
TEST_F(SetupTest, KeyboardFieldsOpenTheKeyboardOnlyOnTheTouchPlatform) {
    QWidget parent;
    auto* field = new CKeyBoardEdit(&parent);
    field->m_strPrompt = u"Пароль:";
    field->SetPasswordMode(true);
    field->setText(QStringLiteral("ab"));
    parent.show();
    int runs = 0;
    CKeyboard::SetRunner([&](CKeyboard& keyboard) {
        ++runs;
        EXPECT_EQ(FindControl<QLabel>(&keyboard, CKeyboard::kPromptLabel)->text(), QStringLiteral("Пароль:"));
        EXPECT_EQ(keyboard.EditLine()->echoMode(), QLineEdit::Password);
        EXPECT_EQ(keyboard.EditLine()->selectedText(), QStringLiteral("ab"));
        // The keyboard opens with the whole text selected, so a key would replace it. Dropping the
        // selection makes "c" append, turning "ab" into "abc".
        keyboard.EditLine()->deselect();
        keyboard.Control()->PressKey(QStringLiteral("c"));
        keyboard.Control()->PressKey(QStringLiteral("Enter"));
        return keyboard.result();
    });

    Tap(field);
    EXPECT_EQ(runs, 0);
    // Without a window system that activates windows, no widget gets the focus; the second
    // condition keeps the test usable there.
    EXPECT_TRUE(field->hasFocus() || !QApplication::focusWindow());
    EXPECT_EQ(field->text(), QStringLiteral("ab"));

    CBaseForm::SetTouchPlatform(true);
    Tap(field);
    // The captured counter goes to 1 here and must stay there when the field's own switch turns
    // the keyboard off.
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(field->text(), QStringLiteral("abc"));

    field->SetKeyboardEnabled(false);
    Tap(field);
    EXPECT_EQ(runs, 1);

    field->SetKeyboardEnabled(true);
    // Types and then cancels: the "x" reaches only the keyboard's own line, and the field keeps
    // "abc".
    CKeyboard::SetRunner([&](CKeyboard& keyboard) {
        keyboard.Control()->PressKey(QStringLiteral("x"));
        FindControl<QAbstractButton>(&keyboard, CKeyboard::kCancelButton)->click();
        return keyboard.result();
    });
    Tap(field);
    EXPECT_EQ(field->text(), QStringLiteral("abc"));
}

TEST_F(SetupTest, EnterTypedIntoTheKeyboardLineConfirms) {
    CKeyboard keyboard;
    keyboard.SetText(u"12");
    CKeyboard::SetRunner([](CKeyboard& k) {
        k.EditLine()->setText(QStringLiteral("123"));
        // Sends a key release and no press, so confirmation has to hang on the release of Enter.
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(k.EditLine(), &release);
        // Lets work that was queued by the key event run before the result is read.
        QCoreApplication::processEvents();
        return k.result();
    });
    EXPECT_EQ(keyboard.DoModal(), 1);
    EXPECT_EQ(keyboard.GetText(), u"123");
    KeyboardControl control;
    // Only the key panel itself counts as a keyboard window; the line being edited does not, and
    // null is accepted and gives false.
    EXPECT_TRUE(CKeyboard::IsKeyboardWindow(&control));
    EXPECT_FALSE(CKeyboard::IsKeyboardWindow(keyboard.EditLine()));
    EXPECT_FALSE(CKeyboard::IsKeyboardWindow(nullptr));
}

TEST_F(SetupTest, FileDialogFiltersAndScriptedChoice) {
    // The filter text holds pairs of description and pattern split by "|" and ends with "||". A
    // description that already names its pattern is kept as it is. Otherwise the pattern is added
    // in brackets, its semicolons turned into spaces: "Reports" and "*.pdf;*.txt" become "Reports
    // (*.pdf *.txt)".
    EXPECT_EQ(CK73FileDialog::NameFilters(u"Comma Separated Files (*.csv)|*.csv||"),
              QStringList{QStringLiteral("Comma Separated Files (*.csv)")});
    EXPECT_EQ(CK73FileDialog::NameFilters(u"Reports|*.pdf;*.txt|All|*.*||"),
              (QStringList{QStringLiteral("Reports (*.pdf *.txt)"), QStringLiteral("All (*.*)")}));
    const auto folder =
        std::filesystem::path(std::getenv("QUELVA_TEST_TMP") ? std::getenv("QUELVA_TEST_TMP") : "/tmp") / "setup" / "files";
    std::filesystem::create_directories(folder);
    CK73FileDialog dialog(false, u"csv", u"", 0, u"Comma Separated Files (*.csv)|*.csv||", nullptr);
    dialog.setDirectory(QString::fromStdString(folder.string()));
    // On the touch platform a tap on the name field opens the keyboard, whose runner below enters
    // "report" and confirms.
    CBaseForm::SetTouchPlatform(true);
    CKeyboard::SetRunner([](CKeyboard& k) {
        k.EditLine()->setText(QStringLiteral("report"));
        k.Confirm();
        return k.result();
    });
    CK73FileDialog::SetRunner([](CK73FileDialog& d) {
        d.show();
        Tap(d.FileNameEdit());
        EXPECT_EQ(d.FileNameEdit()->text(), QStringLiteral("report"));
        // QFileDialog declares accept() protected, so it is invoked by name through the
        // meta-object.
        QMetaObject::invokeMethod(&d, "accept");
        return d.result();
    });
    EXPECT_EQ(dialog.DoModal(), 1);
    CK73FileDialog::SetRunner(nullptr);
    // The default extension is added to a name typed without one: "report" in the folder comes
    // back as report.csv.
    EXPECT_EQ(QString::fromStdU16String(dialog.GetPathName()),
              QString::fromStdString((folder / "report.csv").string()));
}


// Rebuilds the tabs of one page for several modes and compares captions and order. Mode number,
// mode values, system values, control flags and the packaging switch all have a say.
TEST_F(SetupTest, TestConditionTabsFollowTheMode) {
    RecordingUserFactors* userFactors = nullptr;
    const auto conditions = ConditionsRecordingUserFactors(userFactors);
    CTestCondition2& page = *conditions;

    struct Case {
        int id;
        std::map<int, int> values;
        std::map<int, int> system;
        bool camera;
        bool collimator;
        int packaging;
        QStringList tabs;
    };
    using namespace keys;
    // "Test Time" comes first in each case. Mode 28 shows two tabs with the same caption, since
    // the two user-factor kinds get a tab each. Mode 26 sets the base-specific value without the
    // system value that mode 28 has, and gets no user-factor tab.
    const Case cases[] = {
        {24,
         {{ModeUserFactors, 1}},
         {},
         false,
         false,
         0,
         {"Test Time", "Пользоват.Фактор", "Пользоват.настройки"}},
        {22, {}, {{SystemPbInCoating, 1}}, false, false, 0, {"Test Time", "Настройки RoHS", "Pb на поверх."}},
        {15,
         {{ModeGoldKaratSupported, 1}, {ModeSoilBeamOption, 1}},
         {},
         false,
         false,
         0,
         {"Test Time", "Опция Сплавы", "Au Карат", "Настройка луча"}},
        {28,
         {{ModePerBeamUserFactors, 1}, {ModeBaseSpecificUserFactors, 1}},
         {{SystemPmUserFactors, 1}},
         true,
         true,
         1,
         {"Test Time", "Пользоват.Фактор", "Пользоват.Фактор", "Опция Свинец в краске", "Настройки камеры",
          "Настройки коллиматора", "Упаковоч. Директива"}},
        {26, {{ModeBaseSpecificUserFactors, 1}}, {}, false, false, 0, {"Test Time", "Калибровка"}},
    };
    for (const Case& c : cases) {
        FakeSetupMode mode;
        mode.id = c.id;
        mode.values = c.values;
        mode.packaging = c.packaging;
        // Only there to be passed on: the user-factor page must be told this unit, which is
        // checked after the loop.
        mode.unit = 1;
        system_.values = c.system;
        FakeSetupControl control;
        control.camera = c.camera;
        control.collimator = c.collimator;
        // The same page serves all cases, so a tab left over from the previous mode would show up
        // in the comparison.
        page.RebuildTabs(&mode, &system_, &control);
        QStringList tabs;
        for (int i = 0; i < page.Tabs()->count(); ++i) tabs << page.Tabs()->tabText(i);
        EXPECT_EQ(tabs, c.tabs) << c.id;
    }
    // The last case had both user-factor tabs: one page, switched into restricted mode.
    page.RebuildTabs(nullptr, &system_, nullptr);
    // Without a mode and a control a single tab remains.
    EXPECT_EQ(page.Tabs()->count(), 1);
    ASSERT_NE(userFactors, nullptr);
    EXPECT_TRUE(userFactors->restricted);
    EXPECT_EQ(userFactors->units.back(), 1);
    // The call is passed through to the user-factor page, once.
    page.CheckUserFactorsDensity();
    EXPECT_EQ(userFactors->densityChecks, 1);
}

// Both user-factor tabs share one page object, so the page cannot know by itself which tab is
// showing. The container has to set the restricted flag on each visit, and a flag left over from
// the other tab would be wrong.
TEST_F(SetupTest, TheUserFactorPageLearnsOnEachShowingWhetherItsTabIsTheBaseSpecificOne) {
    RecordingUserFactors* userFactors = nullptr;
    const auto conditions = ConditionsRecordingUserFactors(userFactors);
    CTestCondition2& page = *conditions;
    ASSERT_NE(userFactors, nullptr);
    FakeSetupMode both;
    both.id = 34;
    both.values = {{keys::ModeUserFactors, 1}, {keys::ModeBaseSpecificUserFactors, 1}};
    system_.values = {{keys::SystemPmUserFactors, 1}};
    page.RebuildTabs(&both, &system_, nullptr);
    // Test time plus the two user-factor tabs.
    ASSERT_EQ(page.Tabs()->count(), 3);
    // Tab 1 per sample, tab 2 base-specific, in any order of visits.
    for (int tab : {2, 1, 2, 0, 1}) {
        // The order takes in a direct change each way between the two tabs, and a return to tab 1
        // by way of tab 0.
        page.Tabs()->setCurrentIndex(tab);
        // Tab 0 shows another page, so the flag means nothing there and is not checked.
        if (tab != 0) {
            EXPECT_EQ(userFactors->restricted, tab == 2) << tab;
        }
    }
    // Ends on the base-specific tab on purpose, so the flag is on before the mode changes.
    page.Tabs()->setCurrentIndex(2);
    ASSERT_TRUE(userFactors->restricted);
    // A mode with the per-sample tab only: the rebuild that shows it turns the flag off.
    FakeSetupMode sample;
    sample.id = 7;
    sample.values = {{keys::ModeUserFactors, 1}};
    page.RebuildTabs(&sample, &system_, nullptr);
    ASSERT_EQ(page.Tabs()->count(), 2);
    // Checked before the tab is touched: the rebuild alone must reset the flag. The check after
    // selecting tab 1 shows that it stays off.
    EXPECT_FALSE(userFactors->restricted);
    page.Tabs()->setCurrentIndex(1);
    EXPECT_FALSE(userFactors->restricted);
}

// SelectPage takes a page number, not a tab index: page 5 is the soil page, which this mode has on
// tab 2.
TEST_F(SetupTest, SelectPageShowsTheAskedPageAndSelectsItsTab) {
    CTestCondition2 page(kNoComponent);
    page.OnInitialUpdate();
    page.show();
    FakeSetupMode mode;
    mode.id = 5;
    mode.values = {{keys::ModeSoilBeamOption, 1}};
    page.RebuildTabs(&mode, &system_, nullptr);
    ASSERT_EQ(page.Tabs()->count(), 3);
    page.SelectPage(5);
    EXPECT_EQ(page.Tabs()->currentIndex(), 2);
    EXPECT_TRUE(page.OptionPage(CTestCondition2::Soil)->isVisible());
    // Only one option page shows at a time, so the previous one has to be hidden.
    EXPECT_FALSE(page.OptionPage(CTestCondition2::TestTime)->isVisible());
    page.SelectPage(7);  // no RoHS tab: shown, the selection stays
    EXPECT_EQ(page.Tabs()->currentIndex(), 2);
    EXPECT_TRUE(page.OptionPage(CTestCondition2::RoHS)->isVisible());
    page.SelectPage(0);
    EXPECT_EQ(page.Tabs()->currentIndex(), 0);
    EXPECT_TRUE(page.OptionPage(CTestCondition2::TestTime)->isVisible());
    // Choosing a tab directly must switch the page just as SelectPage does.
    page.Tabs()->setCurrentIndex(1);
    EXPECT_TRUE(page.OptionPage(CTestCondition2::Alloy)->isVisible());
    EXPECT_FALSE(page.OptionPage(CTestCondition2::TestTime)->isVisible());
}

// The option pages take the container's whole area below the tab bar, whatever room the settings
// page gives it (the desktop's and the touch window's), and all of a mode's tabs fit side by side.
TEST_F(SetupTest, TheOptionPagesFillTheContainerAndTheTabsFitSideBySide) {
    CTestCondition2 page(kNoComponent);
    // Starts at a size unlike either one tested, so the layout has to follow a later resize
    // instead of keeping its first geometry.
    page.resize(300, 200);
    page.OnInitialUpdate();
    page.show();
    FakeSetupMode mode;
    mode.id = 5;
    mode.values = {{keys::ModeUserFactors, 1}};
    FakeSetupControl control;
    // Both switches on bring in the camera and collimator tabs, for a bar of five.
    control.camera = control.collimator = true;
    page.RebuildTabs(&mode, &system_, &control);
    ASSERT_EQ(page.Tabs()->count(), 5);
    for (const QSize room : {QSize(598, 488), QSize(598, 443)}) {
        page.resize(room);
        // Lets pending layout work finish before the geometry is read.
        QCoreApplication::processEvents();
        const QRect tabs = page.Tabs()->geometry();
        // A margin of 5 on either side: a width of 598 leaves 588 for the tab bar.
        EXPECT_EQ(tabs.width(), room.width() - 10) << room.height();
        int widths = 0;
        for (int tab = 0; tab < page.Tabs()->count(); ++tab) {
            EXPECT_FALSE(page.Tabs()->tabText(tab).isEmpty()) << tab;
            widths += page.Tabs()->tabRect(tab).width();
        }
        EXPECT_LE(widths, tabs.width()) << room.height();
        // QRect::bottom() is the last row inside the bar. With bottom 34 and a height of 488, for
        // example, the page starts at 37 and is 488 - 34 - 3 - 5 = 446 high. It ends at row 482,
        // with 5 rows free below.
        const QRect area(5, tabs.bottom() + 3, room.width() - 10, room.height() - tabs.bottom() - 3 - 5);
        // Hidden pages are measured too, so a page already has its place when its tab is chosen.
        for (int option = 0; option < CTestCondition2::kOptionPageCount; ++option)
            EXPECT_EQ(page.OptionPage(static_cast<CTestCondition2::Option>(option))->geometry(), area)
                << option << " at " << room.height();
    }
}

// Each level logs in through the login page and reaches the user pages its rights allow.
TEST_F(UserPagesTest, EachLevelReachesOnlyTheUserPagesItMaySee) {
    // The accounts become rows 0, 1 and 2, which editableRows refers to.
    system_.AddStored(u"admi", u"5968", 1);
    system_.AddStored(u"anna", u"pw", 1);
    system_.AddStored(u"bob", u"pw", 2);
    struct Case {
        const char* name;
        const char* password;
        int level;
        bool add;
        std::vector<int> editableRows;
    };
    // anna logs in with "PW" against the stored "pw", as stored passwords ignore case. An
    // administrator may edit all three rows here, a user only row 2, his own.
    const Case cases[] = {{"Factory", "5968", 0, true, {0, 1, 2}},
                          {"anna", "PW", 1, true, {0, 1, 2}},
                          {"bob", "pw", 2, false, {2}}};
    for (const Case& c : cases) {
        // Declared before the login page that is given its address, so it outlives that page
        // within each pass.
        RecordingSetupDialog dialog;
        CLogIn login(Accounts());
        login.SetMainDialog(&dialog);
        login.OnInitialUpdate();
        login.UserNameEdit()->setText(QString::fromUtf8(c.name));
        login.PasswordEdit()->setText(QString::fromUtf8(c.password));
        Click(&login, CLogIn::kLoginButton);
        // Stops the test on a refused login, since the checks after it would describe the wrong
        // user.
        ASSERT_TRUE(dialog.loggedIn) << c.name;
        EXPECT_EQ(g_LoginLevel, c.level);
        // The same container serves all logins; passing through page 3 makes page 8 start afresh
        // with the new rights.
        setup_->ShowPage(3, true);
        setup_->ShowPage(8, true);
        CUserManagementView* list = setup_->UserManagement();
        EXPECT_EQ(Enabled(list, CUserManagementView::kAddButton), c.add) << c.name;
        // For bob the button is disabled, so the click does nothing and page 8 stays.
        Click(list, CUserManagementView::kAddButton);
        EXPECT_EQ(GetCurrentSetupPageIndex(), c.add ? 12 : 8) << c.name;
        setup_->ShowPage(8, true);
        for (int row = 0; row < 3; ++row) {
            Select({row});
            const bool editable = std::find(c.editableRows.begin(), c.editableRows.end(), row) != c.editableRows.end();
            Click(list, CUserManagementView::kEditButton);
            EXPECT_EQ(GetCurrentSetupPageIndex(), editable ? 11 : 8) << c.name << " row " << row;
            // Back to the list after an edit page opened, so the next row can be selected there.
            setup_->ShowPage(8, true);
        }
        // Logs out through the same button, so the next user starts from level 2 and nobody's
        // rights carry over.
        Click(&login, CLogIn::kLoginButton);
        EXPECT_EQ(g_LoginLevel, 2);
    }
}

// The menu shows every caption whole and scrolls only up and down; the text-input page keeps
// its Back and Save in sight, at either window size.
TEST_F(UserPagesTest, TheSettingsMenuAndTheTextInputPageLayOutCleanly) {
    RecordingSetupDialog dialog;
    setup_->SetMainDialog(&dialog);
    setup_->ShowPage(4, true);  // the menu alone
    pagelayout::ExpectPageFitsEverySize(*setup_, QStringLiteral("settings-menu"));
    setup_->TextInput()->SetPrompt(u"Имя метода");
    setup_->ShowPage(36, true);
    pagelayout::ExpectPageFitsEverySize(*setup_, QStringLiteral("text-input-page"));
    // The container lives until TearDown but the dialog is a local, so the link has to be cut
    // before the test returns.
    setup_->SetMainDialog(nullptr);
}

// On a touch screen the keyboard is left with its Cancel button; it and the text prompt fit the
// screen with every control readable.
TEST_F(SetupTest, TheKeyboardAndTheTextPromptLayOutCleanly) {
    CKeyboard keyboard;
    keyboard.SetPrompt(u"Пароль:");
    CGenericTextDlg prompt(u"Новый метод", u"Имя метода:", nullptr);
    // Both are plain widgets to the layout check, so one loop covers them.
    for (QWidget* dialog : {static_cast<QWidget*>(&keyboard), static_cast<QWidget*>(&prompt)}) {
        // The dialogs are compared with the window of each supported size at the size they open
        // with; nothing resizes them first.
        for (const pagelayout::Size& size : pagelayout::kSizes) {
            EXPECT_LE(dialog->width(), size.window.width()) << size.name;
            EXPECT_LE(dialog->height(), size.window.height()) << size.name;
        }
        EXPECT_TRUE(plat::gui::LaysOutCleanly(*dialog, dialog->size()));
        dialog->hide();
    }
    // A lower bound that keeps the button large enough for a finger, as it is the way out of the
    // keyboard on a touch screen.
    EXPECT_GE(FindControl<QWidget>(&keyboard, CKeyboard::kCancelButton)->height(), 25);
}

} // namespace
