// The arguments with which the transfer tool starts the host.
#pragma once
#include <string>
#include <vector>

namespace app {

// The name of the analyser's user-interface module file, looked for beside the tool.
inline constexpr const char16_t* kAnalyserModuleFile = u"QuelvaK73UI.ui";

// "QLVA73UI" with the analyser's module, else "QELBASICPCUI"; then "NSER", "REMOTESERIALPORT",
// and "NOHARDWARE" when the host runs without the instrument.
std::vector<std::u16string> HostArguments(bool analyserModulePresent, bool withInstrument);

} // namespace app
