// The I2C port server: translated register access and the shutter rule.
#include "bridge/RemI2C_CE_Port.h"
#include "bridge/I2CAddressMaps.h"
#include "ports/XRFPort.h"
#include "platform/Text.h"

// Serves I2C commands arriving on a remote connection. The base's thread calls HandleCommand,
// which passes reads and writes to methods that translate the addresses, use the port and send the
// response. WriteHW notes in shutterOpen_ whether the shutter was last set open, and
// OnConnectionEnd uses that note to close it after the command loop.
CRemI2C_CE_Port::CRemI2C_CE_Port(int portIndex, CXRFPort* port, plat::SOCKET socket)
    : CRemXXX_CE_Port(portIndex, socket), port_(port) {}

// The thread calls this class's virtual methods and uses port_, so it must have ended before this
// part of the object is destroyed.
CRemI2C_CE_Port::~CRemI2C_CE_Port() { Join(); }

void CRemI2C_CE_Port::HandleCommand(CRemCmdDataPacket& cmd) {
    switch (cmd.command) {
    case CmdRead:
    case CmdReadByte:
    case CmdReadTwoBytes:
        NoteRead(ReadHW(cmd));
        break;
    case CmdWrite:
    case CmdWriteByte:
        WriteHW(cmd);
        break;
    case CmdFlush:
        SendResponse(cmd, kResultOk, 0);
        break;
    case CmdCloseApp:
        // The answer has to go out first, as nothing can be sent once the sending side is shut
        // down.
        SendResponse(cmd, kResultOk, 0);
        ShutdownSending();
        break;
    default:
        UnexpectedCommand();
    }
}

bool CRemI2C_CE_Port::ReadHW(const CRemCmdDataPacket& cmd) {
    const std::uint8_t device = TranslateModuleAddress(cmd.moduleAddress);
    const bool hasRegister = cmd.command != CmdReadTwoBytes;
    // The register table is keyed by the module as the client names it, so the untranslated
    // address is passed. A two-byte read names no register, and the 0 serves only the log line.
    const std::uint8_t reg = hasRegister ? TranslateRegisterAddress(cmd.moduleAddress, cmd.registerAddress) : 0;
    // This status stands when there is no port, so the client still gets an answer.
    int status = kResultModuleFailed;
    std::uint16_t value = 0;
    if (port_ != nullptr) {
        if (cmd.command == CmdRead) {
            std::uint16_t word = 0;
            status = port_->ModuleReadWord(device, reg, word, cmd.attempts);
            value = word;
        } else if (cmd.command == CmdReadByte) {
            std::uint8_t byte = 0;
            status = port_->ModuleReadByte(device, reg, byte);
            value = byte;
        } else {
            std::uint8_t two[2] = {0, 0};
            status = port_->ModuleReadBytes(device, two, 2);
            // The first byte is the low one: 0x34 then 0x12 gives 0x1234.
            value = static_cast<std::uint16_t>(two[0] + 256 * two[1]);
        }
    }
    if (status != 0) {
        value = 0;  // a failed read carries no value
    }
    // Testing the zone first spares the formatting when read logging is off.
    if (Zones().IsOn(ZONE_READ)) {
        const std::u16string text = plat::Format(u"I2C read %s MA=0x%x RA=0x%x data=0x%x", status == 0 ? u"" : u"failed",
                                                 device, reg, value);
        Zones().Print(ZONE_READ, u"RemXXX_CE: %s\r\n", text.c_str());
    }
    return SendResponse(cmd, status, value);
}

bool CRemI2C_CE_Port::WriteHW(const CRemCmdDataPacket& cmd) {
    const std::uint8_t device = TranslateModuleAddress(cmd.moduleAddress);
    const std::uint8_t reg = TranslateRegisterAddress(cmd.moduleAddress, cmd.registerAddress);
    int status = kResultModuleFailed;
    if (port_ != nullptr) {
        if (cmd.command == CmdWrite) {
            status = port_->ModuleWriteWord(device, reg, cmd.word, cmd.attempts);
        } else {
            status = port_->ModuleWriteByte(device, reg, static_cast<std::uint8_t>(cmd.word & 0x0F));
        }
    }
    // Compared after translation, because the closing write in OnConnectionEnd passes the same
    // constants straight to the port.
    if (device == kShutterDevice && reg == kShutterRegister) {
        shutterOpen_.store(cmd.word != 0);
    }
    // The client learns of a failed write through the port's status.
    const bool sent = SendResponse(cmd, status, 0);
    return sent && status == 0;
}

// Runs on the connection's thread after its last command, so no WriteHW of this server can overlap
// it.
void CRemI2C_CE_Port::OnConnectionEnd() {
    if (!shutterOpen_.load()) {
        return;
    }
    Zones().Print(ZONE_INFO, u"RemXXX_CE: Shutter open, closing now\r\n");
    if (port_ == nullptr) {
        return;
    }
    port_->ModuleWriteWord(kShutterDevice, kShutterRegister, 0, 10);
    std::uint16_t value = 0;
    // Without the register's value there is nothing to modify: its other bits are left alone.
    if (port_->ModuleReadWord(kPsmDevice, 0, value, 1) == 0) {
        // The mask clears bits 4 and 5 and keeps the rest: 0x00FF becomes 0x00CF.
        port_->ModuleWriteWord(kPsmDevice, 0, static_cast<std::uint16_t>(value & 0xFFCF), 10);
    }
    shutterOpen_.store(false);
}
