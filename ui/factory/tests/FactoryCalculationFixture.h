// A main dialog over a fresh measuring-system stand-in, with the factory pages registered: the
// fixture of the factory page tests. A suite names its mode file with UseModes.
#pragma once
#include "PageLayout.h"
#include "testing/MainDialogTest.h"
#include "testing/ModeFile.h"
#include "platform/gui/Controls.h"
#include "testing/Wait.h"
#include "factory/FactoryCalculation.h"
#include "factory/FactoryPages.h"
#include "factory/FactorySetup.h"
#include "framework/FactoryClient.h"
#include "interfaces/QelEngineModule.h"
#include "interfaces/QelSystemControl.h"
#include "pages/EditField.h"
#include "pages/ListCellEditor.h"
#include "pages/PasswordPrompt.h"
#include "pages/SystemAccess.h"
#include "platform/Text.h"
#include "platform/gui/ScriptedPrompter.h"
#include "platform/gui/StringTable.h"
#include "platform/gui/TestApplication.h"
#include "shell/KeyBoardEdit.h"
#include "shell/Keyboard.h"
#include "shell/LoginState.h"
#include "shell/LogIn.h"
#include "shell/MainDlg.h"
#include "shell/SetupInst.h"
#include "shell/ViewLauncher.h"
#include <QCoreApplication>
#include <QTabBar>
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

using uitest::Pump;
using plat::gui::FindControl;
namespace fs = std::filesystem;
namespace modes = uitest::modes;

inline std::string Bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class FactoryPageFixture : public uitest::MainDialogTest {
protected:
    // The suite's mode file (each test starts from a fresh stand-in with it) and the factory pages.
    static void UseModes(const std::string& modes) {
        SuiteModes() = modes;
        RegisterFactoryPages(&CSetupInst::SetPageCreator);
    }
    static void TearDownTestSuite() {
        CSetupInst::SetPageCreator(CFactorySetup::kPageIndex, nullptr);
        CSetupInst::SetPageCreator(CFactoryCalculation::kPageIndex, nullptr);
    }
    void SetUp() override {
        // The engineer page asks its password first; its own tests enter it.
        SetPasswordPrompter([](QWidget*, int) { return true; });
        OpenMainDialog(SuiteModes(), {.mode = 20, .keyboardEdits = true});
    }
    void TearDown() override {
        SetPasswordPrompter(nullptr);
        MainDialogTest::TearDown();
    }

    void Show(int page) { ShowSettingsPage(page); }
    // A factory login on the login page (when none is in place), then the page behind its button of the factory menu.
    template <typename Page> Page* OpenFromFactoryMenu(int menuButton) {
        if (g_LoginLevel != kLevelFactory) {
            dialog_->ShowPage(CMainDlg::kLoginPage);
            auto* login = dynamic_cast<CLogIn*>(dialog_->PageAt(CMainDlg::kLoginPage));
            login->UserNameEdit()->setText(QStringLiteral("Factory"));
            login->PasswordEdit()->setText(QStringLiteral("5968"));
            FindControl<QAbstractButton>(login, CLogIn::kLoginButton)->click();
            Pump();
            EXPECT_EQ(g_LoginLevel, kLevelFactory);
        }
        Show(CFactorySetup::kPageIndex);
        FindControl<QAbstractButton>(Settings()->Page(CFactorySetup::kPageIndex), menuButton)->click();
        Pump();
        auto* page = dynamic_cast<Page*>(Settings()->Page(Page::kPageIndex));
        EXPECT_EQ(GetCurrentSetupPage(), page);
        return page;
    }
    // The simulated system started on SS 316 with this seed and no waiting; its control.
    QelSystemControl* StartSimulatedSystem(const char16_t* seed) {
        for (const auto& [key, value] : {std::pair{u"TimeScale", u"0"}, std::pair{u"Seed", seed}, std::pair{u"Sample", u"SS 316"}})
            EXPECT_TRUE(plat::Succeeded(context_.system->SetSetting(u"Simulation", u"User1", key, value, true)));
        QelSystemControl* control = GetSystemControlWrapper(true);
        EXPECT_NE(control, nullptr);
        EXPECT_TRUE(control && plat::Succeeded(control->StartSystem(kSwitchSim)));
        return control;
    }
    // A tab of the calculation settings page with a mode's method loaded, at factory level.
    CCalculationTab* CalculationTab(int modeId, int tab) { return OpenCalculation(modeId, tab)->Tab(tab); }
    // The calculation settings page with a mode's method loaded and a tab shown, at factory level.
    CFactoryCalculation* OpenCalculation(int modeId, int tab) {
        g_LoginLevel = kLevelFactory;
        Show(CFactoryCalculation::kPageIndex);
        auto* page = dynamic_cast<CFactoryCalculation*>(Settings()->Page(CFactoryCalculation::kPageIndex));
        page->OpenMode(modeId);
        page->TabBar()->setCurrentIndex(tab);
        Pump();
        return page;
    }
    QelPtr<QelMode> Mode(int modeId) const {
        QelPtr<QelMode> mode;
        context_.modeManager->GetMode(mode.Out(), modeId);
        return mode;
    }
    QelEngine* Engine() const { return engineModule_->GetEngineInterface(); }
    std::filesystem::path SettingsFileOf(int modeId) const {
        return std::filesystem::path(plat::ToUtf8(Engine()->GetMethodFileName(Mode(modeId).Get())));
    }

    static std::string& SuiteModes() {
        static std::string modes;
        return modes;
    }
};
