// The existing engine module through the factory.
#include "camera/EngineAccess.h"
#include "bridge/ServiceClient.h"
#include "interfaces/QelEngineModule.h"
#include "platform/Types.h"
#include <mutex>

namespace handheld {

namespace {
std::mutex g_sourceLock;
EngineModuleSource g_source;
} // namespace

void SetEngineModuleSource(EngineModuleSource source) {
    std::lock_guard<std::mutex> lock(g_sourceLock);
    g_source = std::move(source);
}

QelEngineModule* GetExistingEngineModule() {
    EngineModuleSource source;
    {
        std::lock_guard<std::mutex> lock(g_sourceLock);
        source = g_source;
    }
    if (source) {
        return source();
    }
    return static_cast<QelEngineModule*>(GetExistingObject(kQelEngineModuleId));
}

QelMeasurementControl* GetExistingMeasurementControl() {
    QelEngineModule* module = GetExistingEngineModule();
    if (module == nullptr) {
        return nullptr;
    }
    QelMeasurementControl* control = nullptr;
    if (plat::Failed(module->GetMeasurementControl(&control))) {
        control = nullptr;
    }
    module->Release();
    return control;
}

} // namespace handheld
