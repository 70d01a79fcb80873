// The running program for the shell's end-to-end tests: what the host does to start the UI
// component over the measuring system's stand-in, and waiting until the hub and the GUI thread
// have done what they were handed.
#pragma once
#include "shell/MainDlg.h"
#include "shell/QuelvaK73UI.h"
#include "shell/QuelvaK73UIApp.h"
#include "shell/KeyBoardEdit.h"
#include "shell/LogIn.h"
#include "shell/LoginState.h"
#include "pages/SystemAccess.h"
#include "framework/FactoryClient.h"
#include "interfaces/QelEngineModule.h"
#include "interfaces/QelEvent.h"
#include "interfaces/QelEventHub.h"
#include "interfaces/QelSystemControl.h"
#include "platform/gui/Controls.h"
#include "platform/gui/LayoutAudit.h"
#include "platform/gui/ScriptedPrompter.h"
#include "testing/Wait.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <string>

namespace running {

// Until the hub has delivered everything and the GUI thread has done what it was handed (and at
// least ms have gone); the GUI thread keeps pumping, as a handler on the hub's thread may wait for
// it (a message box).
inline void Settle(int ms = 0) {
    QElapsedTimer timer;
    timer.start();
    int quiet = 0;
    while ((quiet < 3 || timer.elapsed() < ms) && timer.elapsed() < 10000 + ms) {
        QCoreApplication::processEvents();
        quiet = GetEventHub(true)->Flush(10) == plat::S_OK ? quiet + 1 : 0;
    }
    QCoreApplication::processEvents();
}

// Until done holds, the hub and the GUI thread settled between the looks; fails saying what never
// came.
inline ::testing::AssertionResult SettleUntil(const std::function<bool()>& done, const std::string& what,
                                              int ms = 30000) {
    return uitest::WaitUntil(
        [&] {
            if (done()) return true;
            Settle(20);
            return done();
        },
        what, ms);
}

// The component made and started, registered, the system started, the engine module's
// measurement control handed over, the system-started event raised.
inline void StartProgram(CQuelvaK73UI*& component) {
    theApp().SetMainDialogFactory([]() -> std::unique_ptr<MainDialogLink> {
        auto dialog = std::make_unique<CMainDlg>(theApp().MakePageContext(), false);
        dialog->resize(plat::gui::kDesktopWindowSize);
        dialog->show();
        return dialog;
    });
    QelObject* created = nullptr;
    ASSERT_EQ(CreateUiComponent(&created), 0);
    component = static_cast<CQuelvaK73UI*>(created);
    component->SetID(CQuelvaK73UI::kComponentId);
    component->SetStartFlags(0x40);
    ASSERT_TRUE(component->Start(0));
    QelSystemControl* control = GetSystemControlWrapper(true);
    ASSERT_NE(control, nullptr);
    control->RegisterUI(component, u"K-73 UI");
    ASSERT_TRUE(SUCCEEDED(control->StartSystem(0x40)));
    QelObject* module = nullptr;
    QelCreateObjectClient(kQelEngineModuleId, &module, nullptr);
    ASSERT_NE(module, nullptr);
    QelMeasurementControl* measurement = nullptr;
    ASSERT_TRUE(SUCCEEDED(static_cast<QelEngineModule*>(module)->GetMeasurementControl(&measurement)));
    component->SetMeasurementControl(measurement);
    measurement->Release();
    module->Release();
    GetEventHub(true)->RaiseEvent(kSystemStartedEventId, 1);
    Settle();
}

// A test of the running program: message boxes answered by a scripted prompter (answer), the
// login state reset before and the program taken down after each test.
class ProgramTest : public ::testing::Test {
protected:
    explicit ProgramTest(int answer = plat::gui::IDOK) : answer_(answer) {}
    void SetUp() override {
        prompter_ = std::make_shared<plat::gui::ScriptedPrompter>(answer_);
        old_ = plat::gui::SetPrompter(prompter_);
        ResetLogin();
    }
    void TearDown() override {
        if (component_) {
            component_->Delete();
            component_ = nullptr;
        }
        theApp().ExitInstance();
        plat::gui::SetPrompter(old_);
    }
    void StartProgram() { running::StartProgram(component_); }
    static void Settle(int ms = 0) { running::Settle(ms); }
    static CMainDlg& Dialog() { return *static_cast<CMainDlg*>(theApp().MainDialog()); }
    static CK73Button* Button(int id) { return plat::gui::FindControl<CK73Button>(&Dialog(), id); }
    static void LogIn(const char* name, const char* password) {
        auto* login = dynamic_cast<CLogIn*>(Dialog().PageAt(CMainDlg::kLoginPage));
        login->UserNameEdit()->setText(QString::fromUtf8(name));
        login->PasswordEdit()->setText(QString::fromUtf8(password));
        login->OnLogin();
    }

    CQuelvaK73UI* component_ = nullptr;
    std::shared_ptr<plat::gui::ScriptedPrompter> prompter_;
    std::shared_ptr<plat::gui::Prompter> old_;

private:
    int answer_;
};

} // namespace running
