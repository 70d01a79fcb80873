// The existing engine module through the factory.
#include "camera/EngineAccess.h"
#include "interfaces/QelEngineModule.h"
#include "platform/Types.h"
#include <mutex>
#include <string>
#ifdef BRIDGE_HAS_FACTORY_CLIENT
#include "framework/FactoryClient.h"
#endif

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
#ifdef BRIDGE_HAS_FACTORY_CLIENT
    const std::u16string id = std::u16string(kQelEngineModuleId) + u"-SINGLETON_NO_CREATE";
    QelObject* object = nullptr;
    if (plat::Failed(QelCreateObjectClient(id.c_str(), &object)) || object == nullptr) {
        return nullptr;
    }
    return static_cast<QelEngineModule*>(object);
#else
    return nullptr;
#endif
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
