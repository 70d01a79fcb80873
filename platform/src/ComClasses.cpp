// The process's class registry behind CoCreateInstance.
#include "platform/ComClasses.h"
#include <map>
#include <mutex>
#include <tuple>

namespace plat {

namespace {

// Orders by the three number fields, then by the eight bytes of Data4. Two GUIDs are the same key
// only when all fields agree.
struct GuidLess {
    bool operator()(const GUID& a, const GUID& b) const {
        return std::tie(a.Data1, a.Data2, a.Data3) < std::tie(b.Data1, b.Data2, b.Data3) ||
               (std::tie(a.Data1, a.Data2, a.Data3) == std::tie(b.Data1, b.Data2, b.Data3) &&
                std::lexicographical_compare(a.Data4, a.Data4 + 8, b.Data4, b.Data4 + 8));
    }
};

std::mutex g_classLock;
// Created on first use, so a class can be registered while other globals are still being set up.
// Callers must hold g_classLock.
std::map<GUID, ClassCreator, GuidLess>& Classes() {
    static std::map<GUID, ClassCreator, GuidLess> classes;
    return classes;
}

} // namespace

HRESULT CoRegisterClass(const CLSID& clsid, ClassCreator creator) {
    if (creator == nullptr) {
        return E_INVALIDARG;
    }
    std::lock_guard<std::mutex> lock(g_classLock);
    // A second registration of the same class replaces the creator.
    Classes()[clsid] = creator;
    return S_OK;
}

HRESULT CoUnregisterClass(const CLSID& clsid) {
    std::lock_guard<std::mutex> lock(g_classLock);
    // S_FALSE says that nothing was registered; it still counts as success.
    return Classes().erase(clsid) > 0 ? S_OK : S_FALSE;
}

HRESULT CoInitializeEx(void*, DWORD) { return S_OK; }

HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, DWORD context, const IID& iid, void** out) {
    if (out == nullptr) {
        return E_POINTER;
    }
    *out = nullptr;
    if (outer != nullptr) {
        return CLASS_E_NOAGGREGATION;
    }
    if ((context & CLSCTX_INPROC_SERVER) == 0) {
        return REGDB_E_CLASSNOTREG;
    }
    ClassCreator creator = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_classLock);
        auto it = Classes().find(clsid);
        if (it == Classes().end()) {
            return REGDB_E_CLASSNOTREG;
        }
        // Only the pointer is copied under the lock. The creator runs after the lock is released,
        // so it can call CoCreateInstance itself without a deadlock.
        creator = it->second;
    }
    return creator(iid, out);
}

} // namespace plat
