// Pauses longer than the one-second wait for a command: before a command, inside one, and before a
// camera acknowledgement. The wait is bounded; the client's slowness is not a failure, and nothing
// is lost, read twice or cut short.
#include "TestSupport.h"
#include "WireClient.h"
#include "bridge/ByteOrder.h"
#include "bridge/RemXXX_CE_Port.h"
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

using namespace bridgetest;

namespace {

constexpr auto kQuiet = std::chrono::milliseconds(1300);

// Answers a write with its payload size and a read with count bytes and then its send's result.
class PatientServer final : public CRemXXX_CE_Port {
public:
    using CRemXXX_CE_Port::CRemXXX_CE_Port;
    ~PatientServer() override { Join(); }

protected:
    const char16_t* ClassName() const override { return u"CPatientServer"; }
    bool CountIsPayload(const CRemCmdDataPacket& cmd) const override { return cmd.command != CmdRead; }
    void HandleCommand(CRemCmdDataPacket& cmd) override {
        if (cmd.command == CmdRead) {
            const Bytes data(cmd.count, 0x33);
            SendResponse(cmd, SendData(data.data(), static_cast<int>(data.size())), 0);
            return;
        }
        SendResponse(cmd, 0, static_cast<std::uint16_t>(cmd.PayloadSize()));
    }
};

Bytes Write(std::size_t payload) { return EncodePacket({CmdWrite, 0, 0, 0, 0, static_cast<std::uint32_t>(payload), Bytes(payload, 7)}); }

} // namespace

TEST(ServerQuietSpell, CommandsAfterAndAcrossLongPausesAreServed) {
    struct Case {
        const char* name;
        std::size_t splitAt;  // the packet's bytes before the pause (0: the pause comes first)
    };
    const Case cases[] = {{"quiet_before_the_command", 0}, {"pause_after_the_length", 2}, {"pause_mid_payload", 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto [serverFd, clientFd] = SocketPair();
        PatientServer server(kPortUSB, serverFd);
        WireClient client(clientFd);
        ASSERT_TRUE(server.Start());
        const Bytes packet = Write(40);
        ASSERT_TRUE(client.Write(Bytes(packet.begin(), packet.begin() + static_cast<long>(c.splitAt))));
        std::this_thread::sleep_for(kQuiet);
        ASSERT_FALSE(server.IsFinished()) << "a quiet client is not a failed one";
        ASSERT_TRUE(client.Write(Bytes(packet.begin() + static_cast<long>(c.splitAt), packet.end())));
        auto r = client.ReadResponse();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->data, 40);
        // The connection goes on, and a close still ends it.
        ASSERT_TRUE(client.Write(Write(3)));
        r = client.ReadResponse();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->data, 3);
        client.Close();
        EXPECT_TRUE(WaitFor([&] { return server.IsFinished(); }));
    }
}

TEST(ServerQuietSpell, ALateAcknowledgementContinuesTheCameraTransfer) {
    auto [serverFd, clientFd] = SocketPair();
    PatientServer server(kPortCamera, serverFd);
    WireClient client(clientFd);
    ASSERT_TRUE(server.Start());
    ASSERT_TRUE(client.Write(EncodePacket({CmdRead, 0, 0, 0, 0, 2664})));
    std::size_t got = 0;
    for (int chunk = 0; chunk < 2; ++chunk) {
        auto field = client.Read(4);
        ASSERT_TRUE(field) << "chunk " << chunk;
        const std::size_t n = byteorder::GetLE32(field->data());
        ASSERT_TRUE(client.Read(n));
        got += n;
        if (chunk == 0) std::this_thread::sleep_for(kQuiet);
        ASSERT_TRUE(client.Write({0}));
    }
    EXPECT_EQ(got, 2664u);
    auto r = client.ReadResponse();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->oCode, 2664) << "every chunk went out and was acknowledged";
}
