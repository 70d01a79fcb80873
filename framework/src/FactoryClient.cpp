// The factory client: one held load of the factory module per carrying module.
#include "framework/FactoryClient.h"

namespace {

// Loads the factory from the program folder once and unloads it with the carrying module.
class FactoryModuleHolder {
public:
    FactoryModuleHolder() {
        // The full path pins the load to the program folder instead of the library search order.
        const std::u16string path = plat::ProgramFolder() + u"/" + kQelFactoryModuleName;
        module_ = plat::LoadLibrary(path.c_str());
    }
    ~FactoryModuleHolder() {
        if (module_)
            plat::FreeLibrary(module_);
    }
    // A copy would call FreeLibrary a second time for a single load.
    FactoryModuleHolder(const FactoryModuleHolder&) = delete;
    FactoryModuleHolder& operator=(const FactoryModuleHolder&) = delete;

    plat::HMODULE module() const { return module_; }

private:
    plat::HMODULE module_ = nullptr;
};

} // namespace

plat::HMODULE GetFactoryModule() {
    // A factory that is already loaded is used without taking a reference. Otherwise the local
    // static loads it on first need, which also works for registrars that run during static
    // initialisation. The holder tries only once, so a failed load leaves it null.
    if (plat::HMODULE loaded = plat::GetModuleHandle(kQelFactoryModuleName))
        return loaded;
    static FactoryModuleHolder holder;
    return holder.module();
}

namespace framework {

plat::HRESULT CreateObjectThrough(plat::HMODULE factory, const char16_t* id, QelObject** out,
                                  QelCreatorFunction creator) {
    if (!out)
        return plat::E_INVALIDARG;
    *out = nullptr;
    if (!factory)
        return plat::E_FAIL;
    // Looked up by its exact export name on each call; a module without it yields E_FAIL and a
    // null object.
    auto create = reinterpret_cast<QelCreateObjectFunction>(plat::GetProcAddress(factory, "QelCreateObject"));
    if (!create)
        return plat::E_FAIL;
    return create(id, out, creator);
}

plat::HRESULT RegisterInterfaceThrough(plat::HMODULE factory, const char16_t* id, int flags,
                                       QelCreatorFunction creator) {
    // A missing factory is reported only through the result, which ClassRegistrar ignores, so its
    // class then stays unregistered.
    if (!factory)
        return plat::E_FAIL;
    auto reg = reinterpret_cast<QelRegisterInterfaceFunction>(plat::GetProcAddress(factory, "QelRegisterInterface"));
    if (!reg)
        return plat::E_FAIL;
    return reg(id, flags, creator);
}

} // namespace framework

plat::HRESULT QelCreateObjectClient(const char16_t* id, QelObject** out, QelCreatorFunction creator) {
    // Checked before GetFactoryModule, so a null out never causes the factory to be loaded.
    if (!out)
        return plat::E_INVALIDARG;
    *out = nullptr;
    return framework::CreateObjectThrough(GetFactoryModule(), id, out, creator);
}

plat::HRESULT QelRegisterInterfaceClient(const char16_t* id, int flags, QelCreatorFunction creator) {
    return framework::RegisterInterfaceThrough(GetFactoryModule(), id, flags, creator);
}
