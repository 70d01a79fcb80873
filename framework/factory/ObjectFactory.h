// The object factory's map from ID text to creator and singleton, and the one-time load of the
// service modules that lie beside the factory.
#pragma once
#include "framework/QelFactory.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class ObjectFactory {
public:
    static ObjectFactory& Instance();

    plat::HRESULT Register(const char16_t* id, int flags, QelCreatorFunction creator);
    plat::HRESULT Create(const char16_t* id, QelObject** out);
    // Keeps the factory loaded until the process ends (run while it loads).
    static void PinSelf();

private:
    struct Entry {
        QelCreatorFunction creator = nullptr;
        bool singleton = false;
        // Serialises the one creation of a singleton without holding the map lock.
        std::mutex creation;
        // The thread running the creator, so that a creator asking for its own ID fails instead
        // of waiting for itself.
        std::atomic<std::thread::id> creatingThread{};
        QelObject* instance = nullptr;  // guarded by the map lock
    };

    ObjectFactory();
    Entry* Find(const std::u16string& key);
    // Loads every "*.qsm" in the factory's folder, once; later callers wait for the first.
    void LoadServiceModulesOnce();
    static void LoadServiceModules();
    // Keeps the module holding address loaded until the process ends.
    static void PinModuleOf(const void* address);

    std::mutex mapLock_;
    std::map<std::u16string, std::unique_ptr<Entry>> entries_;

    enum class ScanState { NotStarted, Running, Done };
    std::mutex scanLock_;
    std::condition_variable scanDone_;
    ScanState scanState_ = ScanState::NotStarted;
    std::thread::id scanner_;
};
