// Fingerprint mode and the engine's pieces the library pages reach.
#include "libraries/FingerprintMode.h"
#include "calc/CalculationModule.h"
#include "pages/SystemAccess.h"

bool IsFingerprintMode(const PageContext& context) {
    QelPtr<QelMode> mode = context.CurrentMode();
    return mode && mode->GetModeValue(kFingerprintModeValue) != 0;
}

CCalculationModule* CalculationModuleOf(const PageContext& context) {
    QelEngine* engine = context.Engine();
    return engine ? static_cast<CCalculationModule*>(engine->GetCalculationModule()) : nullptr;
}

FingerprintLibraryParams CurrentFingerprintParams(const PageContext& context) {
    FingerprintLibraryParams params;
    if (QelPtr<QelMode> mode = context.CurrentMode()) params.libraryName = mode->GetFingerprintLibraryName();
    if (context.system) context.system->GetFingerprintLibraryParams(params);
    return params;
}

void RefreshEngine(const PageContext& context, int what) {
    QelEngineModule* module = context.engineModule;
    QelPtr<QelEngineModule> existing;
    if (!module) module = GetExistingEngineModule(existing.Out());
    if (module) module->Refresh(what);
}
