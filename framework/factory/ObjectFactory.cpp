// The object factory: registration, creation, singletons and the service-module load.
#include "ObjectFactory.h"

#include "platform/Module.h"
#include "platform/Text.h"

#include <algorithm>
#include <dlfcn.h>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

// The map key: the suffix stripped, then at most 49 characters.
std::u16string KeyOf(std::u16string_view id, bool& lookupOnly) {
    const std::u16string_view suffix = kQelNoCreateSuffix;
    lookupOnly = id.size() >= suffix.size() && id.substr(id.size() - suffix.size()) == suffix;
    if (lookupOnly)
        id.remove_suffix(suffix.size());
    return std::u16string(id.substr(0, std::min<std::size_t>(id.size(), kQelIdSignificantChars)));
}

} // namespace

ObjectFactory& ObjectFactory::Instance() {
    // Never destroyed: static holders in other modules release singletons during exit.
    static ObjectFactory* factory = new ObjectFactory();
    return *factory;
}

ObjectFactory::ObjectFactory() = default;

void ObjectFactory::PinSelf() { PinModuleOf(reinterpret_cast<const void*>(&ObjectFactory::Instance)); }

void ObjectFactory::PinModuleOf(const void* address) {
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_fname)
        return;
    // Never called under the map lock: a module registering from its static initialiser holds the
    // loader's lock while it waits for ours.
    // RTLD_LAZY: pinning binds none of the module's calls (they are bound as they are made).
    if (void* handle = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE))
        dlclose(handle);
}

ObjectFactory::Entry* ObjectFactory::Find(const std::u16string& key) {
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : it->second.get();
}

plat::HRESULT ObjectFactory::Register(const char16_t* id, int flags, QelCreatorFunction creator) {
    if (!id || !creator)
        return plat::E_INVALIDARG;
    bool lookupOnly = false;
    const std::u16string key = KeyOf(id, lookupOnly);
    if (key.empty() || lookupOnly)
        return plat::E_INVALIDARG;
    // A module whose creators are in the map must never be unloaded.
    PinModuleOf(reinterpret_cast<const void*>(creator));
    std::lock_guard<std::mutex> guard(mapLock_);
    if (Find(key))
        return plat::S_FALSE;
    auto entry = std::make_unique<Entry>();
    entry->creator = creator;
    entry->singleton = (flags & kQelRegisterSingleton) != 0;
    entries_.emplace(key, std::move(entry));
    return plat::S_OK;
}

plat::HRESULT ObjectFactory::Create(const char16_t* id, QelObject** out) {
    if (!out)
        return plat::E_POINTER;
    *out = nullptr;
    if (!id)
        return plat::E_INVALIDARG;
    bool lookupOnly = false;
    const std::u16string key = KeyOf(id, lookupOnly);

    Entry* entry = nullptr;
    {
        std::lock_guard<std::mutex> guard(mapLock_);
        entry = Find(key);
        if (entry && entry->singleton && entry->instance) {
            entry->instance->AddRef();
            *out = entry->instance;
            return plat::S_OK;
        }
    }
    if (lookupOnly)
        return entry ? kQelSingletonNotCreated : kQelClassNotRegistered;
    if (!entry) {
        LoadServiceModulesOnce();
        std::lock_guard<std::mutex> guard(mapLock_);
        entry = Find(key);
    }
    if (!entry)
        return kQelClassNotRegistered;

    if (!entry->singleton) {
        QelObject* object = nullptr;
        const plat::HRESULT hr = entry->creator(&object);
        if (plat::Failed(hr))
            return hr;
        if (!object)
            return plat::E_OUTOFMEMORY;
        *out = object;
        return hr;
    }

    if (entry->creatingThread.load() == std::this_thread::get_id())
        return kQelSingletonNotCreated;
    std::lock_guard<std::mutex> creating(entry->creation);
    {
        std::lock_guard<std::mutex> guard(mapLock_);
        if (entry->instance) {
            entry->instance->AddRef();
            *out = entry->instance;
            return plat::S_OK;
        }
    }
    // The creator's reference stays with the factory; the caller gets one of its own.
    QelObject* object = nullptr;
    entry->creatingThread.store(std::this_thread::get_id());
    const plat::HRESULT hr = entry->creator(&object);
    entry->creatingThread.store(std::thread::id());
    if (plat::Failed(hr))
        return hr;
    if (!object)
        return plat::E_OUTOFMEMORY;
    {
        std::lock_guard<std::mutex> guard(mapLock_);
        entry->instance = object;
    }
    object->AddRef();
    *out = object;
    return plat::S_OK;
}

void ObjectFactory::LoadServiceModulesOnce() {
    std::unique_lock<std::mutex> lock(scanLock_);
    if (scanState_ == ScanState::Done)
        return;
    if (scanState_ == ScanState::Running) {
        // A service module's static initialiser asking for an ID while it loads must not wait for
        // its own load.
        if (scanner_ != std::this_thread::get_id())
            scanDone_.wait(lock, [this] { return scanState_ == ScanState::Done; });
        return;
    }
    scanState_ = ScanState::Running;
    scanner_ = std::this_thread::get_id();
    lock.unlock();
    LoadServiceModules();
    lock.lock();
    scanState_ = ScanState::Done;
    scanDone_.notify_all();
}

void ObjectFactory::LoadServiceModules() {
    namespace fs = std::filesystem;
    plat::HMODULE self = plat::ModuleFromAddress(reinterpret_cast<const void*>(&ObjectFactory::Instance));
    const std::u16string selfPath = plat::GetModuleFileName(self);
    if (selfPath.empty())
        return;
    const fs::path folder = fs::path(plat::ToUtf8(selfPath)).parent_path();
    std::vector<fs::path> modules;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() == ".qsm" && it->is_regular_file(ec))
            modules.push_back(it->path());
    }
    std::sort(modules.begin(), modules.end());
    // Loaded for good: their creators stay in the map.
    for (const fs::path& module : modules)
        plat::LoadLibrary(plat::FromUtf8(module.string()).c_str());
}
