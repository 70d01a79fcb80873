// Kept service references.
#include "bridge/KeptService.h"
#ifdef BRIDGE_HAS_FACTORY_CLIENT
#include "framework/FactoryClient.h"
#endif

namespace handheld {

// Keeps one reference to a service object, made on first demand by the set creator or else by the
// factory client where that is built in. The reference changes hands atomically; creatorLock_
// guards only the creator.
void KeptService::SetCreator(Creator creator) {
    std::lock_guard<std::mutex> lock(creatorLock_);
    creator_ = std::move(creator);
}

QelObject* KeptService::Create() {
    Creator creator;
    {
        // The creator is copied so that it runs outside the lock and may itself call SetCreator.
        std::lock_guard<std::mutex> lock(creatorLock_);
        creator = creator_;
    }
    if (creator) {
        return creator();
    }
#ifdef BRIDGE_HAS_FACTORY_CLIENT
    QelObject* object = nullptr;
    if (plat::Failed(QelCreateObjectClient(id_.c_str(), &object))) {
        return nullptr;
    }
    return object;
#else
    return nullptr;
#endif
}

// The returned pointer is borrowed: no reference is added, and Get(0) releases the kept one.
QelObject* KeptService::Get(int create) {
    if (create == 0) {
        if (QelObject* kept = kept_.exchange(nullptr)) {
            kept->Release();
        }
        return nullptr;
    }
    if (QelObject* kept = kept_.load()) {
        return kept;
    }
    QelObject* fresh = Create();
    if (fresh == nullptr) {
        return nullptr;
    }
    QelObject* expected = nullptr;
    // When two threads create at once, the loser releases its own object and returns the winner's,
    // which the failed exchange left in expected.
    if (!kept_.compare_exchange_strong(expected, fresh)) {
        fresh->Release();
        return expected;
    }
    return fresh;
}

} // namespace handheld
