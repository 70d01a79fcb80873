// A server keeps the room of one command's payload and one read's record for the next: what a
// command gets is still only its own bytes, however large the one before it was.
#include "TestSupport.h"
#include "WireClient.h"
#include "BridgeFixture.h"
#include "bridge/RemXXX_CE_Port.h"
#include <gtest/gtest.h>
#include <numeric>

using namespace bridgetest;

namespace {

// Answers every command with its payload size and the sum of its payload bytes.
class PayloadServer final : public CRemXXX_CE_Port {
public:
    using CRemXXX_CE_Port::CRemXXX_CE_Port;
    ~PayloadServer() override { Join(); }

protected:
    const char16_t* ClassName() const override { return u"CPayloadServer"; }
    void HandleCommand(CRemCmdDataPacket& cmd) override {
        const std::uint8_t* p = cmd.Payload();
        const unsigned sum = p == nullptr ? 0u : std::accumulate(p, p + cmd.PayloadSize(), 0u);
        SendResponse(cmd, static_cast<int>(cmd.PayloadSize()), static_cast<std::uint16_t>(sum));
    }
};

Command Write(std::size_t size, std::uint8_t fill) {
    Command write{CmdWrite};
    write.payload = Bytes(size, fill);
    write.count = static_cast<std::uint32_t>(size);
    return write;
}

} // namespace

TEST(KeptRoom, EachCommandGetsOnlyItsOwnPayload) {
    constexpr std::size_t kLongest = kMaxPacketLength - kCommandRecordSize;
    auto [serverFd, clientFd] = SocketPair();
    PayloadServer server(kPortUSB, serverFd);
    WireClient client(clientFd);
    ASSERT_TRUE(server.Start());
    // Shrinking, empty and growing payloads after one another; a flush carries none.
    const Command commands[] = {Write(kLongest, 3), Write(5, 2), Command{CmdFlush}, Write(0, 0),
                                Write(1, 9),        Write(kLongest, 1)};
    for (const Command& c : commands) {
        SCOPED_TRACE(c.payload.size());
        ASSERT_TRUE(client.Write(EncodePacket(c)));
        auto r = client.ReadResponse();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->oCode, static_cast<int>(c.payload.size()));
        EXPECT_EQ(r->data, static_cast<std::uint16_t>(std::accumulate(c.payload.begin(), c.payload.end(), 0u)));
    }
}

// Each probe frame is answered by the simulated DPP with five bytes: start, echo 0x11, no data and
// the checksum.
TEST_F(Bridge, AReadAfterALargerOneSendsOnlyItsOwnRecord) {
    auto usb = Served(kPortUSB);
    const Bytes probe = {0x1B, 0x11, 0x01, 0x00, 0x00, 0x0B};
    const Bytes answer = {0x1B, 0x11, 0x00, 0x00, 0x0A};
    auto readBack = [&](int probes) {
        for (int i = 0; i < probes; ++i) {
            usb->Write(EncodePacket({CmdWrite, 0, 0, 0, 0, static_cast<std::uint32_t>(probe.size()), probe}));
            auto r = usb->ReadResponse();
            ASSERT_TRUE(r);
            ASSERT_EQ(r->oCode, 0);
        }
        const std::uint32_t n = static_cast<std::uint32_t>(answer.size()) * static_cast<std::uint32_t>(probes);
        usb->Write(EncodePacket({CmdRead, 0, 0, 0, 0, n}));
        Bytes expected = {4, 0, 0, 0, 0, 0, 0, 0, 0, 0, static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
        for (int i = 0; i < probes; ++i) expected.insert(expected.end(), answer.begin(), answer.end());
        auto record = usb->Read(expected.size());
        ASSERT_TRUE(record);
        EXPECT_EQ(*record, expected);
    };
    for (int probes : {60, 2, 1, 3}) {
        SCOPED_TRACE(probes);
        readBack(probes);
    }
    // Nothing follows the last record.
    EXPECT_FALSE(usb->Read(1, 200));
}
