// Which buttons of the transfer tool's dialog are enabled, from the dialog's state.
#pragma once

namespace app {

struct ButtonInputs {
    bool connected = false;
    bool busy = false;
    bool appRunning = false;        // the handheld's analyser program runs
    bool appPolled = false;         // the handheld has been polled at least once
    bool profileExists = false;     // the connected serial number's profile folder is on the PC
    bool selectedConnected = false; // the selected profile is the connected instrument's
    bool hostRunning = false;       // the host started from the dialog has not ended yet
};

struct ButtonStates {
    bool importToPc = false;      // 1005
    bool exportToDevice = false;  // 1006
    bool settings = false;        // 1007
    bool importData = false;      // 1015
    bool exportData = false;      // 1016
    bool exit = false;            // 2
    bool cancel = false;          // 3
    bool closeApp = false;        // 1011
    bool start = false;           // 1000
    bool profileList = false;     // 1003: the selection may change
    friend bool operator==(const ButtonStates&, const ButtonStates&) = default;
};

// While the host runs, nothing that would change its profile under it (an import, another
// start, another selection) is enabled.
ButtonStates ComputeButtons(const ButtonInputs& in);

} // namespace app
