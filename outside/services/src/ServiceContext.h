// What a service needs of its surroundings: its folders and the other services. The module
// resolves services through the factory (so every caller shares one singleton); tests give their
// own context.
#pragma once
#include "interfaces/QelPtr.h"
#include "framework/QelObject.h"
#include <filesystem>
#include <memory>

class ServiceContext {
public:
    virtual ~ServiceContext() = default;
    // Where the databases, the mode file and the log live.
    virtual std::filesystem::path DataFolder() = 0;
    // Where the trace settings file, the settings database and the mode file live.
    virtual std::filesystem::path SettingsFolder() = 0;
    // The service of that component ID, add-referenced for the caller; null when unavailable.
    virtual QelObject* GetService(const char16_t* id) = 0;
    // Where the log is written: the computer's own, not a profile's (no transfer carries it).
    virtual std::filesystem::path LogFolder() { return DataFolder(); }

    template <typename T> QelPtr<T> Get(const char16_t* id) {
        return QelPtr<T>::Adopt(static_cast<T*>(GetService(id)));
    }
};

using ServiceContextPtr = std::shared_ptr<ServiceContext>;
