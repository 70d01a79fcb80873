// The cached accessor of a service singleton: get (creating it through the factory on first
// use) or release. Several threads may race on the first use: only the atomic exchange touches
// the cache, and a pointer that a concurrent first use displaced is released, so exactly one
// reference stays cached.
#pragma once
#include "framework/FactoryClient.h"
#include <atomic>

template <typename T>
T* CachedService(std::atomic<T*>& cache, const char16_t* id, bool get) {
    if (!get) {
        if (T* old = cache.exchange(nullptr)) old->Release();
        return nullptr;
    }
    if (T* current = cache.load()) return current;
    QelObject* created = nullptr;
    if (FAILED(QelCreateObjectClient(id, &created)) || !created) return cache.load();
    if (T* displaced = cache.exchange(static_cast<T*>(created))) displaced->Release();
    return cache.load();
}
