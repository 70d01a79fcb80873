// The main dialog of a page test, opened and closed.
#include "testing/MainDialogTest.h"
#include "testing/PageContextOverStandIn.h"
#include "testing/StandIn.h"
#include "testing/Wait.h"
#include "framework/FactoryClient.h"
#include "pages/EditField.h"
#include "pages/ListCellEditor.h"
#include "pages/SystemAccess.h"
#include "platform/gui/MessageBox.h"
#include "shell/KeyBoardEdit.h"
#include "shell/Keyboard.h"
#include "shell/LoginState.h"
#include "TestScratch.h"

namespace uitest {

void MainDialogTest::OpenMainDialog(const std::string& modes, Options options) {
    const std::filesystem::path root = FreshStandIn(modes);
    root_ = root;
    ASSERT_NE(GetSystem(true), nullptr) << "the measuring system's stand-in did not load";
    prompter_ = std::make_shared<plat::gui::ScriptedPrompter>();
    old_ = plat::gui::SetPrompter(prompter_);
    keyboardEdits_ = options.keyboardEdits;
    // Installed before Start, so fields made while the dialog is being built already come from
    // this maker.
    if (keyboardEdits_)
        SetEditFieldMaker([](QWidget* parent, const std::u16string& prompt) -> QLineEdit* {
            auto* field = new CKeyBoardEdit(parent);
            field->m_strPrompt = prompt;
            return field;
        });
    Start(root, options.mode);
}

void MainDialogTest::Start(const std::filesystem::path& root, int mode) {
    QelObject* object = nullptr;
    ASSERT_TRUE(plat::Succeeded(QelCreateObjectClient(kQelEngineModuleId, &object)));
    engineModule_ = QelPtr<QelEngineModule>::Adopt(static_cast<QelEngineModule*>(object));
    context_ = PageContextOverStandIn();
    context_.engineModule = engineModule_.Get();
    // Reads the global at each call, so a login or logout during the test shows without a new
    // context.
    context_.loginLevel = [] { return g_LoginLevel; };
    // Mode 0 counts as a mode to select; a negative number leaves the stored one current.
    if (mode >= 0) {
        ASSERT_TRUE(plat::Succeeded(context_.modeManager->SetCurrentMode(mode, 0)));
    }
    BeforeMainDialog(root);
    // An ASSERT inside an overridden BeforeMainDialog returns from that function alone, so the
    // failure is checked here; dialog_ then stays null.
    if (HasFatalFailure()) return;
    dialog_ = std::make_unique<CMainDlg>(context_, false);
    dialog_->resize(plat::gui::kDesktopWindowSize);
    dialog_->show();
    Pump();
}

void MainDialogTest::Restart() {
    dialog_.reset();
    // The context holds a bare pointer, cleared before the module it points to is released.
    context_.engineModule = nullptr;
    engineModule_.Reset();
    ResetLogin();
    std::string problem;
    ASSERT_TRUE(scratch::ResetStandIn(&problem)) << problem;
    Start(root_, -1);
}

void MainDialogTest::TearDown() {
    dialog_.reset();
    context_.engineModule = nullptr;
    engineModule_.Reset();
    // Without a prompter none was swapped in, and old_ holds nothing to put back.
    if (prompter_) plat::gui::SetPrompter(old_);
    if (keyboardEdits_) SetEditFieldMaker(nullptr);
    CKeyboard::SetRunner(nullptr);
    SetCellKeyboard(nullptr);
    ResetLogin();
}

CSetupInst* MainDialogTest::Settings() const {
    return dialog_ ? dynamic_cast<CSetupInst*>(dialog_->PageAt(CMainDlg::kSettingsPage)) : nullptr;
}

// Needs an open dialog whose settings page is a CSetupInst.
void MainDialogTest::ShowSettingsPage(int page) {
    dialog_->ShowPage(CMainDlg::kSettingsPage);
    Settings()->ShowPage(page, true);
    Pump();
}

std::vector<std::u16string> MainDialogTest::Boxes() const {
    std::vector<std::u16string> texts;
    if (prompter_)
        for (const auto& box : prompter_->Boxes()) texts.push_back(box.text);
    return texts;
}

} // namespace uitest
