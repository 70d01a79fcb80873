// The USB DPP port server: reads and writes of the DPP link for the client.
#include "bridge/RemUSB_CE_Port.h"
#include "bridge/RemDataPacket.h"
#include "ports/XRFPort.h"
#include <new>
#include <vector>

CRemUSB_CE_Port::CRemUSB_CE_Port(int portIndex, CXRFPort* port, plat::SOCKET socket)
    : CRemXXX_CE_Port(portIndex, socket), port_(port) {}

CRemUSB_CE_Port::~CRemUSB_CE_Port() { Join(); }

void CRemUSB_CE_Port::OnStop() {
    if (port_ != nullptr) {
        port_->InterruptRead();
    }
}

void CRemUSB_CE_Port::HandleCommand(CRemCmdDataPacket& cmd) {
    switch (cmd.command) {
    case CmdRead:
        NoteRead(ReadHW(cmd));
        break;
    case CmdWrite: {
        // A failed or impossible write is told to the client instead of being answered as done.
        const bool written = port_ != nullptr &&
                             port_->Write(cmd.Payload(), static_cast<int>(cmd.PayloadSize()));
        SendResponse(cmd, written ? kResultOk : kResultModuleFailed, 0);
        break;
    }
    case CmdFlush:
        if (port_ != nullptr) {
            port_->FlushInput();
            SendResponse(cmd, kResultOk, 0);
        }
        break;
    case CmdCloseApp:
        SendResponse(cmd, kResultOk, 0);
        ShutdownSending();
        break;
    default:
        UnexpectedCommand();
    }
}

bool CRemUSB_CE_Port::ReadHW(const CRemCmdDataPacket& cmd) {
    const std::uint32_t n = cmd.count;
    if (n == 0 || n > kMaxReadCount) {
        Zones().Print(ZONE_INFO, u"RemXXX_CE: USB rejected\r\n");
        // Refused counts carry the read failure code, so a client can tell them from data.
        SendResponse(cmd, kResultDppReadFailed, 0);
        return false;
    }
    // The reply record is built where the bytes are read, in room kept from one read to the next.
    const std::size_t size = kDataRecordHeaderSize + n;
    try {
        if (reply_.size() < size) reply_.resize(size);
    } catch (const std::bad_alloc&) {
        SendResponse(cmd, kResultDppReadFailed, 0);
        return false;
    }
    std::uint8_t* bytes = reply_.data();
    if (port_ == nullptr || !port_->Read(bytes + kDataRecordHeaderSize, static_cast<int>(n))) {
        SendResponse(cmd, kResultDppReadFailed, 0);
        return false;
    }
    CRemDataPacket packet(static_cast<int>(n), bytes + kDataRecordHeaderSize);
    packet.SerializeHeader(bytes, size);
    if (SendData(bytes, static_cast<int>(size)) < 0) {
        Zones().Print(ZONE_ERROR, u"RemXXX_CE: ReadHW socket error sending buffer\r\n");
        return false;
    }
    return true;
}
