// Cached access to the system-control singleton through the factory.
#include "framework/SystemControlAccessor.h"

#include "framework/FactoryClient.h"

#include <atomic>

namespace {
std::atomic<QelSystemControl*> g_systemControl{nullptr};
}

// With create false, drops the cached reference and returns null; the exchange lets just one
// caller release it. Otherwise the returned pointer is backed by the cache's reference, so callers
// such as the thread loop do not release it.
QelSystemControl* GetSystemControl(bool create) {
    if (!create) {
        if (QelSystemControl* held = g_systemControl.exchange(nullptr))
            held->Release();
        return nullptr;
    }
    if (QelSystemControl* cached = g_systemControl.load())
        return cached;
    QelObject* object = nullptr;
    if (plat::Failed(QelCreateObjectClient(kQelSystemControlId, &object, nullptr)) || !object)
        return nullptr;
    auto* created = static_cast<QelSystemControl*>(object);
    QelSystemControl* expected = nullptr;
    // On failure, expected receives the pointer that the other thread stored.
    if (!g_systemControl.compare_exchange_strong(expected, created)) {
        // A concurrent first use won; drop ours.
        created->Release();
        return expected;
    }
    return created;
}
