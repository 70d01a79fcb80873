// The bridge over the simulated devices, listening on an ephemeral loopback port, with clients
// that open an index and are served.
#pragma once
#include "TestSupport.h"
#include "WireClient.h"
#include "bridge/SartoCommDlg.h"
#include "devices/HandheldDevices.h"
#include "platform/Registry.h"
#include <arpa/inet.h>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace bridgetest {

class Bridge : public ::testing::Test {
protected:
    void SetUp() override {
        folder = ScratchFolder();
        setenv("QUELVA_REGISTRY", (folder / "registry").c_str(), 1);
        plat::RegistryReload();
        devices = std::make_unique<dev::HandheldDevices>(dev::HandheldDevices::Kind::Simulated);
        ASSERT_TRUE(devices->Install());
        Prepare();
        Start();
    }
    // Sets the simulated devices up before the bridge opens them.
    virtual void Prepare() {}
    void TearDown() override {
        dlg.reset();
        devices.reset();
    }
    void Start() {
        BridgeOptions options;
        options.listenAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        options.listenAddress.sin_port = 0;
        options.indexTimeoutMs = 500;
        dlg = std::make_unique<CSartoCommDlg>(status, options);
        ASSERT_TRUE(dlg->StartAcceptThread());
        ASSERT_TRUE(WaitFor([&] { return status.StatusText() == u"Waiting for connection"; }, 30000));
        port = dlg->ListeningPort();
        ASSERT_NE(port, 0);
    }
    dev::SimHandheld& Sim() { return *devices->Simulation(); }

    // Connects and sends the index; the answer byte, or -1 when none came.
    std::unique_ptr<WireClient> Open(std::uint32_t index, int& answer) {
        auto client = std::make_unique<WireClient>(ConnectLoopback(port));
        Bytes bytes = {static_cast<std::uint8_t>(index), static_cast<std::uint8_t>(index >> 8),
                       static_cast<std::uint8_t>(index >> 16), static_cast<std::uint8_t>(index >> 24)};
        client->Write(bytes);
        auto reply = client->Read(1);
        answer = reply ? (*reply)[0] : -1;
        return client;
    }
    std::unique_ptr<WireClient> Served(std::uint32_t index) {
        int answer = -1;
        auto client = Open(index, answer);
        EXPECT_EQ(answer, 0);
        // The server exists once a flush is answered.
        client->Write(EncodePacket({CmdFlush}));
        EXPECT_TRUE(client->ReadResponse()) << "index " << index;
        return client;
    }

    // Served once the index is free again (an earlier server has been reaped).
    std::unique_ptr<WireClient> ServedWhenFree(std::uint32_t index) {
        std::unique_ptr<WireClient> client;
        WaitFor([&] {
            int answer = -1;
            client = Open(index, answer);
            return answer == 0;
        });
        client->Write(EncodePacket({CmdFlush}));
        EXPECT_TRUE(client->ReadResponse()) << "index " << index;
        return client;
    }

    std::filesystem::path folder;
    std::unique_ptr<dev::HandheldDevices> devices;
    StatusModel status;
    std::unique_ptr<CSartoCommDlg> dlg;
    int port = 0;
};

} // namespace bridgetest
