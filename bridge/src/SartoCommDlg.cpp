// The main dialog's hardware ports: opening the I2C buses and the DPP link with its probe and the
// DPP power-cycle recovery.
#include "bridge/SartoCommDlg.h"
#include "platform/Time.h"
#include "ports/I2CBusPort.h"
#include "ports/XRFUSBPort.h"
#include <arpa/inet.h>

namespace {
int Tick() { return static_cast<int>(plat::GetTickCount()); }

// The link probe: command 0x11 with one data byte 0, no answer data, three tries.
bool ProbeDpp(CXRFPort& port) {
    const std::uint8_t probe[] = {0x11, 0x01, 0x00, 0x00};
    std::uint8_t response[8] = {};
    int responseLength = 0;
    return port.DoCommand(probe, sizeof probe, response, responseLength, 3);
}
} // namespace

sockaddr_in BridgeOptions::DefaultListenAddress() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(5000);
    return address;
}

DebugZones& CSartoCommDlg::Zones() {
    static DebugZones zones(u"SartoCommDlg: ", 0x3FF);
    return zones;
}

CSartoCommDlg::CSartoCommDlg(StatusModel& status, BridgeOptions options) : status_(status), options_(options) {
    connections_.fill(plat::INVALID_SOCKET);
}

CSartoCommDlg::~CSartoCommDlg() {
    RequestStop();
    if (thread_ != nullptr) {
        plat::WaitForSingleObject(thread_, plat::INFINITE);
        plat::CloseHandle(thread_);
    }
    if (usb_) {
        usb_->Close();
    }
    if (i2c1_) {
        i2c1_->Close();
    }
    if (i2c2_) {
        i2c2_->Close();
    }
}

bool CSartoCommDlg::OpenPorts() {
    Zones().Print(ZONE_FUNCTION, u"SartoCommDlg: [%d] OpenPorts+\r\n", Tick());
    usb_.reset();

    auto bus1 = std::make_unique<I2CBusPort>();
    if (bus1->Open(u"I2C2:") != 0) {
        AddStatusLine(u"Failed to open I2C2 port");
        bus1->Close();
    } else {
        Zones().Print(ZONE_TIMING, u"SartoCommDlg: [%d] I2C2 port opened\r\n", Tick());
        AddStatusLine(u"I2C2 port opened");
        i2c1_ = std::move(bus1);
        auto bus2 = std::make_unique<I2CBusPort>();
        if (bus2->Open(u"I2C3:") != 0) {
            AddStatusLine(u"Failed to open I2C3 port");
            bus2->Close();
        } else {
            Zones().Print(ZONE_TIMING, u"SartoCommDlg: [%d] I2C3 port opened\r\n", Tick());
            AddStatusLine(u"I2C3 port opened");
            i2c2_ = std::move(bus2);
        }
    }

    auto usb = std::make_unique<CXRFUSBPort>();
    usb->Open();
    if (!usb->IsOpen()) {
        return false;
    }
    if (!ProbeDpp(*usb)) {
        // The power cycle goes through the supply module on I2C bus 1; without that bus the DPP
        // cannot be restarted and the link stays down.
        bool recovered = false;
        if (i2c1_) {
            usb->Close();
            plat::Sleep(200);
            i2c1_->ModuleWriteWord(0x12, 0x80, 0xC000, 10);
            plat::Sleep(1000);
            i2c1_->ModuleWriteWord(0x12, 0x79, 0xE000, 10);
            plat::Sleep(7000);
            recovered = usb->Open() && ProbeDpp(*usb);
        }
        if (!recovered) {
            // The port is kept: the client's reads then fail with the DPP read code.
            AddStatusLine(u"Failed to open USB port");
            usb_ = std::move(usb);
            return false;
        }
    }
    usb_ = std::move(usb);
    Zones().Print(ZONE_TIMING, u"SartoCommDlg: [%d] USB port opened\r\n", Tick());
    AddStatusLine(u"USB port opened");
    Zones().Print(ZONE_FUNCTION, u"SartoCommDlg: [%d] OpenPorts-\r\n", Tick());
    return true;
}
