// The bridge end to end: a real TCP client on 127.0.0.1 against the listener, the servers and the
// hardware ports over the simulated DPP and I2C buses.
#include "TestSupport.h"
#include "WireClient.h"
#include "BridgeFixture.h"
#include "bridge/SartoCommDlg.h"
#include "devices/HandheldDevices.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "ports/XRFUSBPort.h"
#include <arpa/inet.h>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

using namespace bridgetest;

namespace {

// Drives the running bridge through loopback connections and compares its replies, its status
// lines and the registers of the simulated buses. A test normally opens a connection on a port
// index, sends encoded packets and reads the answers. Effects that follow a reply or a disconnect
// are polled with WaitFor, because the bridge finishes them in its own time. Descriptor counts
// include the one the directory iteration opens, which cancels out when two counts are compared.
std::size_t OpenFileDescriptors() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        ++n;
    }
    return n;
}

} // namespace

TEST_F(Bridge, StartUpOpensThePortsAndWaits) {
    for (const char16_t* line : {u"Winsock initialized", u"Socket created", u"Socket bound", u"I2C2 port opened",
                                 u"I2C3 port opened", u"USB port opened", u"Waiting for connection"}) {
        // HasLine compares whole lines, so the exact wording of these texts is part of the test.
        EXPECT_TRUE(status.HasLine(line)) << plat::ToUtf8(line);
    }
    EXPECT_NE(dlg->UsbPort(), nullptr);
}

// The index is four bytes, lowest first: {2, 0, 0, 0} is 2, while {0, 0, 0, 2} is 0x02000000. An
// unknown index also gets answer 0, so the answer byte alone does not tell the cases apart; what
// follows on the connection does.
TEST_F(Bridge, TheIndexHandshake) {
    struct Case {
        Bytes index;
        int answer;
        bool served;
    };
    const Case cases[] = {
        {{2, 0, 0, 0}, 0, true},
        {{0, 0, 0, 2}, 0, false},  // read little-endian: a very large index
        {{7, 0, 0, 0}, 0, false},
        {{3, 0, 0, 0}, 0, true},  // the camera
    };
    for (const auto& c : cases) {
        WireClient client(ConnectLoopback(port));
        ASSERT_TRUE(client.WriteInPieces(c.index, 1));
        auto reply = client.Read(1);
        ASSERT_TRUE(reply);
        EXPECT_EQ((*reply)[0], c.answer);
        if (c.served) {
            // A flush has a plain answer with code 0, which makes it the cheapest proof that a
            // server is behind the connection.
            client.Write(EncodePacket({CmdFlush}));
            auto r = client.ReadResponse();
            ASSERT_TRUE(r);
            EXPECT_EQ(r->oCode, 0);
        } else {
            EXPECT_TRUE(client.SeesEnd()) << "a refused connection is closed";
        }
    }
    EXPECT_TRUE(status.HasLine(u"Accepted USB connection"));
    EXPECT_TRUE(status.HasLine(u"Unknown socket attempted to connect"));

    // Closing before the index is sent is reported like an unknown index.
    WireClient early(ConnectLoopback(port));
    early.Write({1, 0});
    early.Close();
    // The loop above has already logged this text, so HasLine would succeed at once; only the last
    // line shows that the early close was reported.
    EXPECT_TRUE(WaitFor([&] { return status.Lines().back() == u"Unknown socket attempted to connect"; }));
}

TEST_F(Bridge, ASilentClientIsRefusedWithoutStallingOthers) {
    WireClient silent(ConnectLoopback(port));
    // While the first waits, a second connection is served at once.
    auto usb = Served(kPortUSB);
    // Unlike an unknown index, an index that never arrives is answered with kIndexRefused before
    // the connection is closed.
    auto reply = silent.Read(1, 10000);
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)[0], kIndexRefused);
    EXPECT_TRUE(silent.SeesEnd());
    // The trailing newline belongs to the stored line, and the match fails without it.
    EXPECT_TRUE(status.HasLine(u"Failed to accept connection\n"));
}

TEST_F(Bridge, ASecondConnectionOnAServedIndexIsRefused) {
    auto first = Served(kPortI2C1);
    // Counted while the first connection is open, so getting back to this number means the three
    // refused ones left nothing behind.
    const std::size_t before = OpenFileDescriptors();
    for (int i = 0; i < 3; ++i) {
        int answer = -1;
        auto second = Open(kPortI2C1, answer);
        EXPECT_EQ(answer, kIndexRefused);
        EXPECT_TRUE(second->SeesEnd());
    }
    EXPECT_TRUE(WaitFor([&] { return OpenFileDescriptors() <= before; }));
    // The first keeps its port.
    first->Write(EncodePacket({CmdFlush}));
    EXPECT_TRUE(first->ReadResponse());
    // Once it is gone, the index is served again.
    first->Close();
    // Every poll makes a fresh connection, because a refused one is closed and cannot be retried.
    // The one that succeeds is dropped on leaving the lambda.
    EXPECT_TRUE(WaitFor([&] {
        int answer = -1;
        auto again = Open(kPortI2C1, answer);
        return answer == 0;
    }));
}

TEST_F(Bridge, I2CReadsAndWritesAreTranslated) {
    Sim().Bus2().SetRegister(0x12, 0x0F, 0x0A0B);
    auto bus1 = Served(kPortI2C1);

    // Module 0x18 register 0x09 is device 0x12 register 0x0F.
    bus1->Write(EncodePacket({CmdRead, 0x18, 0x09, 3}));
    auto r = bus1->ReadResponse();
    ASSERT_TRUE(r);
    // The register value 0x0A0B arrives high byte first, at offsets 8 and 9.
    EXPECT_EQ(r->raw, Bytes({3, 0, 0, 0, 0, 0, 0, 0, 0x0A, 0x0B, 0, 0, 0, 0, 0, 0}));

    // A module outside the table is device 255, which nobody answers.
    bus1->Write(EncodePacket({CmdRead, 0x30, 0x01, 1}));
    r = bus1->ReadResponse();
    ASSERT_TRUE(r);
    // The data bytes stay zero and the failure shows at offsets 12 and 13, so a client has to
    // check the code before using the data.
    EXPECT_EQ(r->raw, Bytes({3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFD, 0x1A, 0, 0}));

    // A byte write keeps only the low four bits.
    bus1->Write(EncodePacket({CmdWriteByte, 0x18, 0x22, 0, 0x00A7}));
    r = bus1->ReadResponse();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->oCode, 0);
    // 0xA7 & 0x0F is 0x07; an unmasked write would leave 0xA7. Register 0x22 keeps its number on
    // the device, unlike 0x09 above.
    EXPECT_EQ(Sim().Bus2().Register(0x12, 0x22) & 0xFF, 0x07);

    // A word write, read back through the translated register.
    bus1->Write(EncodePacket({CmdWrite, 0x18, 0x09, 3, 0x1234}));
    ASSERT_TRUE(bus1->ReadResponse());
    EXPECT_EQ(Sim().Bus2().Register(0x12, 0x0F), 0x1234);

    // Two bytes without a register: first byte low, second high.
    bus1->Write(EncodePacket({CmdReadTwoBytes, 0x18}));
    r = bus1->ReadResponse();
    ASSERT_TRUE(r);
    // Only the result code is checked here, not the two bytes.
    EXPECT_EQ(r->oCode, 0);

    // A failed write is reported, not answered as done.
    bus1->Write(EncodePacket({CmdWrite, 0x30, 0x01, 1, 5}));
    r = bus1->ReadResponse();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->oCode, kResultModuleFailed);

    // Camera commands are not served on a bus connection.
    bus1->Write(EncodePacket({CmdShowGrid}));
    bus1->Write(EncodePacket({CmdFlush}));
    // Two packets were sent but one answer is read: the flush shows that the connection outlives a
    // command it does not serve.
    r = bus1->ReadResponse();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->oCode, 0);
}

// The shutter is module 0x1C register 0x04, which reaches the bus as device 0x0E register 0x04;
// writing 1 opens it. Ending the connection has to clear that register and also two bits in
// register 0x00 of device 0x12.
TEST_F(Bridge, AnOpenShutterIsClosedWhenItsConnectionEnds) {
    Sim().Bus2().SetRegister(0x12, 0x00, 0xFFFF);
    {
        auto bus1 = Served(kPortI2C1);
        bus1->Write(EncodePacket({CmdWrite, 0x1C, 0x04, 3, 1}));
        ASSERT_TRUE(bus1->ReadResponse());
        EXPECT_EQ(Sim().Bus2().Register(0x0E, 0x04), 1);
    }
    EXPECT_TRUE(WaitFor([&] { return Sim().Bus2().Register(0x0E, 0x04) == 0; }));
    // Bits 4 and 5 are cleared and the others kept: 0xFFFF & ~0x0030 is 0xFFCF.
    EXPECT_TRUE(WaitFor([&] { return Sim().Bus2().Register(0x12, 0x00) == 0xFFCF; }));

    // Closed by the client itself: both registers are left alone at the end.
    Sim().Bus2().SetRegister(0x12, 0x00, 0xFFFF);
    {
        auto bus1 = Served(kPortI2C1);
        bus1->Write(EncodePacket({CmdWrite, 0x1C, 0x04, 3, 1}));
        ASSERT_TRUE(bus1->ReadResponse());
        bus1->Write(EncodePacket({CmdWrite, 0x1C, 0x04, 3, 0}));
        ASSERT_TRUE(bus1->ReadResponse());
    }
    EXPECT_TRUE(WaitFor([&] { return status.Lines().size() > 0 && !dlg->QuitPosted(); }));
    // Nothing is supposed to happen here, so there is no change to poll for; the pause gives an
    // unwanted closing write time to show up.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Still 0xFFFF, not 0xFFCF: the closing work is skipped when the client has written 0 itself.
    EXPECT_EQ(Sim().Bus2().Register(0x12, 0x00), 0xFFFF);
}

TEST_F(Bridge, TheShutterIsClosedWhenTheProgramEnds) {
    // Just the two bits that closing clears are set, so the register must end at 0.
    Sim().Bus2().SetRegister(0x12, 0x00, 0x0030);
    auto bus1 = Served(kPortI2C1);
    bus1->Write(EncodePacket({CmdWrite, 0x1C, 0x04, 3, 1}));
    ASSERT_TRUE(bus1->ReadResponse());
    dlg->RequestStop();
    // The registers are read only after the quit is seen, so the closing writes have to come
    // before it; no polling follows.
    ASSERT_TRUE(dlg->WaitForQuit(10000));
    EXPECT_EQ(Sim().Bus2().Register(0x0E, 0x04), 0);
    EXPECT_EQ(Sim().Bus2().Register(0x12, 0x00), 0);
    EXPECT_TRUE(bus1->SeesEnd());
}

TEST_F(Bridge, AProbeFrameIsWrittenAndItsAnswerReadBack) {
    auto usb = Served(kPortUSB);
    // The last byte is the XOR of those before it: 0x1B ^ 0x11 ^ 0x01 ^ 0x00 ^ 0x00 is 0x0B.
    usb->Write(EncodePacket({CmdWrite, 0, 0, 0, 0, 6, {0x1B, 0x11, 0x01, 0x00, 0x00, 0x0B}}));
    auto r = usb->ReadResponse();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->oCode, 0);
    // The answer: start byte, echo 0x11, no data, checksum 0x1B ^ 0x11.
    usb->Write(EncodePacket({CmdRead, 0, 0, 0, 0, 5}));
    // Seventeen bytes are a 12-byte header and the five requested: the header starts with type 4
    // and ends with the count 5.
    auto record = usb->Read(17);
    ASSERT_TRUE(record);
    EXPECT_EQ(*record, Bytes({4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0x1B, 0x11, 0x00, 0x00, 0x0A}));
}

TEST_F(Bridge, ASilentDppIsAnsweredWithTheReadFailureCode) {
    auto usb = Served(kPortUSB);
    Sim().Dpp().SetSilent(true);
    usb->Write(EncodePacket({CmdWrite, 0, 0, 0, 0, 6, {0x1B, 0x11, 0x01, 0x00, 0x00, 0x0B}}));
    // The write is answered even though the DPP is silent; the failure appears only with the read.
    ASSERT_TRUE(usb->ReadResponse());
    const auto start = std::chrono::steady_clock::now();
    usb->Write(EncodePacket({CmdRead, 0, 0, 0, 0, 5}));
    auto r = usb->ReadResponse(30000);
    ASSERT_TRUE(r);
    // A failed read comes back as a type 3 response without any data, not as a type 4 record with
    // a shorter count.
    EXPECT_EQ(r->raw, Bytes({3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFD, 0x55, 0, 0}));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST_F(Bridge, AReadOfTenThousandBytesFromASilentDppGivesUpWithinSeconds) {
    auto usb = Served(kPortUSB);
    Sim().Dpp().SetSilent(true);
    const auto start = std::chrono::steady_clock::now();
    // 10000 is the largest count the bridge accepts, so this is the longest read a client can ask
    // for.
    usb->Write(EncodePacket({CmdRead, 0, 0, 0, 0, 10000}));
    auto r = usb->ReadResponse(30000);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->oCode, kResultDppReadFailed);
    // Well before the client's own 30 s: a busy machine may add seconds to the limit.
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::milliseconds(CXRFUSBPort::kReadTimeLimitMs + 10000));
    // The connection is served on.
    usb->Write(EncodePacket({CmdFlush}));
    EXPECT_TRUE(usb->ReadResponse());
}

// A read left waiting on a silent DPP when its client goes, or when the program ends.
class BridgeWithReadInProgress : public Bridge {
protected:
    // Returns a client whose read is still pending. The DPP stays silent until the test changes
    // that, so no answer can end the read by itself.
    std::unique_ptr<WireClient> StartSilentRead() {
        auto usb = Served(kPortUSB);
        Sim().Dpp().SetSilent(true);
        usb->Write(EncodePacket({CmdRead, 0, 0, 0, 0, 10000}));
        // The server is inside the read once the driver logs its wait.
        EXPECT_TRUE(WaitFor([&] { return !Sim().Log().OfKind(dev::Transaction::Kind::Write, u"DLH1:").empty(); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return usb;
    }
};

TEST_F(BridgeWithReadInProgress, AClientThatGoesMidReadFreesItsIndexAtOnce) {
    auto usb = StartSilentRead();
    usb->Close();
    const auto start = std::chrono::steady_clock::now();
    int answer = -1;
    // Open makes a single attempt, so a refusal would show up in the answer instead of being
    // retried.
    auto again = Open(kPortUSB, answer);
    EXPECT_EQ(answer, 0) << "the reconnect is not refused while the old read waits";
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    // The silence is lifted only after the new connection was accepted, so the old read cannot
    // have ended through a late answer.
    Sim().Dpp().SetSilent(false);
    again->Write(EncodePacket({CmdFlush}));
    EXPECT_TRUE(again->ReadResponse());
}

TEST_F(BridgeWithReadInProgress, EndingTheProgramEndsTheRead) {
    auto usb = StartSilentRead();
    const auto start = std::chrono::steady_clock::now();
    dlg->RequestStop();
    EXPECT_TRUE(dlg->WaitForQuit(5000));
    // The destructor waits for the dialog's thread, so the two-second limit below covers the whole
    // shutdown and not just the quit message.
    dlg.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
    EXPECT_TRUE(usb->SeesEnd());
}

TEST_F(Bridge, ReadCountsOutsideOneToTenThousandAreRefusedWithTheReadCode) {
    auto usb = Served(kPortUSB);
    // 0 and 10001 lie just outside the range. The other two are negative when taken as signed
    // 32-bit numbers (0xFFFFFFFF is -1), so a signed comparison against the upper limit alone
    // would let them pass.
    for (std::uint32_t count : {0u, 10001u, 0x80000000u, 0xFFFFFFFFu}) {
        usb->Write(EncodePacket({CmdRead, 0, 0, 0, 0, count}));
        auto r = usb->ReadResponse();
        ASSERT_TRUE(r) << count;
        EXPECT_EQ(r->type, 3);
        EXPECT_EQ(r->oCode, kResultDppReadFailed) << count;
    }
    // Still served.
    usb->Write(EncodePacket({CmdFlush}));
    EXPECT_TRUE(usb->ReadResponse());
}

TEST_F(Bridge, ClientsThatDropOrSendOversizedPacketsFreeTheirIndex) {
    const Bytes write = EncodePacket({CmdWrite, 0, 0, 0, 0, 40, Bytes(40, 0x1B)});
    // The first three are the beginnings of a valid packet, where the server is still waiting for
    // more; the last three are complete enough to be rejected.
    const std::vector<Bytes> endings = {
        Bytes(write.begin(), write.begin() + 1),            // one byte
        Bytes(write.begin(), write.begin() + 14),           // mid-record
        Bytes(write.begin(), write.begin() + 40),           // mid-payload
        RawPacket(2001, Bytes(100, 0)),                      // too long
        RawPacket(-1, Bytes(24, 0)),                         // negative
        EncodePacket({CmdWrite, 0, 0, 0, 0, 1000, Bytes(8, 0)}),  // count beyond the packet
    };
    for (const Bytes& ending : endings) {
        // The server of the previous round may still be finishing, so the index is retried until
        // it is free.
        auto usb = ServedWhenFree(kPortUSB);
        usb->Write(ending);
        // A cut-off packet has to be ended by the client, while a malformed one must make the
        // bridge close. The size test comes first because it keeps the iterator within the valid
        // packet.
        if (ending.size() < write.size() && ending == Bytes(write.begin(), write.begin() + static_cast<long>(ending.size()))) {
            usb->Close();
        } else {
            EXPECT_TRUE(usb->SeesEnd());
        }
    }
    // The index is free again after the last.
    ServedWhenFree(kPortUSB);
}

TEST_F(Bridge, FiftyConcurrentClientsLeaveNoDescriptorBehind) {
    const std::size_t before = OpenFileDescriptors();
    std::vector<std::thread> clients;
    std::atomic<int> served{0};
    std::atomic<int> answered{0};
    for (int t = 0; t < 50; ++t) {
        clients.emplace_back([&, t] {
            for (int round = 0; round < 4; ++round) {
                // Served, refused and unknown indexes; the USB index is left out, since the full
                // set open at once and one closing ends the program by design.
                static constexpr std::uint32_t kIndexes[] = {0, 1, 3, 4, 7};
                // Four rounds give each thread four different indexes: thread 3 uses 4, 7, 0 and
                // 1. Over 200 attempts every index comes up 40 times.
                const std::uint32_t index = kIndexes[(t + round) % 5];
                int fd = ConnectLoopback(port);
                // A failed connect or a missing reply only skips the round; under this load the
                // test asks for some successes, not a fixed number.
                if (fd < 0) {
                    continue;
                }
                WireClient client(fd);
                client.Write({static_cast<std::uint8_t>(index), 0, 0, 0});
                auto reply = client.Read(1, 10000);
                if (!reply) {
                    continue;
                }
                ++answered;
                // An unknown index is answered with 0 too, so the index is checked as well;
                // otherwise the client would wait for a flush answer on a closed connection.
                if ((*reply)[0] == 0 && index <= kPortCamera) {
                    client.Write(EncodePacket({CmdFlush}));
                    if (client.ReadResponse(10000)) {
                        ++served;
                    }
                }
            }
        });
    }
    for (auto& c : clients) {
        // All client sockets are gone once the threads are joined, so descriptors still open after
        // that belong to the bridge.
        c.join();
    }
    EXPECT_GT(answered, 0);
    EXPECT_GT(served, 0);
    // Servers are reaped within a few turns of the loop; then every descriptor is back.
    EXPECT_TRUE(WaitFor([&] { return OpenFileDescriptors() <= before; }, 10000))
        << OpenFileDescriptors() << " open, " << before << " before";
    EXPECT_FALSE(dlg->QuitPosted());
}

TEST_F(Bridge, TheProgramEndsWhenTheFullSetOfConnectionsIsOver) {
    auto camera = Served(kPortCamera);
    auto usb = Served(kPortUSB);
    auto bus1 = Served(kPortI2C1);
    // Three of the four connections do not count as the full set; the text changes only with the
    // fourth.
    EXPECT_NE(status.StatusText(), u"Connected");
    auto bus2 = Served(kPortI2C2);
    EXPECT_TRUE(WaitFor([&] { return status.StatusText() == u"Connected"; }));
    EXPECT_FALSE(dlg->QuitPosted());
    // One closing connection is enough: the bridge then ends the other three and quits.
    bus1->Close();
    EXPECT_TRUE(dlg->WaitForQuit(5000));
    EXPECT_TRUE(status.HasLine(u"Exit label"));
    EXPECT_EQ(status.StatusText(), u"Exiting");
    EXPECT_TRUE(usb->SeesEnd());
    EXPECT_TRUE(bus2->SeesEnd());
    EXPECT_TRUE(camera->SeesEnd());
}

// With a single index in use the full set is never reached, so a closing client must not lead to a
// quit.
TEST_F(Bridge, RepeatedConnectionsOfOneIndexNeverEndTheProgram) {
    for (int i = 0; i < 5; ++i) {
        auto usb = ServedWhenFree(kPortUSB);
        usb->Close();
    }
    EXPECT_FALSE(dlg->QuitPosted());
    // The last client's server is reaped at the next turn of the loop.
    EXPECT_TRUE(WaitFor([&] { return status.StatusText() == u"Waiting for connection"; }));
}

TEST_F(Bridge, AClientThatReconnectsRightAfterClosingIsServed) {
    // Quick reconnects on loopback, for a USB server and for an I2C server with its closing work.
    for (std::uint32_t index : {kPortUSB, kPortI2C1}) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        int refused = 0;
        // A slow machine stops at the deadline with fewer than 300 rounds, and the test still
        // holds if none of them was refused.
        for (int i = 0; i < 300 && std::chrono::steady_clock::now() < deadline; ++i) {
            int answer = -1;
            // Open is used rather than ServedWhenFree, whose retries would hide the refusals
            // counted here.
            auto client = Open(index, answer);
            if (answer != 0) {
                ++refused;
                continue;
            }
            client->Write(EncodePacket({CmdFlush}));
            ASSERT_TRUE(client->ReadResponse()) << "index " << index << " round " << i;
            client->Close();
        }
        EXPECT_EQ(refused, 0) << "index " << index;
    }
    EXPECT_FALSE(dlg->QuitPosted());
}

TEST_F(Bridge, TheStatusTextNamesTheConnectedClients) {
    auto usb = Served(kPortUSB);
    EXPECT_TRUE(WaitFor([&] { return status.StatusText() == u"Connected: USB"; })) << plat::ToUtf8(status.StatusText());
    auto bus1 = Served(kPortI2C1);
    // The names come in a fixed order, not in order of arrival: the bus is listed first although
    // USB connected earlier.
    EXPECT_TRUE(WaitFor([&] { return status.StatusText() == u"Connected: I2C bus 1, USB"; }));
    bus1->Close();
    usb->Close();
    EXPECT_TRUE(WaitFor([&] { return status.StatusText() == u"Waiting for connection"; }));
}

TEST_F(Bridge, AReconnectThatBreaksTheFullSetStillEndsTheProgram) {
    auto bus1 = Served(kPortI2C1);
    auto bus2 = Served(kPortI2C2);
    auto usb = Served(kPortUSB);
    auto camera = Served(kPortCamera);
    ASSERT_TRUE(WaitFor([&] { return status.StatusText() == u"Connected"; }));
    usb->Close();
    int answer = -1;
    // The answer is not checked, since the reconnect may meet a bridge that is already quitting.
    // What counts is that it does not stop the quit.
    auto again = Open(kPortUSB, answer);
    EXPECT_TRUE(dlg->WaitForQuit(5000));
    EXPECT_TRUE(bus1->SeesEnd());
}

namespace {
class BridgeWithDeadDpp : public Bridge {
protected:
    // The DPP has to be dead before the ports are opened, because the probe runs only then. The
    // start time is taken here so that it covers the recovery.
    void Prepare() override {
        Sim().Dpp().SetDeadUntilPowerCycle(true);
        started = std::chrono::steady_clock::now();
    }
    std::chrono::steady_clock::time_point started;
};
class BridgeWithoutFirstBus : public Bridge {
protected:
    void Prepare() override {
        // Bus2 is the simulated I2C2, which the dialog uses as its bus 1. The DPP is made dead as
        // well, since a successful probe would never reach the power cycle.
        Sim().Bus2().SetOpenError(2);
        Sim().Dpp().SetDeadUntilPowerCycle(true);
    }
};
} // namespace

TEST_F(BridgeWithDeadDpp, AFailedProbePowerCyclesTheDppThroughTheSupplyModule) {
    // The pauses in OpenPorts add up to this limit: 200 + 1000 + 7000 is 8200 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(8200));
    EXPECT_EQ(Sim().Dpp().PowerCycles(), 1);
    EXPECT_TRUE(status.HasLine(u"USB port opened"));
    auto usb = Served(kPortUSB);
    usb->Write(EncodePacket({CmdWrite, 0, 0, 0, 0, 6, {0x1B, 0x11, 0x01, 0x00, 0x00, 0x0B}}));
    ASSERT_TRUE(usb->ReadResponse());
    usb->Write(EncodePacket({CmdRead, 0, 0, 0, 0, 5}));
    auto record = usb->Read(17);
    ASSERT_TRUE(record);
    // Type 4 is a data record, so the restarted DPP really answered; a failure would start with 3.
    EXPECT_EQ((*record)[0], 4);
}

TEST_F(BridgeWithoutFirstBus, WithoutI2CBusOneNeitherTheSecondBusNorThePowerCycleIsTried) {
    EXPECT_TRUE(status.HasLine(u"Failed to open I2C2 port"));
    EXPECT_FALSE(status.HasLine(u"I2C3 port opened"));
    // Neither the success nor the failure line for I2C3 is present, which shows that the open was
    // not attempted.
    EXPECT_FALSE(status.HasLine(u"Failed to open I2C3 port"));
    EXPECT_TRUE(status.HasLine(u"Failed to open USB port"));
    EXPECT_EQ(Sim().Dpp().PowerCycles(), 0);
    // Connections are served all the same: a bus without its port answers the failure code.
    auto bus1 = Served(kPortI2C1);
    bus1->Write(EncodePacket({CmdRead, 0x18, 0x09, 1}));
    auto r = bus1->ReadResponse();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->oCode, kResultModuleFailed);
    auto usb = Served(kPortUSB);
    usb->Write(EncodePacket({CmdRead, 0, 0, 0, 0, 5}));
    r = usb->ReadResponse(30000);
    ASSERT_TRUE(r);
    // The USB port object is kept after the failed recovery, so the read ends with the DPP read
    // code.
    EXPECT_EQ(r->oCode, kResultDppReadFailed);
}
