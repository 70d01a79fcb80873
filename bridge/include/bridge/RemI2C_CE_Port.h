// The server of port indexes 0 and 1: register reads and writes on one I2C bus, with the module
// and register translation and the shutter rule.
#pragma once
#include "bridge/RemXXX_CE_Port.h"

class CXRFPort;

class CRemI2C_CE_Port final : public CRemXXX_CE_Port {
public:
    // port may be null when the bus did not open; it is borrowed, not owned.
    CRemI2C_CE_Port(int portIndex, CXRFPort* port, plat::SOCKET socket);
    ~CRemI2C_CE_Port() override;

    // Serves reads (0, 15, 17): true when the response was sent.
    bool ReadHW(const CRemCmdDataPacket& cmd);
    // Serves writes (1, 16): true when the write succeeded and the response was sent.
    bool WriteHW(const CRemCmdDataPacket& cmd);

protected:
    const char16_t* ClassName() const override { return u"CRemI2C_CE_Port"; }
    void HandleCommand(CRemCmdDataPacket& cmd) override;
    // A connection that leaves the shutter open closes it.
    void OnConnectionEnd() override;

private:
    CXRFPort* port_;
};
