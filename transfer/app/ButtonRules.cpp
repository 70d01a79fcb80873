// The button rules of the transfer tool's dialog.
#include "app/ButtonRules.h"

namespace app {

// Turns the connection, transfer, handheld app and host flags into the set of enabled buttons,
// with no state of its own. A running app blocks the start only when the selected profile is the
// connected one, and nothing starts before the first poll.
ButtonStates ComputeButtons(const ButtonInputs& in) {
    ButtonStates out;
    const bool idle = in.connected && !in.appRunning && !in.busy;
    const bool profilePresent = idle && in.profileExists;
    out.importToPc = idle && !in.hostRunning;
    out.exportToDevice = idle;
    out.settings = idle;
    out.importData = profilePresent && !in.hostRunning;
    out.exportData = profilePresent;
    out.exit = !in.busy;
    out.cancel = in.busy;
    out.closeApp = !in.busy && in.appRunning;
    out.start = !in.busy && in.appPolled && !(in.appRunning && in.selectedConnected) && !in.hostRunning;
    out.profileList = !in.hostRunning;
    return out;
}

} // namespace app
