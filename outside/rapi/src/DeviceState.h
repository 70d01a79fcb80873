// The simulated handheld's registry and window list, kept in files beside the device root.
#pragma once
#include "rapi/Rapi.h"
#include <optional>
#include <string>
#include <vector>

namespace rapisim {

struct RegistryValue {
    rapi::DWORD type = 0;
    std::vector<rapi::BYTE> data;
};

class DeviceState {
public:
    // A handheld as it leaves the factory: without a registry file the analyser's values
    // ("ExeDirectory" \Storage\Quelva, "RootDirectory" \My Documents\Quelva) are written, and
    // the folders they name are made when missing. Runs when the remote API connects.
    static void SetUpFactoryFresh();

    // Whether some value lies in the key or below it ("HKEY_LOCAL_MACHINE\software\quelva2").
    static bool KeyExists(const std::u16string& key);
    static std::optional<RegistryValue> QueryValue(const std::u16string& key, const std::u16string& name);

    struct Window {
        std::u16string title;
        int quitDelayMs = 0;
        long long quitAtMs = 0;  // told to quit: gone from then on (system clock, ms); 0 not told
    };
    // The windows still open, in window order.
    static std::vector<Window> Windows();
    // Removes the first window with this title (whole title, ignoring case); false when none.
    static bool RemoveWindow(const std::u16string& title);
    // Posts the quit message to the first window with this title: it closes after its quit
    // delay, or never (-1). False when no window bears the title.
    static bool TellToQuit(const std::u16string& title);
    // The closing program's work: tells the window titled "Quelva software", else the one
    // titled "Quelva", to quit (the whole title must match). False when neither is open.
    static bool CloseAnalyserProgram();
};

} // namespace rapisim
