// Loading shared modules by file name and resolving exports by name.
#pragma once
#include "platform/Types.h"
#include <string>

namespace plat {

struct ModuleObject;
using HMODULE = ModuleObject*;

// A bare file name is looked up in the program's folder; an absolute path is used as it is.
// Null on failure (GetLastError: ERROR_MOD_NOT_FOUND; LastModuleError() has the loader's text).
PLAT_API HMODULE LoadLibrary(const char16_t* fileName);
// The already loaded module of that file name (bare or absolute), null when not loaded.
// Null name: the program itself.
PLAT_API HMODULE GetModuleHandle(const char16_t* fileName);
PLAT_API void* GetProcAddress(HMODULE module, const char* exportName);
PLAT_API bool FreeLibrary(HMODULE module);
// Full path of a loaded module; null module: the program.
PLAT_API std::u16string GetModuleFileName(HMODULE module);
// The module holding an address (for a module to find its own file), not counted as a load.
PLAT_API HMODULE ModuleFromAddress(const void* address);
PLAT_API std::u16string LastModuleError();

// The folder of the running program, without a trailing separator.
PLAT_API std::u16string ProgramFolder();
PLAT_API std::u16string ProgramPath();

} // namespace plat
