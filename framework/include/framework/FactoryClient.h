// The factory client: binds the object factory module at run time and forwards its two calls.
// Every deliverable links its own copy (static library framework_base).
#pragma once
#include "framework/QelFactory.h"
#include "platform/Module.h"

// The factory module: the already loaded one, else loaded once from the program folder and kept
// until the module carrying this client is unloaded. Null when that one load failed.
plat::HMODULE GetFactoryModule();

// E_INVALIDARG without out; otherwise *out = null and the factory's result, E_FAIL when the module
// or its export is missing.
plat::HRESULT QelCreateObjectClient(const char16_t* id, QelObject** out, QelCreatorFunction creator = nullptr);
// The factory's result, E_FAIL when the module or its export is missing.
plat::HRESULT QelRegisterInterfaceClient(const char16_t* id, int flags, QelCreatorFunction creator);

namespace framework {
// The two forwards through a given module (GetFactoryModule() in the calls above).
plat::HRESULT CreateObjectThrough(plat::HMODULE factory, const char16_t* id, QelObject** out,
                                  QelCreatorFunction creator);
plat::HRESULT RegisterInterfaceThrough(plat::HMODULE factory, const char16_t* id, int flags,
                                       QelCreatorFunction creator);
} // namespace framework
