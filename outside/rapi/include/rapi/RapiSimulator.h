// Where the simulated handheld behind the remote API keeps its state, so tests and tools can
// set it up. The handheld's file system is the device root folder (plat::Root::Device): device
// path "\X\Y" is <root>/X/Y. Beside the root, never inside it:
//   <root>.registry  the handheld's registry, UTF-8 lines "<key>\t<value name>\t<type>\t<data>",
//                    key like "HKEY_LOCAL_MACHINE\software\quelva2", type "sz" or "dword";
//                    a handheld without one is factory-fresh: its first connection writes the
//                    analyser's folders ("ExeDirectory" \Storage\Quelva, "RootDirectory"
//                    \My Documents\Quelva) and makes those folders;
//   <root>.windows   the handheld's top-level window titles, one UTF-8 line each, in window
//                    order; an optional "\t<ms>" says how long the program takes to quit when
//                    told to (-1: it never quits).
// The handheld counts as connected while the root folder exists; its calls work from a successful
// CeRapiInit or CeRapiInitEx to CeRapiUninit (ERROR_NOT_CONNECTED otherwise). The state lives
// as long as the library stays loaded. QUELVA_RAPI_INIT_DELAY_MS delays the completion of
// CeRapiInitEx.
#pragma once
#include "platform/Files.h"
#include <filesystem>

namespace rapi {

inline std::filesystem::path DeviceRoot() { return plat::GetRoot(plat::Root::Device); }

inline std::filesystem::path DeviceStateFile(const char* suffix) {
    std::filesystem::path root = DeviceRoot();
    std::string text = root.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return std::filesystem::path(text + suffix);
}

inline std::filesystem::path DeviceRegistryFile() { return DeviceStateFile(".registry"); }
inline std::filesystem::path DeviceWindowsFile() { return DeviceStateFile(".windows"); }

} // namespace rapi
