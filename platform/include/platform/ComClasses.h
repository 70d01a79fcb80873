// COM's class registry and object creation: in-process classes registered by class ID (a module's
// DllRegisterServer, a driver set at start) and created with CoCreateInstance. One registry per
// process, in this shared library, so that a class a loaded module registers is seen by every
// module.
#pragma once
#include "platform/Com.h"

namespace plat {

constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_ALL = 0x17;
constexpr DWORD COINIT_MULTITHREADED = 0x0;

// Makes a new object of the class and asks it for iid; the caller gets one reference.
using ClassCreator = HRESULT (*)(const IID& iid, void** out);

// Registers (or replaces) the creator of a class; S_OK.
PLAT_API HRESULT CoRegisterClass(const CLSID& clsid, ClassCreator creator);
// Forgets the class; S_FALSE when it was not registered.
PLAT_API HRESULT CoUnregisterClass(const CLSID& clsid);
// Nothing to set up on this platform; S_OK for every thread.
PLAT_API HRESULT CoInitializeEx(void* reserved, DWORD flags);
// Out is null first. E_POINTER without out, CLASS_E_NOAGGREGATION with an outer object,
// REGDB_E_CLASSNOTREG for an unknown class or a context without in-process servers; otherwise the
// creator's result.
PLAT_API HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, DWORD context, const IID& iid, void** out);

} // namespace plat
