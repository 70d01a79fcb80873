// The engineer password prompt in front of the advanced DPP page, opened as a service engineer
// opens it: a factory login on the login page, then the factory menu's button.
#include "PageLayout.h"
#include "factory/FactoryAdvanceDPPDlg.h"
#include "factory/FactoryPages.h"
#include "factory/FactorySetup.h"
#include "pages/PasswordPrompt.h"
#include "platform/gui/Controls.h"
#include "platform/gui/StringTable.h"
#include "shell/KeyBoardEdit.h"
#include "shell/LogIn.h"
#include "shell/MainDlg.h"
#include "shell/PasswordDlg.h"
#include "shell/SetupInst.h"
#include "shell/ViewLauncher.h"
#include "testing/MainDialogTest.h"
#include "testing/ModeFile.h"
#include "testing/Wait.h"
#include <QAbstractButton>
#include <QLabel>
#include <gtest/gtest.h>
#include <optional>

namespace {

using plat::gui::FindControl;
namespace modes = uitest::modes;

constexpr int kAdvancedDppButton = 741;

// The tests take the whole path of a user: login page, factory menu, button, prompt. Only the
// answer to the prompt is supplied by code, through the runner set on CPasswordDlg, so no one has
// to type into a dialog.
class EngineerPromptTest : public uitest::MainDialogTest {
protected:
    static void SetUpTestSuite() {
        RegisterFactoryPages(&CSetupInst::SetPageCreator);
        InstallPasswordPrompter();
    }
    static void TearDownTestSuite() { SetPasswordPrompter(nullptr); }
    void SetUp() override { OpenMainDialog(modes::File(20, {modes::kMetals20}), {.mode = 20}); }
    void TearDown() override {
        // The runner is static and may hold references to a test's local variables, so it is
        // dropped here, also when an ASSERT has left the test early.
        CPasswordDlg::SetRunner(nullptr);
        MainDialogTest::TearDown();
    }
    void LogInAsFactory() {
        dialog_->ShowPage(CMainDlg::kLoginPage);
        auto* login = dynamic_cast<CLogIn*>(dialog_->PageAt(CMainDlg::kLoginPage));
        ASSERT_NE(login, nullptr);
        login->UserNameEdit()->setText(QStringLiteral("Factory"));
        login->PasswordEdit()->setText(QStringLiteral("5968"));
        FindControl<QAbstractButton>(login, CLogIn::kLoginButton)->click();
        uitest::Pump();
    }
    void PressAdvancedDppButton() {
        dialog_->ShowPage(CMainDlg::kSettingsPage);
        // Going back to the factory menu first makes every press start from the same page, so a
        // page index seen afterwards comes from this press.
        Settings()->ShowPage(CFactorySetup::kPageIndex, true);
        uitest::Pump();
        FindControl<QAbstractButton>(Settings()->Page(CFactorySetup::kPageIndex), kAdvancedDppButton)->click();
        uitest::Pump();
    }
};

// What the prompt showed and whether the page behind it opened, for a password or a cancel.
TEST_F(EngineerPromptTest, ThePromptSpeaksThePagesLanguageAndGuardsThePage) {
    LogInAsFactory();
    const QString ok = QString::fromStdU16String(plat::gui::LoadStringById(9741));
    const QString cancel = QString::fromStdU16String(plat::gui::LoadStringById(9742));
    // The expected captions come from the same string table as the application's texts, so one is
    // pinned to its Russian wording; otherwise a table in another language could go unnoticed.
    ASSERT_EQ(cancel, QStringLiteral("Отмена"));
    struct Case {
        const char* name;
        std::optional<QString> password;  // none: the user cancels
        bool opens;
    };
    // The right password comes last, so the advanced page is open when the loop ends and the
    // layout check begins.
    const Case cases[] = {{"cancelled", std::nullopt, false}, {"wrong", QStringLiteral("1111"), false},
                          {"right", QStringLiteral("2481"), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList seen;
        bool asked = false;
        CPasswordDlg::SetRunner([&](CPasswordDlg& d) {
            asked = true;
            seen = {d.Prompt()->text(), d.OkButton()->text(), d.CancelButton()->text()};
            if (!c.password) return static_cast<int>(QDialog::Rejected);
            d.PasswordEdit()->setText(*c.password);
            d.OnOK();
            // OnOK judges the password. Any result but Accepted is handed back as Rejected, so a
            // wrong password ends like a cancel instead of waiting for another try.
            return d.result() == QDialog::Accepted ? d.result() : static_cast<int>(QDialog::Rejected);
        });
        PressAdvancedDppButton();
        // Checked before the texts and the page, since without a prompt the list would be empty
        // and a closed page would prove nothing.
        ASSERT_TRUE(asked) << "the factory menu's button asked no password";
        EXPECT_EQ(seen, QStringList({QStringLiteral("Введите инженерный пароль"), ok, cancel}));
        EXPECT_EQ(GetCurrentSetupPageIndex() == CFactoryAdvanceDPPDlg::kPageIndex, c.opens);
    }
    // The audit shows the page again, which asks again.
    CPasswordDlg::SetRunner([](CPasswordDlg& d) {
        // This runner gives the right password however often it is asked and holds no references
        // to the loop's variables, which are gone by now.
        d.PasswordEdit()->setText(QStringLiteral("2481"));
        d.OnOK();
        return d.result();
    });
    pagelayout::ExpectPageFitsEverySize(*Settings(), QStringLiteral("factory-dpp-advanced-after-prompt"));
}

} // namespace
