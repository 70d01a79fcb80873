// The framework module: its nine class registrars, in order, and the GetQuelva export.
#include "framework/QuelvaModule.h"

#include "ClassRegistrar.h"
#include "framework/DataConduit.h"
#include "framework/EventConduit.h"
#include "framework/MemoryConduit.h"
#include "framework/QuelvaStateMachine.h"

namespace {
// One translation unit, so they run in this order.
ClassRegistrar<CQuelvaComponent> g_registerComponent;
ClassRegistrar<CQuelvaThread> g_registerThread;
ClassRegistrar<CQuelvaStateMachine> g_registerStateMachine;
ClassRegistrar<CEventInterface> g_registerEventInterface;
ClassRegistrar<CEventConduit> g_registerEventConduit;
ClassRegistrar<CMemoryInterface> g_registerMemoryInterface;
ClassRegistrar<CMemoryConduit> g_registerMemoryConduit;
ClassRegistrar<CDataInterface> g_registerDataInterface;
ClassRegistrar<CDataConduit> g_registerDataConduit;
} // namespace

extern "C" QUELVA_EXPORT QelObject* GetQuelva(const char16_t* id, void*, void*, plat::HRESULT* status) {
    if (status)
        *status = plat::S_OK;
    if (!id)
        return nullptr;
    QelObject* object = nullptr;
    QelCreateObjectClient(id, &object, nullptr);
    return object;
}
