// Fingerprint mode and the engine's pieces the library pages reach.
#include "libraries/FingerprintMode.h"
#include "calc/CalculationModule.h"
#include "pages/SystemAccess.h"
#include "platform/Text.h"
#include <QListWidget>

bool IsFingerprintMode(const PageContext& context) {
    QelPtr<QelMode> mode = context.CurrentMode();
    return mode && mode->GetModeValue(kFingerprintModeValue) != 0;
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

bool ListHoldsName(const QListWidget& list, const std::u16string& name) {
    for (int row = 0; row < list.count(); ++row)
        if (plat::EqualsNoCase(list.item(row)->text().toStdU16String(), name)) return true;
    return false;
}

void RemoveRowSelectingPrevious(QListWidget& list, int row) {
    delete list.takeItem(row);
    if (list.count() > 0) list.setCurrentRow(row > 0 ? row - 1 : 0);
}
