// The USB DPP port against the simulated "DLH1:" driver: opening and closing, the control
// block before every transfer, transfers that end on time-outs, word commands, the DPP supply
// switch and the probe-and-recovery sequence of the bridge's start-up.
#include "RecordingDiagnostics.h"
#include "TestRegistry.h"
#include "devices/ManualClock.h"
#include "devices/SimHandheld.h"
#include "ports/I2CBusPort.h"
#include "ports/XRFUSBPort.h"
#include <gtest/gtest.h>

using Bytes = std::vector<std::uint8_t>;
using dev::Transaction;

namespace {
// Four bytes that the port wraps into a frame itself; the tests only care whether an answer comes
// back.
const Bytes kProbePayload = {0x11, 0x01, 0x00, 0x00};

// Gives each test a fresh registry, an installed simulated handheld and a port that is still
// closed. Tests act through the port and then check three records: the transaction log, the
// diagnostics and the time slept on the manual clock.
class UsbPortTest : public ::testing::Test {
protected:
    // A failed assertion here keeps the test body from running, so no test goes on without its
    // simulated driver.
    void SetUp() override {
        UseScratchRegistry();
        ASSERT_TRUE(handheld.Install());
    }
    // Picks one kind of transaction on the USB device only, so traffic on the I2C buses never
    // disturbs the counts.
    std::vector<Transaction> Usb(Transaction::Kind kind) { return handheld.Log().OfKind(kind, u"DLH1:"); }
    // Asks for no reply data, hence the null buffer and the length of 0. The final 3 is the number
    // of tries, which the silent-DPP test counts as three frames.
    bool Probe(CXRFUSBPort& p) {
        int length = 0;
        return p.DoCommand(kProbePayload.data(), 4, nullptr, length, 3);
    }

    // The declaration order matters: handheld holds on to clock, services points at diagnostics
    // and clock, and port is built from services. Destruction runs backwards, so the port goes
    // while the things it uses still exist.
    dev::ManualClock clock;
    dev::SimHandheld handheld{clock};
    RecordingDiagnostics diagnostics;
    PortServices services{&diagnostics, &clock};
    CXRFUSBPort port{services};
};
} // namespace

TEST_F(UsbPortTest, OpeningReportsTheFiveTimeoutsAndOpensOnlyOnce) {
    ASSERT_TRUE(port.Open());
    EXPECT_TRUE(port.IsOpen());
    EXPECT_FALSE(port.HasError());
    for (const char16_t* text : {u"CXRFUSBPort USB ReadIntervalTimeout set to 500",
                                 u"CXRFUSBPort USB ReadTotalTimeoutMultiplier set to 50",
                                 u"CXRFUSBPort USB ReadTotalTimeoutConstant set to 500",
                                 u"CXRFUSBPort USB WriteTotalTimeoutMultiplier set to 50",
                                 u"CXRFUSBPort USB WriteTotalTimeoutConstant set to 500"})
        EXPECT_TRUE(diagnostics.HasReport(10000, text)) << plat::ToUtf8(text);
    EXPECT_EQ(diagnostics.reports[0].source, CXRFUSBPort::kInstrumentId);
    EXPECT_EQ(diagnostics.reports[0].severity, 4);
    // Opening an open port succeeds without reaching the driver again, so the count of opens stays
    // at 1.
    EXPECT_TRUE(port.Open());
    EXPECT_EQ(handheld.DppDriver().Opens(), 1);
    EXPECT_TRUE(port.Close());
    // Closing twice is also allowed, but the second call does nothing: the debug line below
    // appears once.
    EXPECT_TRUE(port.Close());
    EXPECT_EQ(handheld.DppDriver().OpenFiles(), 0);
    EXPECT_EQ(diagnostics.CountDebug(u"CXRFUSBPort::Close\n"), 1);
}

// Runs each way an opening can fail through the same checks: the port stays closed, the error flag
// is set and the text names the cause. In the third case 1167 is the decimal value of
// ERROR_DEVICE_NOT_CONNECTED.
TEST_F(UsbPortTest, OpeningFailuresLeaveThePortClosedWithTheirText) {
    struct Case {
        const char* name;
        void (*set)(dev::SimHandheld&);
        const char16_t* text;
    };
    const Case cases[] = {
        {"no driver listed", [](dev::SimHandheld& h) { h.Uninstall(); }, u"No USB device connected"},
        {"other drivers only",
         [](dev::SimHandheld& h) {
             // Leaves two entries that must both be passed over: one names another device, the
             // other has a Key but no Name at all.
             h.Uninstall();
             plat::RegSetString(plat::HKEY_LOCAL_MACHINE, u"Drivers\\Active\\03", u"Name", u"COM1:");
             plat::RegSetString(plat::HKEY_LOCAL_MACHINE, u"Drivers\\Active\\04", u"Key", u"Drivers\\BuiltIn\\X");
         },
         u"No USB device connected"},
        {"listed but not opening",
         [](dev::SimHandheld& h) { h.DppDriver().SetOpenError(dev::ERROR_DEVICE_NOT_CONNECTED); },
         u"USBPort DLH open error = 1167"},
        {"time-outs refused", [](dev::SimHandheld& h) { h.DppDriver().SetTimeoutsRefused(true); },
         u"USBPort Set time out error"},
    };
    for (const auto& c : cases) {
        UseScratchRegistry();
        dev::ManualClock clock2;
        dev::SimHandheld h(clock2);
        // The fixture's handheld is taken out before h goes in, so that p meets this case's
        // driver. From the second round on it is already out, so uninstalling has to be
        // repeatable.
        handheld.Uninstall();
        ASSERT_TRUE(h.Install());
        c.set(h);
        RecordingDiagnostics d;
        CXRFUSBPort p(PortServices{&d, &clock2});
        // Has to be on before Open, because the reports with code 15 checked below belong to the
        // debug log.
        p.SetDebugLog(true);
        EXPECT_FALSE(p.Open()) << c.name;
        EXPECT_FALSE(p.IsOpen()) << c.name;
        EXPECT_TRUE(p.HasError()) << c.name;
        EXPECT_EQ(p.LastErrorText(), c.text) << c.name;
        EXPECT_TRUE(d.HasReport(15, c.text)) << c.name << ": the debug log reports it";
        // This matters most for the refused time-outs, where the driver has already been opened
        // when the failure comes.
        EXPECT_EQ(h.DppDriver().OpenFiles(), 0) << c.name << ": no handle left behind";
    }
}

// Failing to read the time-outs back costs only a report, whereas failing to set them makes Open
// fail.
TEST_F(UsbPortTest, UnreadableTimeoutsAreReportedButTheOpeningSucceeds) {
    handheld.DppDriver().SetTimeoutsUnreadable(true);
    EXPECT_TRUE(port.Open());
    EXPECT_TRUE(diagnostics.HasReport(-998, u"Failed to read back USB timeouts after setting them."));
}

// Even when the driver refuses the close, the port counts as closed afterwards. The 31 in the text
// is ERROR_GEN_FAILURE in decimal.
TEST_F(UsbPortTest, AFailedCloseSetsTheErrorFlagAndReports939) {
    ASSERT_TRUE(port.Open());
    handheld.DppDriver().SetCloseError(dev::ERROR_GEN_FAILURE);
    EXPECT_FALSE(port.Close());
    EXPECT_FALSE(port.IsOpen());
    EXPECT_TRUE(port.HasError());
    EXPECT_TRUE(diagnostics.HasReport(-939, u"USBPort Close error 31"));
}

TEST_F(UsbPortTest, WriteOfThreeBytesSendsItsControlBlockAndPadsWithItsOwnByte) {
    ASSERT_TRUE(port.Open());
    const std::uint8_t buffer[4] = {0xA1, 0xA2, 0xA3, 0xEE};  // 0xEE lies past the caller's count
    ASSERT_TRUE(port.Write(buffer, 3));
    auto writes = Usb(Transaction::Kind::Write);
    ASSERT_EQ(writes.size(), 2u);
    // The control block starts with 0x06 for a write, where a read has 0x05, and ends with the
    // count, lowest byte first. The count is the padded one: 3 bytes are announced as 4, while an
    // even count such as 10 is sent unpadded.
    EXPECT_EQ(writes[0].bytes, (Bytes{0x06, 0, 0, 0, 0x7C, 0x20, 0x90, 0xFF, 0x04, 0, 0, 0}));
    EXPECT_EQ(writes[1].bytes, (Bytes{0xA1, 0xA2, 0xA3, CXRFUSBPort::kPadByte}));
}

TEST_F(UsbPortTest, ReadOfEightBytesAsksEachPipeReadOnlyForWhatIsMissing) {
    ASSERT_TRUE(port.Open());
    handheld.Dpp().ScriptAnswers({{1, 2, 3, 4, 5, 6, 7, 8}});
    ASSERT_TRUE(port.WriteDppFrame(kProbePayload.data(), 4));
    // Each pipe read now yields 3 bytes at most, so the 8 arrive as 3, 3 and 2 and the requests
    // shrink from 8 to 5 to 2.
    handheld.DppDriver().SetTransferLimit(3);
    // Drops the frame's own writes, so that the single write expected below is the read's control
    // block.
    handheld.Log().Clear();
    std::uint8_t buffer[8] = {};
    ASSERT_TRUE(port.Read(buffer, 8));
    EXPECT_EQ(Bytes(buffer, buffer + 8), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
    auto writes = Usb(Transaction::Kind::Write);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].bytes, (Bytes{0x05, 0, 0, 0, 0x7C, 0x20, 0x90, 0xFF, 0x08, 0, 0, 0}));
    std::vector<plat::DWORD> asked;
    for (const auto& r : Usb(Transaction::Kind::Read))
        asked.push_back(r.code);
    EXPECT_EQ(asked, (std::vector<plat::DWORD>{8, 5, 2}));
}

TEST_F(UsbPortTest, ShortWritesAreCompletedByFurtherPipeWrites) {
    ASSERT_TRUE(port.Open());
    handheld.DppDriver().SetTransferLimit(4);
    const Bytes data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ASSERT_TRUE(port.Write(data.data(), 10));
    auto writes = Usb(Transaction::Kind::Write);
    // One write for the control block, which the limit does not split, then 4 + 4 + 2 data bytes.
    ASSERT_EQ(writes.size(), 4u);
    EXPECT_EQ(writes[3].bytes, (Bytes{9, 10}));
}

// A time-out must leave the error flag clear, since a set flag makes the port refuse later reads
// and writes until it is reopened.
TEST_F(UsbPortTest, ReadAndWriteEndOnTimeoutsWithoutRefusingLaterTransfers) {
    ASSERT_TRUE(port.Open());
    handheld.Dpp().SetSilent(true);
    std::uint8_t buffer[5];
    EXPECT_FALSE(port.Read(buffer, 5));
    EXPECT_EQ(port.LastErrorText(), u"USBPort Read timed out");
    EXPECT_FALSE(port.HasError()) << "a silent device is no broken link";
    // The first pipe read that brings nothing ends the whole read; there is no second attempt at
    // this level.
    EXPECT_EQ(Usb(Transaction::Kind::Read).size(), 1u);

    handheld.DppDriver().SetWriteStall(true);
    // The probe payload between 0x1B and 0x0B, the latter being the XOR of the five bytes before
    // it.
    const std::uint8_t frame[6] = {0x1B, 0x11, 0x01, 0x00, 0x00, 0x0B};
    EXPECT_FALSE(port.Write(frame, 6));
    EXPECT_EQ(port.LastErrorText(), u"USBPort Write timed out");
    EXPECT_FALSE(port.HasError());

    handheld.DppDriver().SetWriteStall(false);
    handheld.Dpp().SetSilent(false);
    EXPECT_TRUE(Probe(port));
    EXPECT_EQ(handheld.DppDriver().Opens(), 1) << "the link went on without reconnecting";
}

// With the per-byte time-out alone, 10000 bytes could wait 500 + 50 x 10000 = 500500 ms. The same
// limit has to hold for all three counts.
TEST_F(UsbPortTest, AReadOfAnyCountFromASilentDppGivesUpWithinTheReadTimeLimit) {
    ASSERT_TRUE(port.Open());
    handheld.Dpp().SetSilent(true);
    std::vector<std::uint8_t> buffer(10000);
    for (int count : {5, 100, 10000}) {
        const auto before = clock.SleptMilliseconds();
        EXPECT_FALSE(port.Read(buffer.data(), count)) << count;
        EXPECT_LE(clock.SleptMilliseconds() - before, CXRFUSBPort::kReadTimeLimitMs) << count;
        EXPECT_EQ(port.LastErrorText(), u"USBPort Read timed out");
    }
    EXPECT_FALSE(port.HasError());
    // Data that is there is read whole, however large.
    handheld.Dpp().SetSilent(false);
    handheld.Dpp().ScriptAnswers({Bytes(6000, 0x5A)});
    ASSERT_TRUE(port.WriteDppFrame(kProbePayload.data(), 4));
    ASSERT_TRUE(port.Read(buffer.data(), 6000));
    EXPECT_EQ(buffer[5999], 0x5A);
}

// The sum below comes to 3750 + 15 = 3765 ms and is checked exactly, so any change to the tries,
// the drains or the pause between them shows up here.
TEST_F(UsbPortTest, ASilentDppFailsTheProbeWithinItsTimeouts) {
    ASSERT_TRUE(port.Open());
    handheld.Dpp().SetSilent(true);
    EXPECT_FALSE(Probe(port));
    EXPECT_EQ(handheld.Dpp().FramesReceived(), 3) << "three tries, no reconnection";
    // 3 tries and 2 drains, each waiting out one read time-out (500 + 50 x 5 ms), plus 5 ms per try.
    EXPECT_EQ(clock.SleptMilliseconds(), 5u * 750u + 3u * 5u);
    // The three tries of one command count as a single failure.
    EXPECT_EQ(port.ConsecutiveFailures(), 1);
}

TEST_F(UsbPortTest, ATransferFailureSetsTheErrorFlagUntilTheProbeReconnects) {
    ASSERT_TRUE(port.Open());
    handheld.DppDriver().SetTransferError(dev::ERROR_IO_DEVICE);
    std::uint8_t buffer[4] = {};
    EXPECT_FALSE(port.Write(buffer, 4));
    EXPECT_TRUE(port.HasError());
    EXPECT_TRUE(diagnostics.HasReport(-998, u"USBPort WritePipe WriteFile failed. Error = 1117"));
    // The device works again from here on, so the refusals that follow can only come from the
    // port's own flag.
    handheld.DppDriver().SetTransferError(0);
    handheld.Log().Clear();

    EXPECT_FALSE(port.Write(buffer, 4));
    EXPECT_FALSE(port.Read(buffer, 4));
    // Unlike Read and Write, flushing reports success while the flag is set, though it does
    // nothing either.
    EXPECT_TRUE(port.FlushInput());
    EXPECT_TRUE(handheld.Log().Entries().empty()) << "refused without touching the device";

    EXPECT_TRUE(Probe(port)) << "the failed writes make the exchange close and reopen the port";
    EXPECT_FALSE(port.HasError());
    EXPECT_EQ(handheld.DppDriver().Opens(), 2);
}

TEST_F(UsbPortTest, WordCommandsGoToTheDppAndAFailedReadLeavesTheWordAlone) {
    ASSERT_TRUE(port.Open());
    EXPECT_EQ(port.ModuleWriteWord(0x25, 0x07, 0x1234, 3), 0);
    EXPECT_EQ(handheld.Dpp().ModuleWord(0x24, 0x07), 0x1234) << "bit 0 of the module is cleared";
    std::uint16_t word = 0;
    EXPECT_EQ(port.ModuleReadWord(0x24, 0x07, word, 3), 0);
    EXPECT_EQ(word, 0x1234);
    EXPECT_EQ(port.WriteWordVerified(0x24, 0x08, 0xBEEF), 0);
    EXPECT_EQ(port.WriteWordTwice(0x24, 0x09, 0x0102, 30), 0);

    handheld.Dpp().SetSilent(true);
    // A recognisable value, to show that the failed read stores nothing, not even a zero.
    word = 0xABCD;
    EXPECT_EQ(port.ModuleReadWord(0x24, 0x07, word, 1), -998);
    EXPECT_EQ(word, 0xABCD);
    EXPECT_EQ(port.ModuleWriteWord(0x24, 0x07, 1, 1), -998);
}

// The calls return 1 and zero their output, unlike a failed word read, which leaves the caller's
// variable as it was.
TEST_F(UsbPortTest, ByteOperationsAreNotSupportedAndTouchNoDevice) {
    ASSERT_TRUE(port.Open());
    handheld.Log().Clear();
    std::uint8_t value = 9, buffer[3] = {1, 2, 3};
    EXPECT_EQ(port.ModuleReadByte(0x12, 1, value), 1);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(port.ModuleWriteByte(0x12, 1, 5), 1);
    EXPECT_EQ(port.ModuleReadBytes(0x12, buffer, 3), 1);
    EXPECT_EQ(Bytes(buffer, buffer + 3), (Bytes{0, 0, 0}));
    EXPECT_TRUE(handheld.Log().Entries().empty());
}

// The USB port itself stays closed while the supply is switched: the command travels over I2C bus
// 2, as 16 for off and 8 for on in register 0x2F.
TEST_F(UsbPortTest, DppPowerIsSwitchedThroughThePowerSupplyModule) {
    auto before = clock.SleptMilliseconds();
    EXPECT_TRUE(port.SetDppPower(false));
    EXPECT_EQ(handheld.Bus2().Register(0x12, 0x2F), 16);
    EXPECT_FALSE(handheld.Dpp().Powered());
    EXPECT_FALSE(port.DppPowerState());
    EXPECT_EQ(clock.SleptMilliseconds(), before) << "switching off does not wait";
    EXPECT_EQ(diagnostics.CountDebug(u"CXRFUSBPort: DPP power turned off!\n\r"), 1);

    EXPECT_TRUE(port.SetDppPower(true));
    EXPECT_EQ(handheld.Bus2().Register(0x12, 0x2F), 8);
    EXPECT_EQ(clock.SleptMilliseconds(), before + 2500);
    EXPECT_EQ(handheld.Bus2().OpenFiles(), 0) << "the supply's own port is closed again";
    ASSERT_TRUE(port.Open());
    EXPECT_TRUE(Probe(port)) << "the DPP has booted within the 2500 ms";
}

TEST_F(UsbPortTest, DppPowerFailuresAreReported) {
    port.SetDebugLog(true);
    handheld.Bus2().SetNoAck(0x12, true);
    EXPECT_FALSE(port.SetDppPower(false));
    EXPECT_EQ(diagnostics.CountDebug(u"CXRFUSBPort: DPP power control failed!\n\r"), 1);
    EXPECT_TRUE(diagnostics.HasReport(15, u"Send Reset DPP failed Failed. I2C2 error\n"));

    // This failure comes earlier, at the opening of the bus, so its report differs although the
    // missing acknowledge is still in force.
    handheld.Bus2().SetOpenError(plat::ERROR_ACCESS_DENIED);
    EXPECT_FALSE(port.SetDppPower(true));
    EXPECT_TRUE(diagnostics.HasReport(15, u"Open I2C2 Failed\n"));
}

TEST_F(UsbPortTest, ADeadDppAnswersTheSecondProbeAfterThePowerCycleRecovery) {
    handheld.Dpp().SetDeadUntilPowerCycle(true);
    I2CBusPort bus1(services);
    ASSERT_EQ(bus1.Open(u"I2C2:"), 0u);
    ASSERT_TRUE(port.Open());
    // The first probe has to fail, or the recovery below would prove nothing.
    ASSERT_FALSE(Probe(port));

    auto before = clock.SleptMilliseconds();
    port.Close();
    clock.Sleep(200);
    EXPECT_EQ(bus1.ModuleWriteWord(0x12, 0x80, 0xC000, 10), 0);
    clock.Sleep(1000);
    EXPECT_EQ(bus1.ModuleWriteWord(0x12, 0x79, 0xE000, 10), 0);
    clock.Sleep(7000);
    ASSERT_TRUE(port.Open());
    EXPECT_TRUE(Probe(port));
    // The three pauses alone make 200 + 1000 + 7000 = 8200 ms; the bus writes and the probe may
    // add to that, hence a lower bound.
    EXPECT_GE(clock.SleptMilliseconds() - before, 8200u);
    EXPECT_EQ(handheld.Dpp().PowerCycles(), 1);
}

TEST(PortRuntimeClass, EveryPortAnswersTheBaseClass) {
    CXRFUSBPort usb;
    I2CBusPort i2c;
    // The casts give the list one element type. Both ports answer with the base class's name, not
    // their own.
    for (const CXRFPort* p : {static_cast<const CXRFPort*>(&usb), static_cast<const CXRFPort*>(&i2c)})
        EXPECT_EQ(std::u16string(p->GetRuntimeClassName()), u"CXRFPort");
}

TEST_F(UsbPortTest, ASlowDppIsWaitedForWithinTheReadTimeoutAndRetriedBeyondIt) {
    ASSERT_TRUE(port.Open());
    // 400 ms lies inside the 500 + 50 x 5 = 750 ms that a five-byte read waits, while the 2000 ms
    // set further down lies beyond it.
    handheld.Dpp().SetAnswerDelay(400);
    EXPECT_TRUE(Probe(port));
    EXPECT_EQ(port.ConsecutiveFailures(), 0);
    handheld.Dpp().SetAnswerDelay(2000);
    EXPECT_FALSE(Probe(port)) << "each answer comes after its read gave up and the input was purged";
}
