// For tests of a factory page: the stand-in with the suite's mode file, the factory pages
// registered, a main dialog over the stand-in, and the page opened as a user would: a factory
// login on the login page, then the page's button of the factory menu.
#pragma once
#include "StandInFolders.h"
#include "pages/ServiceContext.h"
#include "factory/FactoryPages.h"
#include "framework/FactoryClient.h"
#include "pages/FactoryAccess.h"
#include "pages/SetupBaseFormView.h"
#include "pages/SystemAccess.h"
#include "shell/KeyBoardEdit.h"
#include "shell/LogIn.h"
#include "shell/LoginState.h"
#include "shell/MainDlg.h"
#include "shell/SetupInst.h"
#include "shell/ViewLauncher.h"
#include "platform/gui/Controls.h"
#include "platform/gui/ScriptedPrompter.h"
#include "platform/gui/StringTable.h"
#include "platform/gui/TestApplication.h"
#include "testing/Wait.h"
#include <QAbstractButton>
#include <gtest/gtest.h>
#include <string>
#include <vector>

inline void PumpEvents() { uitest::Pump(); }

class FactoryPageTest : public ::testing::Test {
protected:
    static void SetUpSuite(const char* name, const std::string& modes) {
        plat::gui::TestApplication();
        UseStandInFolders(name, modes.c_str());
        ASSERT_TRUE(plat::gui::StringTable::Instance().LoadFromFile(QStringLiteral(QUELVA_STRINGS_FILE)));
        ASSERT_NE(GetSystem(true), nullptr) << "the measuring system's stand-in did not load";
        RegisterFactoryPages(&CSetupInst::SetPageCreator);
    }
    static void TearDownTestSuite() {
        CSetupInst::SetPageCreator(kFactoryMenuPage, nullptr);
        for (int page : kFactoryPages) CSetupInst::SetPageCreator(page, nullptr);
    }
    void SetUp() override {
        ResetLogin();
        prompter_ = std::make_shared<plat::gui::ScriptedPrompter>();
        // Swapped before the assertion below can end SetUp early; TearDown runs even then and puts
        // old_ back.
        old_ = plat::gui::SetPrompter(prompter_);
        QelObject* object = nullptr;
        ASSERT_TRUE(SUCCEEDED(QelCreateObjectClient(kQelEngineModuleId, &object)));
        engineModule_ = QelPtr<QelEngineModule>::Adopt(static_cast<QelEngineModule*>(object));
        context_ = ServiceContext();
        context_.engineModule = engineModule_.Get();
        // Reads the global on each call, so a login made during a test counts without a new
        // context.
        context_.loginLevel = [] { return g_LoginLevel; };
        dialog_ = std::make_unique<CMainDlg>(context_, false);
        dialog_->resize(plat::gui::kDesktopWindowSize);
        dialog_->show();
        PumpEvents();
    }
    void TearDown() override {
        // The dialog goes before the engine module, since it was built from a context pointing at
        // that module.
        dialog_.reset();
        engineModule_.Reset();
        plat::gui::SetPrompter(old_);
        ResetLogin();
    }
    CSetupInst* Settings() const { return dynamic_cast<CSetupInst*>(dialog_->PageAt(CMainDlg::kSettingsPage)); }
    // The page behind the menu button, after a factory login when none is in place.
    template <typename P> P* OpenFromMenu(int menuButton) {
        // Any login name counts here, whatever its level: a test that logged in as a plain user
        // keeps that login.
        if (g_LoginUserName.empty()) {
            dialog_->ShowPage(CMainDlg::kLoginPage);
            auto* login = dynamic_cast<CLogIn*>(dialog_->PageAt(CMainDlg::kLoginPage));
            login->UserNameEdit()->setText(QStringLiteral("Factory"));
            login->PasswordEdit()->setText(QStringLiteral("5968"));
            plat::gui::FindControl<QAbstractButton>(login, CLogIn::kLoginButton)->click();
            PumpEvents();
        }
        dialog_->ShowPage(CMainDlg::kSettingsPage);
        Settings()->ShowPage(kFactoryMenuPage, true);
        PumpEvents();
        plat::gui::FindControl<QAbstractButton>(Settings()->Page(kFactoryMenuPage), menuButton)->click();
        PumpEvents();
        // Null when the page now at that index is of another type.
        return dynamic_cast<P*>(Settings()->Page(P::kPageIndex));
    }
    std::vector<std::u16string> Boxes() const {
        std::vector<std::u16string> texts;
        for (const auto& box : prompter_->Boxes()) texts.push_back(box.text);
        return texts;
    }

    PageContext context_;
    QelPtr<QelEngineModule> engineModule_;
    std::unique_ptr<CMainDlg> dialog_;
    std::shared_ptr<plat::gui::ScriptedPrompter> prompter_;
    std::shared_ptr<plat::gui::Prompter> old_;
};
