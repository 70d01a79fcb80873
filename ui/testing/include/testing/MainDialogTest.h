// A page test in the real main dialog over the fresh stand-in: the process's message boxes
// answered by a scripted prompter, the engine module, the context the dialog's pages are given
// (with the login level), the dialog at the desktop size. A test says only its modes and pages.
#pragma once
#include "interfaces/QelEngineModule.h"
#include "pages/PageContext.h"
#include "platform/gui/ScriptedPrompter.h"
#include "shell/MainDlg.h"
#include "shell/SetupInst.h"
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace uitest {

class MainDialogTest : public ::testing::Test {
protected:
    struct Options {
        int mode = -1;               // made current before the dialog opens (-1: the file's)
        bool keyboardEdits = false;  // edit fields that open the on-screen keyboard, as on the analyser
    };
    // The stand-in fresh with these modes (empty: the shipped ones), then the dialog.
    void OpenMainDialog(const std::string& modes, Options options);
    void OpenMainDialog(const std::string& modes) { OpenMainDialog(modes, Options{}); }
    // The program closed and started again over the same folders: the dialog closed, every
    // service of the stand-in rebuilt over what the folders hold, no one logged in, a new engine
    // module, context and dialog (the current mode as stored).
    void Restart();
    // The dialog closed, the process's prompter, keyboards and login as they were.
    void TearDown() override;
    // What a suite adds to each fresh stand-in (files in its folders, the system started, more of
    // the context) once the context is made and before the dialog opens.
    virtual void BeforeMainDialog(const std::filesystem::path& /*root*/) {}

    CSetupInst* Settings() const;
    // A page of the settings container shown by number, the settings page in front.
    void ShowSettingsPage(int page);
    // The texts of the message boxes shown so far.
    std::vector<std::u16string> Boxes() const;

    PageContext context_;
    QelPtr<QelEngineModule> engineModule_;
    std::unique_ptr<CMainDlg> dialog_;
    std::shared_ptr<plat::gui::ScriptedPrompter> prompter_;
    std::shared_ptr<plat::gui::Prompter> old_;

private:
    // The engine module, the context over the stand-in and, after BeforeMainDialog, the dialog.
    void Start(const std::filesystem::path& root, int mode);

    bool keyboardEdits_ = false;
    std::filesystem::path root_;
};

} // namespace uitest
