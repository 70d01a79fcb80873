// The module's application object.
#include "shell/QuelvaK73UIApp.h"
#include "interfaces/QelPtr.h"
#include "shell/QuelvaK73UI.h"
#include "pages/ServiceContext.h"
#include "pages/SystemAccess.h"
#include "shell/LoginState.h"
#include "common/FileOps.h"
#include "common/PumpMessages.h"
#include "platform/gui/MessageBox.h"
#include "platform/gui/StringTable.h"
#include <QCoreApplication>

// Holds the module's single application object. InitInstance makes the main dialog through a
// factory that must be set beforehand, and installs the hooks that let shared code pump events and
// show messages. MakePageContext gives the pages callbacks that come back to this object, and most
// requests are then passed to the UI component, looked up afresh on each call. While there is no
// component, those getters give null and the commands do nothing. ExitInstance undoes what
// InitInstance set up.
CQuelvaK73UIApp& theApp() {
    static CQuelvaK73UIApp app;
    return app;
}

bool CQuelvaK73UIApp::InitInstance() {
    // A repeated call succeeds without a second dialog; without a factory nothing is installed at
    // all.
    if (mainDialog_) return true;
    if (!factory_) return false;
    // Installed before the factory runs, so a message sent while the dialog is being built already
    // has a sink; its box then has no owner window.
    InstallHooks();
    mainDialog_ = factory_();
    moduleReady = mainDialog_ != nullptr;
    return moduleReady;
}

void CQuelvaK73UIApp::ExitInstance() {
    moduleReady = false;
    mainDialog_.reset();
    // Cleared after the dialog is gone, so messages sent during its teardown still reach the sink.
    // The sink captures this object and must not stay installed beyond it.
    common::SetMessagePumpHooks({});
    common::SetMessageSink(nullptr);
}

void CQuelvaK73UIApp::InstallHooks() {
    // Long work on the window thread keeps the windows alive: waits handle Qt's events.
    common::MessagePumpHooks hooks;
    hooks.handleOneMessage = []() {
        if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents);
        return false;
    };
    common::SetMessagePumpHooks(std::move(hooks));
    // The shared code's messages become OK boxes over the main dialog.
    common::SetMessageSink([this](const std::u16string& text) {
        plat::gui::MessageBox(mainDialog_ ? mainDialog_->Window() : nullptr, text, u"", plat::gui::MB_OK);
    });
}

PageContext CQuelvaK73UIApp::MakePageContext() {
    // The pages that ask the engine module for the active mode, the database or the measurement
    // control reach the system's own.
    PageContext context = ServiceContext();
    // The callbacks capture this object and resolve the component when called, so a context made
    // before the component exists starts working once it does.
    context.engine = [this]() { return GetEngine(); };
    context.currentMode = [this]() {
        QelMode* mode = nullptr;
        GetCurrentMode(&mode);
        return QelPtr<QelMode>::Adopt(mode);
    };
    context.measurementControl = [this]() { return GetMeasurementControl(); };
    context.loginLevel = []() { return g_LoginLevel; };
    context.postTestCommand = [this](int command, int value) {
        if (CQuelvaK73UI* component = Component()) component->PostTestCommand(command, value);
    };
    context.testAllowed = [this]() { return testAllowed.load(); };
    return context;
}

QelSystem* CQuelvaK73UIApp::GetSystem() { return Component() ? ::GetSystem(true) : nullptr; }

QelEngine* CQuelvaK73UIApp::GetEngine() {
    CQuelvaK73UI* component = Component();
    return component ? component->GetEngine() : nullptr;
}

QelEngine* CQuelvaK73UIApp::GetCalibrationEngine() {
    auto module = QelPtr<QelEngineModule>::Adopt(GetExistingEngineModule(nullptr));
    return module ? module->GetEngineInterface() : nullptr;
}

// Success does not promise a mode: without a component the result is still 0 and *out is null, so
// callers must test the pointer.
plat::HRESULT CQuelvaK73UIApp::GetCurrentMode(QelMode** out) {
    if (!out) return plat::E_POINTER;
    CQuelvaK73UI* component = Component();
    *out = component ? component->GetCurrentMode() : nullptr;
    return 0;
}

QelMeasurementControl* CQuelvaK73UIApp::GetMeasurementControl() {
    CQuelvaK73UI* component = Component();
    return component ? component->GetMeasurementControl() : nullptr;
}

void CQuelvaK73UIApp::SelectMode(int modeId) {
    // The dialog's selection changes first and stays changed even if no message can be created or
    // there is no hub to post it to.
    if (mainDialog_) mainDialog_->SetSelectedMode(modeId);
    QelPtr<QelSelectModeMessage> message;
    if (FAILED(CreateSelectModeMessage(message.Out())) || !message) return;
    message->SetModeId(modeId);
    if (QelEventHub* hub = GetEventHub(true)) hub->Post(message.Get(), 1);
}

void CQuelvaK73UIApp::ReselectCurrentMode() {
    QelModeManager* manager = GetModeManager(true);
    if (!manager) return;
    QelPtr<QelMode> mode;
    manager->GetCurrentMode(mode.Out());
    // With no current mode, -1 goes to both the dialog and the hub; without a manager nothing is
    // selected.
    SelectMode(mode ? mode->GetModeId() : -1);
}

void CQuelvaK73UIApp::SendRecordValue(int kind, float value, unsigned parameter) {
    if (CQuelvaK73UI* component = Component()) component->SendRecordValue(kind, value, parameter);
}

void CQuelvaK73UIApp::SendRecord16() {
    if (CQuelvaK73UI* component = Component()) component->SendRecord16();
}
