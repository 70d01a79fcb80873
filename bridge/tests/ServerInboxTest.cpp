// Commands that come back to back: the server reads ahead whatever is there, so a command that
// arrives with the one before it, or behind a packet that fills the receive buffer, is answered
// in turn and none is lost or read twice.
#include "TestSupport.h"
#include "WireClient.h"
#include "bridge/RemXXX_CE_Port.h"
#include <gtest/gtest.h>
#include <memory>

using namespace bridgetest;

namespace {

// Answers every write with its payload size and every flush with 0.
class SizeServer final : public CRemXXX_CE_Port {
public:
    using CRemXXX_CE_Port::CRemXXX_CE_Port;
    ~SizeServer() override { Join(); }

protected:
    const char16_t* ClassName() const override { return u"CSizeServer"; }
    void HandleCommand(CRemCmdDataPacket& cmd) override {
        SendResponse(cmd, 0, cmd.command == CmdWrite ? static_cast<std::uint16_t>(cmd.PayloadSize()) : 0);
    }
};

Bytes Write(std::size_t payload) {
    Command write{CmdWrite};
    write.payload = Bytes(payload, static_cast<std::uint8_t>(payload));
    write.count = static_cast<std::uint32_t>(payload);
    return EncodePacket(write);
}

} // namespace

TEST(ServerInbox, BackToBackCommandsAreEachAnsweredInTurn) {
    constexpr std::size_t kLongest = kMaxPacketLength - kCommandRecordSize;
    struct Case {
        const char* name;
        std::vector<std::size_t> payloads;  // the writes, sent in one piece
        std::size_t piece;                  // 0: all at once, else the pieces' size
    };
    const Case cases[] = {
        {"three_small", {1, 2, 3}, 0},
        {"longest_then_small", {kLongest, 5}, 0},
        {"small_then_longest_then_small", {7, kLongest, 9}, 0},
        {"two_longest", {kLongest, kLongest}, 0},
        {"split_across_the_boundary", {30, 40, 50}, 37},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto [serverFd, clientFd] = SocketPair();
        SizeServer server(kPortUSB, serverFd);
        WireClient client(clientFd);
        ASSERT_TRUE(server.Start());
        Bytes all;
        for (std::size_t payload : c.payloads) {
            const Bytes packet = Write(payload);
            all.insert(all.end(), packet.begin(), packet.end());
        }
        ASSERT_TRUE(c.piece ? client.WriteInPieces(all, c.piece) : client.Write(all));
        for (std::size_t payload : c.payloads) {
            auto r = client.ReadResponse();
            ASSERT_TRUE(r) << "no answer to the write of " << payload;
            EXPECT_EQ(r->data, payload);
        }
        // Nothing more: each command was answered once.
        EXPECT_FALSE(client.Read(1, 200));
        EXPECT_FALSE(server.IsFinished());
    }
}
