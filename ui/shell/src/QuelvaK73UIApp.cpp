// The module's application object.
#include "shell/QuelvaK73UIApp.h"
#include "shell/QuelvaK73UI.h"
#include "pages/SystemAccess.h"
#include "shell/LoginState.h"
#include "platform/gui/StringTable.h"

CQuelvaK73UIApp& theApp() {
    static CQuelvaK73UIApp app;
    return app;
}

bool CQuelvaK73UIApp::InitInstance() {
    if (mainDialog_) return true;
    if (!factory_) return false;
    mainDialog_ = factory_();
    moduleReady = mainDialog_ != nullptr;
    return moduleReady;
}

void CQuelvaK73UIApp::ExitInstance() {
    moduleReady = false;
    mainDialog_.reset();
}

PageContext CQuelvaK73UIApp::MakePageContext() {
    PageContext context;
    context.system = ::GetSystem(true);
    context.modeManager = GetModeManager(true);
    context.engine = [this]() { return GetEngine(); };
    context.currentMode = [this]() {
        QelMode* mode = nullptr;
        GetCurrentMode(&mode);
        return QelPtr<QelMode>::Adopt(mode);
    };
    context.measurementControl = [this]() { return GetMeasurementControl(); };
    context.strings = &plat::gui::StringTable::Instance();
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
    QelEngineModule* module = GetExistingEngineModule(nullptr);
    if (!module) return nullptr;
    QelEngine* engine = module->GetEngineInterface();
    module->Release();
    return engine;
}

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
    if (mainDialog_) mainDialog_->SetSelectedMode(modeId);
    QelSelectModeMessage* message = nullptr;
    if (FAILED(CreateSelectModeMessage(&message)) || !message) return;
    message->SetModeId(modeId);
    if (QelEventHub* hub = GetEventHub(true)) hub->Post(message, 1);
    message->Release();
}

void CQuelvaK73UIApp::ReselectCurrentMode() {
    QelModeManager* manager = GetModeManager(true);
    if (!manager) return;
    QelMode* mode = nullptr;
    manager->GetCurrentMode(&mode);
    const int id = mode ? mode->GetModeId() : -1;
    if (mode) mode->Release();
    SelectMode(id);
}

void CQuelvaK73UIApp::SendRecordValue(int kind, float value, unsigned parameter) {
    if (CQuelvaK73UI* component = Component()) component->SendRecordValue(kind, value, parameter);
}

void CQuelvaK73UIApp::SendRecord16() {
    if (CQuelvaK73UI* component = Component()) component->SendRecord16();
}
