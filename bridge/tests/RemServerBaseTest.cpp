// The server base over a socket pair: packets however they arrive, refused packets, clients that
// go away, the camera connection's chunked sending and the read-failure limit.
#include "TestSupport.h"
#include "WireClient.h"
#include "bridge/ByteOrder.h"
#include "bridge/EventLog.h"
#include <fstream>
#include <string>
#include "bridge/RemXXX_CE_Port.h"
#include <gtest/gtest.h>
#include <memory>

using namespace bridgetest;

namespace {

// Answers flushes, echoes payload sizes, sends count bytes for a read, and counts reads 15 as
// failed and 17 as good.
class EchoServer final : public CRemXXX_CE_Port {
public:
    using CRemXXX_CE_Port::CRemXXX_CE_Port;
    // Joins here, not in a base destructor, because the server thread calls this class's
    // overrides; once this destructor has finished, the EchoServer part they use is gone.
    ~EchoServer() override { Join(); }
    // Atomic because the server thread writes it while the test thread polls it. It counts every
    // command dispatched, including one that falls to the default case.
    std::atomic<int> handled{0};
    std::atomic<int> lastSendResult{0};
    using CRemXXX_CE_Port::EventLogPrintf;

protected:
    const char16_t* ClassName() const override { return u"CEchoServer"; }
    // In a read, count is the number of bytes wanted back, so a read asking for 3000 carries no
    // payload. Without this exception it would be refused like the write that claims 100 bytes and
    // carries 10.
    bool CountIsPayload(const CRemCmdDataPacket& cmd) const override { return cmd.command != CmdRead; }
    void HandleCommand(CRemCmdDataPacket& cmd) override {
        ++handled;
        switch (cmd.command) {
        case CmdFlush:
            SendResponse(cmd, 0, 0);
            break;
        case CmdWrite:
            // The cast to 16 bits loses nothing, as a packet long enough to overflow it is refused
            // before it gets here.
            SendResponse(cmd, 0, static_cast<std::uint16_t>(cmd.PayloadSize()));
            break;
        case CmdRead: {
            Bytes data(cmd.count);
            for (std::size_t i = 0; i < data.size(); ++i) {
                // The value wraps modulo 256: index 36 gives 252 and index 37 gives 3. Since 7 is
                // odd, the pattern repeats only after 256 bytes, so a lost or misplaced chunk of
                // 1332 bytes (52 modulo 256) shows up in a comparison.
                data[i] = static_cast<std::uint8_t>(i * 7);
            }
            // Stored before the response goes out, so a client that has the response can rely on
            // finding this transfer's result here.
            lastSendResult = SendData(data.data(), static_cast<int>(data.size()));
            SendResponse(cmd, lastSendResult, 0);
            break;
        }
        case CmdReadByte:
            SendResponse(cmd, kResultModuleFailed, 0);
            // Noted only after the response is sent. The failure that reaches the limit closes the
            // sending direction, and its own answer must be out by then.
            NoteRead(false);
            break;
        case CmdReadTwoBytes:
            SendResponse(cmd, 0, 0);
            NoteRead(true);
            break;
        default:
            UnexpectedCommand();
        }
    }
};

// Members are destroyed in reverse order, so the client goes before the server, whose destructor
// waits for its thread.
struct Connection {
    std::unique_ptr<EchoServer> server;
    std::unique_ptr<WireClient> client;
};

Connection Connect(int portIndex) {
    auto [serverFd, clientFd] = SocketPair();
    Connection c;
    c.server = std::make_unique<EchoServer>(portIndex, serverFd);
    c.client = std::make_unique<WireClient>(clientFd);
    // EXPECT, not ASSERT: a failing ASSERT returns without a value, which does not compile in a
    // function that returns a Connection.
    EXPECT_TRUE(c.server->Start());
    return c;
}

Bytes Flush() { return EncodePacket({CmdFlush}); }

} // namespace

TEST(ServerBase, PacketsAreAssembledHoweverTheyArrive) {
    Connection c = Connect(kPortUSB);
    Command small{CmdWrite};
    small.payload = Bytes(40, 0x5A);
    small.count = 40;
    Command write{CmdWrite};
    write.payload = Bytes(1500, 0x5A);
    write.count = 1500;
    // One byte per write, pieces of seven, then two packets in one write.
    ASSERT_TRUE(c.client->WriteInPieces(EncodePacket(small), 1));
    auto r = c.client->ReadResponse();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->data, 40);
    ASSERT_TRUE(c.client->WriteInPieces(EncodePacket(write), 7));
    ASSERT_TRUE(c.client->ReadResponse());
    Bytes two = Flush();
    const Bytes second = EncodePacket(write);
    // Joins a short and a long packet into one buffer, so a single receive may bring the end of
    // one command together with the start of the next. The two answers must still come separately
    // and in order.
    two.insert(two.end(), second.begin(), second.end());
    ASSERT_TRUE(c.client->Write(two));
    r = c.client->ReadResponse();
    ASSERT_TRUE(r);
    // Compares the whole 16-byte response: type 3 in the first byte and zeros elsewhere, so stray
    // bytes in a field without its own check would also fail.
    EXPECT_EQ(r->raw, Bytes({3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    r = c.client->ReadResponse();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->data, 1500);
    EXPECT_FALSE(c.server->IsFinished());
}

TEST(ServerBase, AClientThatGoesAwayEndsTheServer) {
    const Bytes packet = EncodePacket({CmdWrite, 0, 0, 0, 0, 8, Bytes(8, 1)});
    // Nothing, one byte, the length only, mid-record, mid-payload.
    for (std::size_t sent : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{13}, packet.size() - 3}) {
        Connection c = Connect(kPortI2C1);
        ASSERT_TRUE(c.client->Write(Bytes(packet.begin(), packet.begin() + static_cast<long>(sent))));
        c.client->Close();
        EXPECT_TRUE(WaitFor([&] { return c.server->IsFinished(); })) << "after " << sent << " bytes";
        // Still zero even when only the payload's tail is lacking: a command is handed over once
        // it is complete, not before.
        EXPECT_EQ(c.server->handled, 0);
    }
}

TEST(ServerBase, RefusedPacketsCloseTheConnection) {
    bridgetest::DebugCapture capture;
    // A full record follows the negative lengths, so the server is not short of bytes and the
    // length itself must cause the refusal.
    const Bytes record(24, 0);
    struct Case {
        const char* what;
        Bytes bytes;
    };
    Bytes lyingCount = EncodePacket({CmdWrite, 0, 0, 0, 0, 100, Bytes(10, 1)});  // count 100, 10 carried
    // Adding a 24-byte record to this count in 32 bits wraps round to 8, which would look like a
    // small packet. The refusal has to hold for such a count too.
    Bytes hugeCount = EncodePacket({CmdWrite, 0, 0, 0, 0, 0xFFFFFFF0u, Bytes(4, 1)});
    const Case cases[] = {
        {"length 0", RawPacket(0, {})},
        {"length 23", RawPacket(23, Bytes(23, 0))},
        {"length 2001", RawPacket(2001, Bytes(2001, 0))},
        {"length -1", RawPacket(-1, record)},
        {"length -32768", RawPacket(-32768, record)},
        {"count beyond the packet", lyingCount},
        {"count near 2^32", hugeCount},
    };
    for (const auto& c : cases) {
        Connection conn = Connect(kPortUSB);
        ASSERT_TRUE(conn.client->Write(c.bytes));
        EXPECT_TRUE(conn.client->SeesEnd()) << c.what;
        // Polled rather than read once, since the client can see the end of the stream a moment
        // before the server thread is marked finished.
        EXPECT_TRUE(WaitFor([&] { return conn.server->IsFinished(); })) << c.what;
        EXPECT_EQ(conn.server->handled, 0) << c.what;
    }
    EXPECT_TRUE(capture.Contains(u"RecvCmd refused packet length 2001"));
    EXPECT_TRUE(capture.Contains(u"XmtRcvThread-"));
}

TEST(ServerBase, TheLongestPacketIsServed) {
    Connection c = Connect(kPortUSB);
    Command write{CmdWrite};
    // Record and payload together come to exactly kMaxPacketLength, so a limit check that is off
    // by one would refuse this packet.
    write.payload = Bytes(kMaxPacketLength - kCommandRecordSize, 0x11);
    write.count = static_cast<std::uint32_t>(write.payload.size());
    ASSERT_TRUE(c.client->Write(EncodePacket(write)));
    auto r = c.client->ReadResponse();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->data, kMaxPacketLength - kCommandRecordSize);
}

TEST(ServerBase, UnservedCommandsGetNoAnswerAndTheConnectionStays) {
    bridgetest::DebugCapture capture;
    Connection c = Connect(kPortUSB);
    ASSERT_TRUE(c.client->Write(EncodePacket({CmdShowGrid})));
    ASSERT_TRUE(c.client->Write(Flush()));
    // The first answer to arrive belongs to the flush, as EchoServer's default case sends none.
    // The count of 2 below shows that the unserved command was still dispatched.
    auto r = c.client->ReadResponse();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->oCode, 0);
    EXPECT_EQ(c.server->handled, 2);
    EXPECT_TRUE(capture.Contains(u"RemXXX_CE: Error: unexpected cmd\r\n"));
}

TEST(ServerBase, AnswersToAGonePeerRaiseNoSignal) {
    Connection c = Connect(kPortUSB);
    Bytes many;
    for (int i = 0; i < 50; ++i) {
        const Bytes p = Flush();
        many.insert(many.end(), p.begin(), p.end());
    }
    ASSERT_TRUE(c.client->Write(many));
    // Closes without reading any answer, so the server may be writing to a socket whose other end
    // is gone. By default that raises SIGPIPE, which would end the whole test process and not just
    // fail this test.
    c.client->Close();
    EXPECT_TRUE(WaitFor([&] { return c.server->IsFinished(); }));
}

namespace {
// Reads a chunked transfer of total bytes; returns the chunk lengths seen, acknowledging each
// with ack (the last one with lastAck).
std::vector<std::size_t> ReadChunks(WireClient& client, std::size_t total, Bytes& data) {
    std::vector<std::size_t> lengths;
    while (data.size() < total) {
        auto field = client.Read(4);
        if (!field) {
            break;
        }
        const std::size_t n = byteorder::GetLE32(field->data());
        lengths.push_back(n);
        auto chunk = client.Read(n);
        if (!chunk) {
            break;
        }
        data.insert(data.end(), chunk->begin(), chunk->end());
        client.Write({0});
    }
    return lengths;
}
// Must use the same formula as EchoServer's read answer, since the tests compare the two byte for
// byte.
Bytes Pattern(std::size_t n) {
    Bytes data(n);
    for (std::size_t i = 0; i < n; ++i) {
        data[i] = static_cast<std::uint8_t>(i * 7);
    }
    return data;
}
} // namespace

TEST(ServerBase, CameraSendsAreChunkedWithAcknowledgements) {
    struct Case {
        std::size_t total;
        std::vector<std::size_t> chunks;
    };
    // The remainder goes first and full chunks of 1332 follow: 3000 = 336 + 2 * 1332 and 1333 = 1
    // + 1332. An exact multiple such as 2664 has no short chunk.
    const Case cases[] = {{3000, {336, 1332, 1332}}, {2664, {1332, 1332}}, {1333, {1, 1332}}};
    for (const auto& c : cases) {
        Connection conn = Connect(kPortCamera);
        ASSERT_TRUE(conn.client->Write(EncodePacket({CmdRead, 0, 0, 0, 0, static_cast<std::uint32_t>(c.total)})));
        Bytes data;
        EXPECT_EQ(ReadChunks(*conn.client, c.total, data), c.chunks) << c.total;
        EXPECT_EQ(data, Pattern(c.total));
        auto r = conn.client->ReadResponse();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->oCode, static_cast<int>(c.total)) << "SendData returns the size";
    }
}

TEST(ServerBase, PlainSendsWhereNoChunkingApplies) {
    // 1332 bytes on the camera connection, and 3000 anywhere else: one piece, no chunk lengths.
    const std::pair<int, std::size_t> cases[] = {{kPortCamera, 1332}, {kPortUSB, 3000}, {kPortI2C2, 3000}};
    for (const auto& [port, total] : cases) {
        Connection conn = Connect(port);
        ASSERT_TRUE(conn.client->Write(EncodePacket({CmdRead, 0, 0, 0, 0, static_cast<std::uint32_t>(total)})));
        // No acknowledgement is sent here. If the server did chunk, its 4-byte length would land
        // in this data and the pattern comparison would fail.
        auto data = conn.client->Read(total);
        ASSERT_TRUE(data);
        EXPECT_EQ(*data, Pattern(total));
        auto r = conn.client->ReadResponse();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->type, 3);
    }
}

TEST(ServerBase, ABadAcknowledgementStopsTheTransfer) {
    Connection conn = Connect(kPortCamera);
    ASSERT_TRUE(conn.client->Write(EncodePacket({CmdRead, 0, 0, 0, 0, 3000})));
    auto field = conn.client->Read(4);
    ASSERT_TRUE(field);
    ASSERT_TRUE(conn.client->Read(byteorder::GetLE32(field->data())));
    // Any further chunk would start with its length, 1332 or 0x0534, whose first byte on the wire
    // is 0x34 and not the response type 3.
    conn.client->Write({1});
    // No further chunk: the next bytes are the command's response with the failed result.
    auto r = conn.client->ReadResponse();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->type, 3);
    EXPECT_LT(conn.server->lastSendResult, 0);
    // The thread goes on with the next command.
    ASSERT_TRUE(conn.client->Write(Flush()));
    EXPECT_TRUE(conn.client->ReadResponse());
}

TEST(ServerBase, ElevenFailedReadsInARowEndTheSendingDirection) {
    Connection c = Connect(kPortUSB);
    // Ten failures, one success, then eleven failures: only the last shuts sending down.
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(c.client->Write(EncodePacket({CmdReadByte})));
        ASSERT_TRUE(c.client->ReadResponse());
    }
    // This success has to clear the count. Otherwise the first failure of the next group would be
    // the eleventh, and the reads after it would get no response.
    ASSERT_TRUE(c.client->Write(EncodePacket({CmdReadTwoBytes})));
    ASSERT_TRUE(c.client->ReadResponse());
    for (int i = 0; i < 11; ++i) {
        ASSERT_TRUE(c.client->Write(EncodePacket({CmdReadByte})));
        // Holds for the eleventh failure as well, because the server answers before it notes the
        // failure.
        ASSERT_TRUE(c.client->ReadResponse()) << i;
    }
    EXPECT_TRUE(c.client->SeesEnd());
    // Still receiving: further commands are read and handled until the client closes.
    ASSERT_TRUE(c.client->Write(Flush()));
    // 10 failures, 1 success, 11 failures and this flush make 23. The counter is the evidence here
    // because no answer can come back any more.
    EXPECT_TRUE(WaitFor([&] { return c.server->handled == 23; }));
    EXPECT_FALSE(c.server->IsFinished());
    c.client->Close();
    EXPECT_TRUE(WaitFor([&] { return c.server->IsFinished(); }));
}

TEST(ServerBase, EventLogRecordsAreTimeStampedAndLongTextsDropped) {
    const auto folder = bridgetest::ScratchFolder();
    SetEventLogPath(folder / "eventlog.txt");
    EchoServer::EventLogPrintf(u"%s BAD Transfer %dms\r\n", u"CAM", 2417);
    EchoServer::EventLogPrintf(u"%s", std::u16string(261, u'x').c_str());
    SetEventLogPath({});
    std::ifstream in(folder / "eventlog.txt");
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    // One line for two calls: the text of 261 characters is dropped whole, not shortened. ASSERT
    // stops the test here because the next check indexes the first line.
    ASSERT_EQ(lines.size(), 1u);
    // Searches inside the line because the time stamp differs from run to run.
    EXPECT_NE(lines[0].find("id=74 zone=0x40000000 CAM BAD Transfer 2417ms"), std::string::npos) << lines[0];
}
