// The account pages and the system information page in the main dialog against the measuring
// system's stand-in: an account added on the add page logs in, its edited password and level
// take effect; the pages lay out cleanly at both window sizes (with screenshots of the add
// page); and every kind of setting reference reaches the stand-in's store.
#include "StandInFolders.h"
#include "pages/ServiceContext.h"
#include "shell/KeyBoardEdit.h"
#include "shell/LogIn.h"
#include "shell/LoginState.h"
#include "shell/MainDlg.h"
#include "shell/SetupInst.h"
#include "shell/SystemInfo.h"
#include "shell/TestCondition2.h"
#include "shell/UserAddView.h"
#include "shell/UserEditView.h"
#include "shell/UserManagementView.h"
#include "shell/ViewLauncher.h"
#include "pages/K73Button.h"
#include "pages/PageContext.h"
#include "pages/ServiceSettingStore.h"
#include "pages/SettingWrappers.h"
#include "pages/SystemAccess.h"
#include "pages/VariantConversions.h"
#include "platform/gui/Controls.h"
#include "platform/gui/LayoutAuditTesting.h"
#include "platform/gui/ScriptedPrompter.h"
#include "platform/gui/StringTable.h"
#include "platform/gui/TestApplication.h"
#include "platform/gui/TestInput.h"
#include "testing/Wait.h"
#include "testing/ModeFile.h"
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace {

using plat::gui::FindControl;
using plat::gui::Tap;

// One mode with one method: the mode values the setting references write need a current method.
const std::string kModes = uitest::modes::File(5, {{5, "Сплавы", "ModeValue 15=3\nBeam 1=40|10|10|1|Cu\n"}});


class AccountPagesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        plat::gui::TestApplication();
        UseStandInFolders("accounts", kModes);
        ASSERT_TRUE(plat::gui::StringTable::Instance().LoadFromFile(QStringLiteral(QUELVA_STRINGS_FILE)));
        ASSERT_NE(GetSystem(true), nullptr) << "the measuring system's stand-in did not load";
    }
    void SetUp() override {
        system_ = GetSystem(true);
        // Every test starts from an empty account store.
        std::vector<std::u16string> names;
        int count = 0;
        // The names are collected first and deleted afterwards, so deleting does not disturb the
        // enumeration.
        system_->EnumerateUsers(&count, &names);
        for (const std::u16string& name : names) system_->DeleteUser(name);
        ResetLogin();
        prompter_ = std::make_shared<plat::gui::ScriptedPrompter>();
        // SetPrompter hands back the previous prompter, which TearDown reinstates so that later
        // suites do not inherit the scripted one.
        old_ = plat::gui::SetPrompter(prompter_);
        context_ = ServiceContext();
        context_.system = system_;
        // Reads the global at each call, so a login made after the context was built is seen at
        // once.
        context_.loginLevel = [] { return g_LoginLevel; };
    }
    void TearDown() override {
        plat::gui::SetPrompter(old_);
        ResetLogin();
    }

    std::unique_ptr<CMainDlg> MakeDialog(bool touch) {
        auto dialog = std::make_unique<CMainDlg>(context_, touch);
        dialog->resize(touch ? plat::gui::kTouchWindowSize : plat::gui::kDesktopWindowSize);
        dialog->show();
        // Delivers the pending show and layout events before a test looks at the widgets.
        QCoreApplication::processEvents();
        return dialog;
    }
    static CSetupInst* Settings(CMainDlg& d) { return dynamic_cast<CSetupInst*>(d.PageAt(CMainDlg::kSettingsPage)); }
    static CLogIn* Login(CMainDlg& d) { return dynamic_cast<CLogIn*>(d.PageAt(CMainDlg::kLoginPage)); }
    // Checks visibility and enabled state first, because click() does nothing on a disabled button
    // and would also work on a hidden one. A failed assertion here leaves only this helper; the
    // calling test runs on.
    static void Click(QWidget* parent, int id) {
        auto* button = FindControl<QAbstractButton>(parent, id);
        ASSERT_NE(button, nullptr) << id;
        ASSERT_TRUE(button->isVisible() && button->isEnabled()) << id;
        button->click();
        QCoreApplication::processEvents();
    }
    // Replaces the whole content, so typing into the same field twice starts over instead of
    // appending.
    static void Type(QWidget* page, int id, const char* text) {
        auto* edit = FindControl<QLineEdit>(page, id);
        ASSERT_NE(edit, nullptr) << id;
        edit->setText(QString::fromUtf8(text));
    }
    // Logs in on the login page; the level reached, -1 when refused.
    static int LogInAs(CMainDlg& d, const char* name, const char* password) {
        Click(&d, CMainDlg::kLoginButton);
        // The same button logs out while somebody is logged in. Without this extra click the one
        // below would end the old session instead of starting the new one.
        if (d.IsLoggedIn()) Click(Login(d), CLogIn::kLoginButton);
        Login(d)->UserNameEdit()->setText(QString::fromUtf8(name));
        Login(d)->PasswordEdit()->setText(QString::fromUtf8(password));
        Click(Login(d), CLogIn::kLoginButton);
        // The level is read only when logged in, so a refused attempt cannot return the level of
        // an earlier session.
        return d.IsLoggedIn() ? g_LoginLevel : -1;
    }
    // The user list through the settings button and its menu entry.
    static CUserManagementView* OpenUserList(CMainDlg& d) {
        Click(&d, CMainDlg::kSettingsButton);
        QListWidget* menu = Settings(d)->MenuList();
        for (int row = 0; row < menu->count(); ++row)
            if (menu->item(row)->text() == QStringLiteral("Управление польз.")) {
                menu->setCurrentRow(row);
                // Selecting a row in code does not emit itemClicked, so the signal a real click
                // would give is emitted by hand. If no entry has this text nothing opens, which
                // callers notice by checking the page index.
                emit menu->itemClicked(menu->item(row));
            }
        return Settings(d)->UserManagement();
    }
    static void SelectUser(CUserManagementView* list, const QString& name) {
        // Clearing first leaves the named account as the only selection; an unknown name leaves
        // nothing selected.
        list->List()->clearSelection();
        for (int row = 0; row < list->List()->topLevelItemCount(); ++row)
            if (list->List()->topLevelItem(row)->text(0) == name) list->List()->topLevelItem(row)->setSelected(true);
    }
    // Column 0 holds the name and column 1 the level. The fallback text keeps a missing account
    // distinct from one with an empty level.
    static QString LevelShown(CUserManagementView* list, const QString& name) {
        for (int row = 0; row < list->List()->topLevelItemCount(); ++row)
            if (list->List()->topLevelItem(row)->text(0) == name) return list->List()->topLevelItem(row)->text(1);
        return QStringLiteral("(none)");
    }

    QelSystem* system_ = nullptr;
    PageContext context_;
    std::shared_ptr<plat::gui::ScriptedPrompter> prompter_;
    std::shared_ptr<plat::gui::Prompter> old_;
};

// Page 8 is the user list, 12 the add page and 11 the edit page. The index is asserted after each
// step, so a button that led nowhere is caught before the next page's controls are used. The page
// pointers stay valid across visits, which is why add and edit are used again later.
TEST_F(AccountPagesTest, AnAccountAddedOnThePageLogsInAndItsEditedPasswordAndLevelTakeEffect) {
    auto d = MakeDialog(false);
    // No test adds this account: SetUp has just deleted every listed one, yet the login reaches
    // the admin level and the list shows the name afterwards.
    ASSERT_EQ(LogInAs(*d, "admi", "5968"), kLevelAdmin);
    CUserManagementView* list = OpenUserList(*d);
    ASSERT_EQ(GetCurrentSetupPageIndex(), 8);
    EXPECT_EQ(LevelShown(list, QStringLiteral("admi")), QStringLiteral("Admin"));

    Click(list, CUserManagementView::kAddButton);
    ASSERT_EQ(GetCurrentSetupPageIndex(), 12);
    CUserAddView* add = Settings(*d)->UserAdd();
    Type(add, CUserAddView::kNameEdit, "olga");
    Type(add, CUserAddView::kPasswordEdit, "Zk9!");
    // Differs from the password in its last character only, which must be enough to keep the add
    // button disabled.
    Type(add, CUserAddView::kConfirmEdit, "Zk9?");
    EXPECT_FALSE(FindControl<QWidget>(add, CUserAddView::kAddButton)->isEnabled());
    Type(add, CUserAddView::kConfirmEdit, "Zk9!");
    FindControl<QComboBox>(add, CUserAddView::kLevelCombo)->setCurrentText(QStringLiteral("Admin"));
    Click(add, CUserAddView::kAddButton);
    ASSERT_EQ(GetCurrentSetupPageIndex(), 8);
    // The same list object is asked again, so this also checks that returning to page 8 refreshes
    // it.
    EXPECT_EQ(LevelShown(list, QStringLiteral("olga")), QStringLiteral("Admin"));

    // A name that exists is refused with a message and changes nothing.
    Click(list, CUserManagementView::kAddButton);
    EXPECT_TRUE(FindControl<QLineEdit>(add, CUserAddView::kNameEdit)->text().isEmpty()) << "the page starts empty";
    Type(add, CUserAddView::kNameEdit, "olga");
    Type(add, CUserAddView::kPasswordEdit, "other");
    Type(add, CUserAddView::kConfirmEdit, "other");
    Click(add, CUserAddView::kAddButton);
    // The prompter is new for this test, so exactly one box also proves that the successful add
    // above raised none.
    ASSERT_EQ(prompter_->Boxes().size(), 1u);
    EXPECT_EQ(prompter_->Boxes()[0].text, u"Пользователь с таким именем уже существует");
    EXPECT_EQ(GetCurrentSetupPageIndex(), 12);
    Click(add, CUserAddView::kBackButton);
    EXPECT_EQ(GetCurrentSetupPageIndex(), 8);

    // The new account logs in (stored passwords ignore letter case) and edits itself.
    ASSERT_EQ(LogInAs(*d, "olga", "zK9!"), kLevelAdmin);
    list = OpenUserList(*d);
    SelectUser(list, QStringLiteral("olga"));
    Click(list, CUserManagementView::kEditButton);
    ASSERT_EQ(GetCurrentSetupPageIndex(), 11);
    CUserEditView* edit = Settings(*d)->UserEdit();
    EXPECT_EQ(FindControl<QLabel>(edit, CUserEditView::kNameStatic)->text(), QStringLiteral("olga"));
    // The stored password is not filled in for the person editing.
    EXPECT_TRUE(FindControl<QLineEdit>(edit, CUserEditView::kPasswordEdit)->text().isEmpty());
    Type(edit, CUserEditView::kPasswordEdit, "N3w");
    Type(edit, CUserEditView::kConfirmEdit, "N3w");
    FindControl<QComboBox>(edit, CUserEditView::kLevelCombo)->setCurrentText(QStringLiteral("User"));
    Click(edit, CUserEditView::kSaveButton);
    ASSERT_EQ(GetCurrentSetupPageIndex(), 8);
    EXPECT_EQ(LevelShown(list, QStringLiteral("olga")), QStringLiteral("User"));

    // LogInAs ends the running session first, so these two calls are real attempts: the old
    // password is refused with -1, and n3w matches the stored N3w because case is ignored. The
    // level reached is the edited one.
    EXPECT_EQ(LogInAs(*d, "olga", "Zk9!"), -1);
    EXPECT_EQ(LogInAs(*d, "olga", "n3w"), kLevelUser);
    EXPECT_EQ(g_LoginUserName, u"olga");

    // An account removed while its page was open is not reported as saved.
    ASSERT_EQ(LogInAs(*d, "admi", "5968"), kLevelAdmin);
    list = OpenUserList(*d);
    SelectUser(list, QStringLiteral("olga"));
    Click(list, CUserManagementView::kEditButton);
    ASSERT_EQ(GetCurrentSetupPageIndex(), 11);
    // Deletes the account directly in the store, behind the open edit page, so that the save below
    // has nothing to update.
    ASSERT_TRUE(system_->DeleteUser(u"olga"));
    // The refused duplicate already left a box, so the new message is counted relative to this
    // number.
    const std::size_t boxes = prompter_->Boxes().size();
    Click(edit, CUserEditView::kSaveButton);
    ASSERT_EQ(prompter_->Boxes().size(), boxes + 1);
    EXPECT_EQ(prompter_->Boxes().back().text, u"Не удалось сохранить учётную запись");
    EXPECT_EQ(GetCurrentSetupPageIndex(), 11);
}

// The names of a page and of every control on it.
std::set<QString> NamesOn(const QWidget& page) {
    // findChildren searches the whole subtree, not just direct children. Widgets without a name
    // add an empty string, so a finding without a name is also counted as this page's.
    std::set<QString> names{page.objectName()};
    for (const QWidget* w : page.findChildren<QWidget*>()) names.insert(w->objectName());
    return names;
}

// Shows pages 12, 11 and 3 directly by index in a desktop and a touch dialog, and measures each
// one after layout. The touch choice is a constructor argument, so each size gets a dialog of its
// own.
TEST_F(AccountPagesTest, TheAccountAndSystemPagesShowEveryControlAtBothWindowSizes) {
    const QString folder = QStringLiteral(QUELVA_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    for (bool touch : {false, true}) {
        auto d = MakeDialog(touch);
        ASSERT_EQ(LogInAs(*d, "admi", "5968"), kLevelAdmin);
        CUserManagementView* list = OpenUserList(*d);
        // Page 11 edits the account selected in the list, so one is selected before that page is
        // shown without its edit button.
        SelectUser(list, QStringLiteral("admi"));
        CSetupInst* settings = Settings(*d);
        struct PageCase {
            int index;
            std::vector<int> buttons;
        };
        const PageCase pages[] = {{12, {CUserAddView::kBackButton, CUserAddView::kAddButton}},
                                  {11, {CUserEditView::kBackButton, CUserEditView::kSaveButton}},
                                  {3, {CSystemInfo::kErrorLogToggle}}};
        for (const PageCase& p : pages) {
            settings->ShowPage(p.index, true);
            CSetupBaseFormView* page = settings->Page(p.index);
            if (p.index == 3) {
                auto* info = static_cast<CSystemInfo*>(page);
                // Three long lines, ending in 1, 2 and 3, give the row measurements below
                // something to check.
                for (char16_t i = u'1'; i <= u'3'; ++i) info->AddErrorLogText(u"Ошибка связи с детектором, попытка " + std::u16string(1, i));
                // The log is shown where the status was.
                Tap(FindControl<QWidget>(info, CSystemInfo::kErrorLogToggle));
                ASSERT_TRUE(info->ErrorLog()->isVisible()) << touch;
            }
            const QSize size = touch ? plat::gui::kTouchWindowSize : plat::gui::kDesktopWindowSize;
            d->resize(size);
            d->show();
            // Item views lay their items out on a timer.
            uitest::Pump();
            // Names the page and the size in each failure message, as in "12 touch", since all six
            // combinations run the same checks.
            const std::string where = std::to_string(p.index) + (touch ? " touch" : " desktop");
            // The page's own findings (the rest of the dialog is audited by its own tests).
            const std::set<QString> names = NamesOn(*page);
            for (const plat::gui::LayoutFinding& f : plat::gui::AuditLayout(*d))
                if (names.count(f.objectName)) ADD_FAILURE() << where << ": " << f.Describe().toStdString();
            if (p.index == 3) {
                QListWidget* log = static_cast<CSystemInfo*>(page)->ErrorLog();
                const QFontMetrics metrics(log->font());
                for (int row = 0; row < log->count(); ++row) {
                    const QRect item = log->visualItemRect(log->item(row));
                    // A row lower than the font or narrower than its text would cut the message
                    // off.
                    EXPECT_GE(item.height(), metrics.height()) << where << " row " << row;
                    EXPECT_GE(item.width(), metrics.horizontalAdvance(log->item(row)->text())) << where << " row " << row;
                }
            }
            // Button rectangles are mapped into dialog coordinates and must lie wholly inside this
            // one. isVisible alone would not notice a button pushed past the window's edge.
            const QRect dialogRect(QPoint(0, 0), d->size());
            for (int id : p.buttons) {
                QWidget* button = FindControl<QWidget>(page, id);
                ASSERT_NE(button, nullptr) << where << " " << id;
                EXPECT_TRUE(button->isVisible()) << where << " " << id;
                EXPECT_GE(button->height(), 30) << where << " " << id;
                EXPECT_TRUE(dialogRect.contains(QRect(button->mapTo(d.get(), QPoint(0, 0)), button->size())))
                    << where << " " << id;
            }
            if (p.index == 12) {
                QImage image(d->size(), QImage::Format_RGB32);
                // A new QImage has undefined content, so it is filled before the dialog is
                // rendered onto it.
                image.fill(Qt::black);
                d->render(&image);
                const QString path = folder + (touch ? QStringLiteral("/add-account-touch.png")
                                                     : QStringLiteral("/add-account-desktop.png"));
                EXPECT_TRUE(image.save(path)) << path.toStdString();
            }
        }
    }
}

// Writes one value through each kind of reference, saves, starts over and reads everything back.
// Each case has its own key or number, so no read can be satisfied by another case's write.
TEST_F(AccountPagesTest, EveryKindOfSettingReferenceReachesTheStandInAndComesBack) {
    ServiceSettingStore store(context_);
    struct Case {
        SettingRef ref;
        plat::Variant value;
        const char16_t* readBack;
    };
    // Values are compared as text, which shows the form they come back in: a stored true reads as
    // 1. The fractions 0.5 and 1.25 are exact in binary, so no rounding can enter the comparison.
    const Case cases[] = {
        {SettingRef::Setting(u"General", u"User1", u"BindingCheck"), plat::Variant::FromBool(true), u"1"},
        {SettingRef::System(4711), IntVariant(12), u"12"},
        {SettingRef::SystemFloat(4712), plat::Variant::FromDouble(0.5), u"0.5"},
        {SettingRef::Mode(u"BindingSeconds"), IntVariant(45), u"45"},
        {SettingRef::Group(u"BindingGroup", u"setting"), IntVariant(2), u"2"},
        {SettingRef::Indexed(4713), plat::Variant::FromDouble(1.25), u"1.25"},
        {SettingRef::PerMode(u"user", u"BindingSection", u"Separator"), IntVariant(1), u"1"},
        {SettingRef::PerMode(u"user", u"BindingSection", u"Name"), plat::Variant::FromString(u"Проба"), u"Проба"},
    };
    store.Begin();
    for (const Case& c : cases) ASSERT_TRUE(SUCCEEDED(store.Write(c.ref, c.value))) << QString::fromStdU16String(c.ref.Describe()).toStdString();
    // Has to stand between the writes and the second Begin, so that the reads test stored values
    // and not ones still held by the mode object written to.
    ASSERT_TRUE(SUCCEEDED(store.SaveMode()));
    // A new mode object reads what the saved one stored.
    store.Begin();
    for (const Case& c : cases) {
        plat::Variant read;
        ASSERT_TRUE(store.Read(c.ref, read)) << QString::fromStdU16String(c.ref.Describe()).toStdString();
        std::u16string text;
        VariantToWString(read, text);
        EXPECT_EQ(text, c.readBack) << QString::fromStdU16String(c.ref.Describe()).toStdString();
    }
    plat::Variant modeValue;
    // The mode file sets ModeValue 15=3, and the store must agree with what the mode itself
    // reports. Starting number at -1 makes a conversion that yields nothing visible.
    ASSERT_TRUE(store.Read(SettingRef::ModeNumbered(15), modeValue));
    int number = -1;
    FromVariant(modeValue, number);
    EXPECT_EQ(number, context_.CurrentMode()->GetModeValue(15));
    plat::Variant missing;
    // An absent key must be reported as a failed read and not as an empty value. The second check
    // uses a section that the writes above did create, so only the key is missing.
    EXPECT_FALSE(store.Read(SettingRef::Setting(u"General", u"User1", u"NoSuchKey"), missing));
    EXPECT_FALSE(store.Read(SettingRef::PerMode(u"user", u"BindingSection", u"NoSuchKey"), missing));
    EXPECT_TRUE(FAILED(store.Write(SettingRef::ModeNumbered(15), IntVariant(1)))) << "mode values by number are read only";
}

// A page declared on the setup-page base, as the option pages will be.
class CSampleSetupPage final : public CSetupPage {
public:
    // These ids tie the widgets to their bindings: the constructor gives each to a control, and
    // Bind, EnableWhen and Value find the control by it.
    static constexpr int kSecondsEdit = 1191;
    static constexpr int kLockCheck = 1192;
    // The two settings live in different places: the seconds belong to the current mode, the lock
    // to the system values.
    static inline const SettingRef kSeconds = SettingRef::Mode(u"SampleSeconds");
    static inline const SettingRef kLock = SettingRef::System(4720);

    CSampleSetupPage(const PageContext& context, QWidget* parent) : CSetupPage(context, 734, parent) {
        auto* seconds = new CKeyBoardEdit(this);
        plat::gui::SetControlId(seconds, kSecondsEdit);
        auto* lock = new CK73Button(this);
        lock->setText(QStringLiteral("Блок."));
        lock->SetCheckStyle(true);
        lock->setMinimumSize(120, 40);
        plat::gui::SetControlId(lock, kLockCheck);
        Body()->addWidget(seconds);
        Body()->addWidget(lock);
        AddBackAndSave();
        // The default of 30 is shown while the mode has no value, and the range is checked on
        // Save: 700 is refused, 90 is stored.
        Bind(Binding::Int(kSecondsEdit, kSeconds).Range(1, 600).Default(30));
        // Stored on the tap itself without waiting for Save; Back then has to restore the earlier
        // value.
        Bind(Binding::Bool(kLockCheck, kLock).WriteAtOnce());
        // The seconds can be edited only while the lock is off. The condition captures this, so it
        // depends on the page still existing.
        EnableWhen(kSecondsEdit, [this] { return !Value<bool>(kLockCheck); });
    }
};

TEST_F(AccountPagesTest, ADeclaredPageRegisteredWithTheContainerFillsSavesAndRevertsThroughTheStandIn) {
    // The same page class is registered twice, as container page 21 and as an option page. The
    // creators are static, so they must be set before the container builds its pages.
    CSetupInst::SetPageCreator(21, CreateSetupPage<CSampleSetupPage>);
    CTestCondition2::SetOptionCreator(CTestCondition2::Alloy, CreateSetupPage<CSampleSetupPage>);
    CSetupInst settings(context_);
    settings.resize(plat::gui::kDesktopWindowSize);
    settings.OnInitialUpdate();
    settings.show();
    // Cleared so that containers made by later tests do not get the sample page. Page 21 is still
    // shown further down, so it exists by this point.
    CSetupInst::SetPageCreator(21, nullptr);
    CTestCondition2::SetOptionCreator(CTestCondition2::Alloy, nullptr);
    auto* option = dynamic_cast<CSampleSetupPage*>(settings.TestConditions()->OptionPage(CTestCondition2::Alloy));
    ASSERT_NE(option, nullptr);
    EXPECT_EQ(&option->Context(), &context_) << "an option page gets the container's context";

    system_->SetSystemValue(4720, 0);
    // Visited first so that page 21 has a page to return to; both Back and Save are expected to
    // lead to 3.
    settings.ShowPage(3, true);
    settings.ShowPage(21, true);
    auto* page = dynamic_cast<CSampleSetupPage*>(settings.Page(21));
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(GetCurrentSetupPageIndex(), 21);
    EXPECT_EQ(FindControl<QLineEdit>(page, CSampleSetupPage::kSecondsEdit)->text(), QStringLiteral("30"));
    plat::Variant stored;
    // The 30 on display is only the default: opening the page must not write it into the mode.
    EXPECT_TRUE(FAILED(context_.CurrentMode()->GetValue(u"SampleSeconds", &stored))) << "entering stores nothing";

    // Above the upper limit of 600, so Save must show the range message, store nothing and stay on
    // the page.
    Type(page, CSampleSetupPage::kSecondsEdit, "700");
    Click(page, CSetupPage::kSaveButton);
    ASSERT_EQ(prompter_->Boxes().size(), 1u);
    EXPECT_EQ(prompter_->Boxes()[0].text, u"Введите целое число от 1 до 600");
    EXPECT_TRUE(FAILED(context_.CurrentMode()->GetValue(u"SampleSeconds", &stored)));
    EXPECT_EQ(GetCurrentSetupPageIndex(), 21);

    // The lock is stored at once, and Back takes it back.
    Tap(FindControl<QWidget>(page, CSampleSetupPage::kLockCheck));
    // Already 1 although Save was not pressed.
    EXPECT_EQ(system_->GetSystemValue(4720), 1);
    // The enable condition is evaluated again as soon as the lock changes.
    EXPECT_FALSE(FindControl<QWidget>(page, CSampleSetupPage::kSecondsEdit)->isEnabled());
    Click(page, CSetupPage::kBackButton);
    EXPECT_EQ(system_->GetSystemValue(4720), 0);
    EXPECT_EQ(GetCurrentSetupPageIndex(), 3);

    settings.ShowPage(21, true);
    // The leading blank is deliberate input: it must be accepted and stored as 90.
    Type(page, CSampleSetupPage::kSecondsEdit, " 90");
    Click(page, CSetupPage::kSaveButton);
    EXPECT_EQ(GetCurrentSetupPageIndex(), 3) << "Save returns where the page came from";
    int seconds = 0;
    // Read from the current mode and not from the page, so it proves that the value left the
    // widget.
    EXPECT_TRUE(SUCCEEDED(GetIntProperty(context_.CurrentMode().Get(), u"SampleSeconds", seconds)));
    EXPECT_EQ(seconds, 90);
}

} // namespace
