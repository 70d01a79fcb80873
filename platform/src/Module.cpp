// Shared modules through the dynamic loader; an HMODULE is the loader's own handle, so loading
// the same file twice gives the same module, as on Windows.
#include "platform/Module.h"
#include "platform/Text.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <climits>
#include <map>
#include <mutex>

namespace plat {

namespace {

thread_local std::u16string t_moduleError;

// Loads made through LoadLibrary and not yet freed, by handle: FreeLibrary frees only these,
// never a module that merely was looked up.
struct Loads {
    std::mutex lock;
    std::map<void*, int> counts;
};

Loads& TheLoads() {
    static auto* loads = new Loads;
    return *loads;
}

void KeepLoaderError(DWORD code) {
    const char* text = ::dlerror();
    t_moduleError = text ? FromUtf8(text) : std::u16string();
    SetLastError(code);
}

// A bare file name lives in the program's folder; a path is used as it is.
std::string ResolveModulePath(const char16_t* fileName) {
    std::string name = ToUtf8(fileName);
    if (name.find('/') == std::string::npos) return ToUtf8(ProgramFolder()) + "/" + name;
    return name;
}

HMODULE ToModule(void* handle) { return static_cast<HMODULE>(handle); }
void* ToHandle(HMODULE module) { return static_cast<void*>(module); }

// The handle of an already loaded module without counting a load.
void* PeekLoaded(const char* path) {
    // Lazily: a look at a loaded module must not bind all its calls at once.
    void* handle = ::dlopen(path, RTLD_LAZY | RTLD_NOLOAD);
    if (handle) ::dlclose(handle);  // the module stays: it was loaded before
    return handle;
}

} // namespace

HMODULE LoadLibrary(const char16_t* fileName) {
    if (!fileName || !*fileName) {
        t_moduleError = u"no module file name";
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const std::string path = ResolveModulePath(fileName);
    // Each call into another module is bound when first made: a start-up that loads large
    // modules does not look up every function they could ever call.
    void* handle = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!handle) {
        KeepLoaderError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    Loads& loads = TheLoads();
    std::lock_guard<std::mutex> guard(loads.lock);
    ++loads.counts[handle];
    return ToModule(handle);
}

HMODULE GetModuleHandle(const char16_t* fileName) {
    if (!fileName) return ToModule(PeekLoaded(nullptr));
    const std::string path = ResolveModulePath(fileName);
    void* handle = PeekLoaded(path.c_str());
    if (!handle) KeepLoaderError(ERROR_MOD_NOT_FOUND);
    return ToModule(handle);
}

void* GetProcAddress(HMODULE module, const char* exportName) {
    if (!module || !exportName) {
        SetLastError(module ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return nullptr;
    }
    ::dlerror();
    void* address = ::dlsym(ToHandle(module), exportName);
    if (!address) KeepLoaderError(ERROR_PROC_NOT_FOUND);
    return address;
}

bool FreeLibrary(HMODULE module) {
    {
        Loads& loads = TheLoads();
        std::lock_guard<std::mutex> guard(loads.lock);
        auto it = loads.counts.find(ToHandle(module));
        if (it == loads.counts.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return false;
        }
        if (--it->second == 0) loads.counts.erase(it);
    }
    if (::dlclose(ToHandle(module)) != 0) {
        KeepLoaderError(ERROR_INVALID_HANDLE);
        return false;
    }
    return true;
}

std::u16string GetModuleFileName(HMODULE module) {
    if (!module) return ProgramPath();
    link_map* map = nullptr;
    if (::dlinfo(ToHandle(module), RTLD_DI_LINKMAP, &map) != 0 || !map) {
        KeepLoaderError(ERROR_INVALID_HANDLE);
        return {};
    }
    if (!map->l_name || !map->l_name[0]) return ProgramPath();  // the program itself
    char real[PATH_MAX];
    if (::realpath(map->l_name, real)) return FromUtf8(real);
    return FromUtf8(map->l_name);
}

HMODULE ModuleFromAddress(const void* address) {
    Dl_info info{};
    link_map* map = nullptr;
    if (!address || ::dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 || !map) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    void* handle = PeekLoaded(map->l_name && map->l_name[0] ? map->l_name : nullptr);
    if (!handle) KeepLoaderError(ERROR_MOD_NOT_FOUND);
    return ToModule(handle);
}

std::u16string LastModuleError() { return t_moduleError; }

std::u16string ProgramPath() {
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    return FromUtf8(std::string_view(path, static_cast<std::size_t>(n)));
}

std::u16string ProgramFolder() {
    std::u16string path = ProgramPath();
    const auto slash = path.rfind(u'/');
    if (slash == std::u16string::npos) return {};
    path.resize(slash == 0 ? 1 : slash);
    return path;
}

} // namespace plat
