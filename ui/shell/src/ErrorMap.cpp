// The error map of the analyser UI.
#include "shell/ErrorMap.h"
#include "interfaces/QelErrorReporter.h"
#include "interfaces/QelInstrument.h"
#include "interfaces/QelResults.h"
#include "interfaces/QelSystem.h"
#include "platform/Text.h"
#include <map>

// Decides whether an error is shown, with which text, and whether it ends the transfer tool.
// FormatErrorKey joins source and code with a colon, and DecideError looks that key up in a fixed
// table. Errors in the table are shown at any severity, others only when fatal.
std::u16string FormatErrorKey(const std::u16string& sourceId, int code) {
    return plat::Format(u"%s:%d", sourceId.c_str(), code);
}

ErrorDecision DecideError(const std::u16string& sourceId, int code, int severity) {
    static const std::map<std::u16string, int> map = {
        {FormatErrorKey(kQelInstrumentId, kInstrumentErrorLedFault), 767},
        {FormatErrorKey(kQelInstrumentId, kInstrumentErrorDisconnected), 793},
        {FormatErrorKey(kQelSystemId, QEL_E_ALREADY_EXISTS), kErrorTextOwnDescription},
    };
    ErrorDecision d;
    d.fatal = severity == kSeverityFatal;
    const auto it = map.find(FormatErrorKey(sourceId, code));
    if (it == map.end() && !d.fatal) return d;
    d.show = true;
    // A fatal error outside the table is shown with its own description.
    d.stringId = it == map.end() ? kErrorTextOwnDescription : it->second;
    // A disconnection of lower severity is still shown through its table entry but leaves the
    // transfer tool running.
    d.endTransferTool = d.fatal && code == kInstrumentErrorDisconnected;
    return d;
}
