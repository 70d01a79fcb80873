// A main dialog over the measuring system's stand-in, with the factory pages registered: the
// fixture of the factory page tests. A suite sets up its folders and mode file with
// SetUpStandIn.
#pragma once
#include "PageLayout.h"
#include "pages/ServiceContext.h"
#include "StandInFolders.h"
#include "factory/FactoryCalculation.h"
#include "factory/FactoryPages.h"
#include "factory/FactorySetup.h"
#include "framework/FactoryClient.h"
#include "interfaces/QelEngineModule.h"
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
#include "shell/MainDlg.h"
#include "shell/SetupInst.h"
#include <QCoreApplication>
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

inline void Pump() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

inline std::string Bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class FactoryPageFixture : public ::testing::Test {
protected:
    // The suite's folders with its mode file, the string table and the factory pages.
    static std::filesystem::path SetUpStandIn(const char* name, const char* modes) {
        plat::gui::TestApplication();
        const std::filesystem::path root = UseStandInFolders(name, modes);
        EXPECT_TRUE(plat::gui::StringTable::Instance().LoadFromFile(QStringLiteral(QUELVA_STRINGS_FILE)));
        EXPECT_NE(GetSystem(true), nullptr) << "the measuring system's stand-in did not load";
        RegisterFactoryPages(&CSetupInst::SetPageCreator);
        return root;
    }
    static void TearDownTestSuite() {
        CSetupInst::SetPageCreator(CFactorySetup::kPageIndex, nullptr);
        CSetupInst::SetPageCreator(CFactoryCalculation::kPageIndex, nullptr);
    }
    void SetUp() override {
        ResetLogin();
        prompter_ = std::make_shared<plat::gui::ScriptedPrompter>();
        old_ = plat::gui::SetPrompter(prompter_);
        QelObject* object = nullptr;
        ASSERT_TRUE(plat::Succeeded(QelCreateObjectClient(kQelEngineModuleId, &object)));
        engineModule_ = QelPtr<QelEngineModule>::Adopt(static_cast<QelEngineModule*>(object));
        context_ = ServiceContext();
        context_.engineModule = engineModule_.Get();
        context_.loginLevel = [] { return g_LoginLevel; };
        ASSERT_TRUE(plat::Succeeded(context_.modeManager->SetCurrentMode(20, 0)));
        SetEditFieldMaker([](QWidget* parent, const std::u16string& prompt) -> QLineEdit* {
            auto* field = new CKeyBoardEdit(parent);
            field->m_strPrompt = prompt;
            return field;
        });
        // The engineer page asks its password first; its own tests enter it.
        SetPasswordPrompter([](QWidget*, int) { return true; });
        dialog_ = std::make_unique<CMainDlg>(context_, false);
        dialog_->resize(plat::gui::kDesktopWindowSize);
        dialog_->show();
        Pump();
    }
    void TearDown() override {
        SetPasswordPrompter(nullptr);
        dialog_.reset();
        engineModule_.Reset();
        plat::gui::SetPrompter(old_);
        CKeyboard::SetRunner(nullptr);
        SetCellKeyboard(nullptr);
        ResetLogin();
    }

    CSetupInst* Settings() const { return dynamic_cast<CSetupInst*>(dialog_->PageAt(CMainDlg::kSettingsPage)); }
    void Show(int page) {
        dialog_->ShowPage(CMainDlg::kSettingsPage);
        Settings()->ShowPage(page, true);
        Pump();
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

    PageContext context_;
    QelPtr<QelEngineModule> engineModule_;
    std::unique_ptr<CMainDlg> dialog_;
    std::shared_ptr<plat::gui::ScriptedPrompter> prompter_;
    std::shared_ptr<plat::gui::Prompter> old_;
};
