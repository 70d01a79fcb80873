// Names of the port-5000 commands and port indexes for log lines.
#include "bridge/RemCommands.h"

// Turns command codes and port indexes into fixed texts for log lines, with a general word for
// values it does not know. The results are string literals, so callers do not free them.
const char16_t* CommandName(int command) {
    // The command code is the index, so the order must follow the codes and the last entry must
    // stay the one the range check names.
    static const char16_t* const names[] = {
        u"CmdRead",           u"CmdWrite",           u"CmdFlush",         u"CmdCloseApp",
        u"CmdSetHasCamera",   u"CmdCheckCamera",     u"CmdInitializeCamera", u"CmdStartPreview",
        u"CmdStopPreview",    u"CmdGetPreviewFrame", u"CmdTakeSnapshot",  u"CmdShowCrossHairs",
        u"CmdShowEllipse",    u"CmdSetSrcRect",      u"CmdShowGrid",      u"CmdReadByte",
        u"CmdWriteByte",
    };
    if (command < 0 || command > CmdWriteByte) {
        return u"Unknown";
    }
    return names[command];
}

const char16_t* PortName(int portIndex) {
    switch (portIndex) {
    case kPortI2C1: return u"I2C1";
    case kPortI2C2: return u"I2C2";
    case kPortUSB: return u"USB";
    case kPortCamera: return u"CAM";
    default: return u"unknown";
    }
}
