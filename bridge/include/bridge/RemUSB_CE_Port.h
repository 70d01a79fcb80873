// The server of port index 2: raw bytes between a TCP client and the DPP's USB link.
#pragma once
#include "bridge/RemXXX_CE_Port.h"
#include <vector>

class CXRFPort;

class CRemUSB_CE_Port final : public CRemXXX_CE_Port {
public:
    // The largest read a client may ask for.
    static constexpr std::uint32_t kMaxReadCount = 10000;

    // port may be null when the DPP link did not open; it is borrowed, not owned.
    CRemUSB_CE_Port(int portIndex, CXRFPort* port, plat::SOCKET socket);
    ~CRemUSB_CE_Port() override;

    // Serves one read: true when the bytes were read and sent as a data record.
    bool ReadHW(const CRemCmdDataPacket& cmd);

protected:
    const char16_t* ClassName() const override { return u"CRemUSB_CE_Port"; }
    void HandleCommand(CRemCmdDataPacket& cmd) override;
    // A read's count is the number of bytes to read; no payload follows it.
    bool CountIsPayload(const CRemCmdDataPacket& cmd) const override { return cmd.command != CmdRead; }
    // A read still waiting for the DPP ends with the connection.
    void OnStop() override;

private:
    CXRFPort* port_;
    // The last read's reply record; it keeps its room for the next read.
    std::vector<std::uint8_t> reply_;
};
