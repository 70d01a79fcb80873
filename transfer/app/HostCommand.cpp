// The host's command line.
#include "app/HostCommand.h"

namespace app {

// Builds the host's arguments: a first word chosen by whether the analyser module is present, two
// fixed words, and NOHARDWARE last when no instrument takes part.
std::vector<std::u16string> HostArguments(bool analyserModulePresent, bool withInstrument) {
    std::vector<std::u16string> arguments{analyserModulePresent ? u"QLVA73UI" : u"QELBASICPCUI", u"NSER",
                                          u"REMOTESERIALPORT"};
    if (!withInstrument) arguments.push_back(u"NOHARDWARE");
    return arguments;
}

} // namespace app
