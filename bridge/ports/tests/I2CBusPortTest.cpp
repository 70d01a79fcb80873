// The I2C bus port against the simulated buses: set-up, the packets of each operation, retries
// and their error lines, the bus reset on -13 pairs, counters, the PSM delay line and locking.
#include "RecordingDiagnostics.h"
#include "TestRegistry.h"
#include "devices/ManualClock.h"
#include "devices/SimHandheld.h"
#include "ports/I2CBusPort.h"
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <thread>

using Bytes = std::vector<std::uint8_t>;
using dev::Transaction;

namespace {
// Fixture for a port on simulated buses with a manual clock, so pauses take no real time and can
// be summed exactly. Each test builds its own port from services; being a local of the test body,
// that port is destroyed before the members it points to.
class I2cPortTest : public ::testing::Test {
protected:
    // The scratch registry is in use before the simulated handheld is installed. If Install fails,
    // the fatal assertion keeps the test body from running.
    void SetUp() override {
        UseScratchRegistry();
        ASSERT_TRUE(handheld.Install());
    }

    // One I2C packet as the bus saw it. Equality leaves out open, so expected lists can put 0
    // there; the reset test reads open by itself to tell the handle before the reset from the one
    // after it.
    struct Packet {
        plat::BYTE address, direction;
        Bytes bytes;
        unsigned open;
        bool operator==(const Packet& o) const {
            return address == o.address && direction == o.direction && bytes == o.bytes;
        }
    };
    // Keeps the log's order and drops every entry of another kind. It returns everything since the
    // last Log().Clear(), so a test that compares whole lists clears the log first.
    std::vector<Packet> Packets() {
        std::vector<Packet> out;
        for (const auto& t : handheld.Log().OfKind(Transaction::Kind::I2cPacket))
            out.push_back({t.address, t.direction, t.bytes, t.open});
        return out;
    }

    dev::ManualClock clock;
    dev::SimHandheld handheld{clock};
    RecordingDiagnostics diagnostics;
    // Holds pointers to the two members above, not copies; what a port reports can therefore be
    // read straight from diagnostics and clock.
    PortServices services{&diagnostics, &clock};
};

constexpr plat::BYTE W = 1, R = 2;
} // namespace

// The two forms of Open report differently: without a name it returns true on success and leaves
// the code in LastError, with a name it returns the code itself, 0 for success.
TEST_F(I2cPortTest, OpeningSetsFrequencyAndMasterModeAndReportsTheState) {
    I2CBusPort port(services);
    ASSERT_TRUE(port.Open());
    EXPECT_TRUE(port.IsOpen());
    EXPECT_EQ(port.LastError(), 0u);
    EXPECT_EQ(port.DeviceName(), u"I2C2:");
    EXPECT_EQ(handheld.Bus2().Frequency(), 90000u);
    EXPECT_EQ(diagnostics.debug,
              (std::vector<std::u16string>{u"Setting Frequency  90000\r\n", u"I2C Bus is in master mode\r\n"}));

    // A bus in slave state is no failure: the opening still returns 0 and only the reported line
    // differs.
    handheld.Bus3().SetSlaveState(true);
    I2CBusPort second(services);
    EXPECT_EQ(second.Open(u"I2C3:"), 0u);
    EXPECT_EQ(diagnostics.CountDebug(u"I2C Bus is in slave mode\r\n"), 1);
}

// Each row makes one step of the opening fail. Whichever step it is, the port must end up closed,
// print that step's line once and pass on that step's error code.
TEST_F(I2cPortTest, OpeningFailuresCloseTheDeviceAndReturnTheSystemError) {
    struct Case {
        const char* name;
        void (*set)(dev::SimI2cBus&);
        const char16_t* line;
        plat::DWORD error;
    };
    const Case cases[] = {
        {"no device", [](dev::SimI2cBus& b) { b.SetOpenError(plat::ERROR_FILE_NOT_FOUND); },
         u"Unable to open device handle\r\n", plat::ERROR_FILE_NOT_FOUND},
        {"frequency", [](dev::SimI2cBus& b) { b.SetRefuseFrequency(true); }, u"Setting Frequency failed 90000\r\n",
         dev::ERROR_GEN_FAILURE},
        {"master mode", [](dev::SimI2cBus& b) { b.SetRefuseMasterMode(true); }, u"Setting Master Mode failed.\r\n",
         dev::ERROR_GEN_FAILURE},
        {"state", [](dev::SimI2cBus& b) { b.SetRefuseStateQuery(true); }, u"Failed getting Master/Slave state\r\n",
         dev::ERROR_GEN_FAILURE},
    };
    for (const auto& c : cases) {
        // A new clock, handheld and diagnostics for every row keep one row's refusal and lines out
        // of the next. The fixture's handheld is uninstalled first so that this one can take its
        // place.
        dev::ManualClock clock2;
        dev::SimHandheld h(clock2);
        handheld.Uninstall();
        ASSERT_TRUE(h.Install());
        c.set(h.Bus2());
        RecordingDiagnostics d;
        I2CBusPort port(PortServices{&d, &clock2});
        EXPECT_FALSE(port.Open()) << c.name;
        EXPECT_EQ(port.LastError(), c.error) << c.name;
        EXPECT_FALSE(port.IsOpen()) << c.name;
        // Counted before the named port opens, because that port shares d and can add the same
        // line again.
        EXPECT_EQ(d.CountDebug(c.line), 1) << c.name;
        // For the rows that fail after the device was opened, this shows that the handle was
        // closed again on the way out.
        EXPECT_EQ(h.Bus2().OpenFiles(), 0) << c.name;

        I2CBusPort named(PortServices{&d, &clock2});
        EXPECT_EQ(named.Open(u"I2C2:"), c.error) << c.name;
        EXPECT_EQ(named.LastError(), 0u) << c.name << ": the named opening leaves the last error alone";
    }
}

// The rows run in order on one port and build on each other. Register 0x04 of 0x0E starts as 5,
// the 8-bit write makes it 7 and the 8-bit read expects 7. The multi-byte read sends no register
// number, so it relies on the 16-bit rows having last selected 0x2F on 0x12.
TEST_F(I2cPortTest, EachOperationSendsItsPackets) {
    handheld.Bus2().SetRegister(0x12, 0x2F, 0x0208);
    handheld.Bus2().SetRegister(0x0E, 0x04, 0x0005);
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas can't capture: the port comes in as a parameter
        // and a value read goes out through the reference. Writes leave it at 0.
        int (*run)(I2CBusPort&, std::uint16_t&);
        std::vector<Packet> packets;
        std::uint16_t value;
    };
    const Case cases[] = {
        {"16-bit write", [](I2CBusPort& p, std::uint16_t&) { return p.ModuleWriteWord(0x12, 0x2F, 0x0208, 10); },
         {{0x12, W, {0x2F}, 0}, {0x12, W, {0x08, 0x02}, 0}}, 0},
        {"16-bit read", [](I2CBusPort& p, std::uint16_t& v) { return p.ModuleReadWord(0x12, 0x2F, v, 10); },
         {{0x12, W, {0x2F}, 0}, {0x12, R, {0x08, 0x02}, 0}}, 0x0208},
        {"8-bit write", [](I2CBusPort& p, std::uint16_t&) { return p.ModuleWriteByte(0x0E, 0x04, 0x07); },
         {{0x0E, W, {0x04}, 0}, {0x0E, W, {0x07}, 0}}, 0},
        {"8-bit read",
         [](I2CBusPort& p, std::uint16_t& v) {
             std::uint8_t b = 0;
             int r = p.ModuleReadByte(0x0E, 0x04, b);
             v = b;
             return r;
         },
         {{0x0E, W, {0x04}, 0}, {0x0E, R, {0x07}, 0}}, 0x07},
        {"multi-byte read",
         [](I2CBusPort& p, std::uint16_t& v) {
             std::uint8_t b[2] = {};
             int r = p.ModuleReadBytes(0x12, b, 2);
             // Words travel low byte first: 0x08 then 0x02 gives 0x08 | 0x02 << 8 = 0x0208, the
             // same order the 16-bit rows expect.
             v = static_cast<std::uint16_t>(b[0] | b[1] << 8);
             return r;
         },
         {{0x12, R, {0x08, 0x02}, 0}}, 0x0208},
    };
    I2CBusPort port(services);
    ASSERT_TRUE(port.Open());
    for (const auto& c : cases) {
        // Leaves only this row's packets for the comparison below.
        handheld.Log().Clear();
        std::uint16_t value = 0;
        EXPECT_EQ(c.run(port, value), 0) << c.name;
        EXPECT_EQ(Packets(), c.packets) << c.name;
        EXPECT_EQ(value, c.value) << c.name;
    }
}

// Ten tries with a pause of 10 ms between them make nine pauses, hence 90 ms: none follows the
// last try. The counters split the same ten into one first attempt and nine retries, and the whole
// call counts as one failure.
TEST_F(I2cPortTest, AReadThatNeverCompletesMakesItsTriesWithPausesAndLinesThenFails) {
    I2CBusPort port(services);
    ASSERT_TRUE(port.Open());
    handheld.Bus2().SetNoAck(0x36, true);
    handheld.Log().Clear();
    auto before = clock.SleptMilliseconds();
    // A recognisable value, to show that a failed word read leaves the caller's variable
    // untouched.
    std::uint16_t word = 0x5555;
    EXPECT_EQ(port.ModuleReadWord(0x36, 0x01, word, 10), -998);
    EXPECT_EQ(word, 0x5555);
    // A word read sends two packets but goes out as one control call, so the number of calls
    // equals the number of attempts.
    EXPECT_EQ(handheld.Log().OfKind(Transaction::Kind::IoControl).size(), 10u) << "ten attempts";
    EXPECT_EQ(clock.SleptMilliseconds() - before, 90u);
    // The recorder puts category and level in front of the text. The address is printed in
    // decimal, 54 for 0x36, and the pair is the one LastReadResults gives back.
    EXPECT_EQ(diagnostics.traces,
              std::vector<std::u16string>(10, u"TriggerTest/2: I2CReadWord Error -1, -4 (54/1)"));
    auto counters = port.GetCounters();
    EXPECT_EQ(counters.readFirstAttempts, 1);
    EXPECT_EQ(counters.readRetries, 9);
    EXPECT_EQ(counters.readFailures, 1);
    EXPECT_EQ(port.LastReadResults(), std::make_pair(-1, -4));
    EXPECT_EQ(counters.resets, 0);
}

// A count below one, such as 0 or -3, still makes one attempt. The byte operations take no count
// at all and don't retry.
TEST_F(I2cPortTest, TriesOfZeroOrOneAndTheByteOperationsMakeOneAttempt) {
    I2CBusPort port(services);
    ASSERT_TRUE(port.Open());
    handheld.Bus2().SetNoAck(0x36, true);
    std::uint16_t word = 0;
    // Filled with nines so that the zeros checked at the end must have been written by the failed
    // read.
    std::uint8_t byte = 0, bytes[2] = {9, 9};
    const std::function<int()> operations[] = {
        [&] { return port.ModuleWriteWord(0x36, 1, 1, 0); }, [&] { return port.ModuleWriteWord(0x36, 1, 1, 1); },
        [&] { return port.ModuleReadWord(0x36, 1, word, 0); }, [&] { return port.ModuleReadWord(0x36, 1, word, -3); },
        [&] { return port.ModuleWriteByte(0x36, 1, 1); },   [&] { return port.ModuleReadByte(0x36, 1, byte); },
        [&] { return port.ModuleReadBytes(0x36, bytes, 2); },
    };
    for (std::size_t i = 0; i < std::size(operations); ++i) {
        handheld.Log().Clear();
        EXPECT_EQ(operations[i](), -998) << i;
        EXPECT_EQ(handheld.Log().OfKind(Transaction::Kind::IoControl).size(), 1u) << i;
    }
    EXPECT_EQ(Bytes(bytes, bytes + 2), (Bytes{0, 0})) << "a failed multi-byte read leaves the buffer zeroed";
    // The multi-byte read has to stay last in the list, as back() looks at its line. It has no
    // register, so 0 is printed after the address, where the single-byte read would show 1.
    EXPECT_EQ(diagnostics.traces.back(), u"TriggerTest/2: I2CReadByte Error -1, 0 (54/0)");
}

TEST_F(I2cPortTest, AMinus13PairResetsTheBusAndTheNextAttemptUsesTheReopenedHandle) {
    I2CBusPort port(services);
    ASSERT_TRUE(port.Open());
    // From here both packets of a transfer give -13 until a reset frees the bus, so the first
    // attempt fails and the second succeeds.
    handheld.Bus2().SetStuck(true);
    EXPECT_EQ(port.ModuleWriteWord(0x12, 0x2F, 8, 3), 0);
    auto packets = Packets();
    // Two attempts of two packets each. Packets 0 and 2 start the attempts; their open numbers, 1
    // and 2, show that the retry used the handle opened after the reset.
    ASSERT_EQ(packets.size(), 4u);
    EXPECT_EQ(packets[0].open, 1u);
    EXPECT_EQ(packets[2].open, 2u);
    EXPECT_EQ(handheld.Bus2().Resets(), 1);
    EXPECT_EQ(port.GetCounters().resets, 1);
    // The pair of the failed attempt stays readable although the call as a whole succeeded.
    EXPECT_EQ(port.LastWriteResults(), std::make_pair(-13, -13));
    EXPECT_EQ(handheld.Bus2().Register(0x12, 0x2F), 8);
    // The reset closed the old handle before or after opening the new one; none is left over.
    EXPECT_EQ(handheld.Bus2().OpenFiles(), 1);

    // Other results do not reset the bus.
    handheld.Bus2().SetNoAck(0x36, true);
    port.ModuleWriteWord(0x36, 1, 1, 1);
    EXPECT_EQ(handheld.Bus2().Resets(), 1);
}

// Reads and writes of 0x12 share one time of last access. The gaps are 2000, 1000, 1600 and 0 ms,
// and only the first and third are logged. With a time of its own, the first read would have been
// 3000 ms late and logged too.
TEST_F(I2cPortTest, PsmAccessesLongAfterThePreviousOneLogTheDelay) {
    I2CBusPort port(services);
    ASSERT_TRUE(port.Open());
    // Filters the debug lines, since the opening's own lines are recorded in the same list.
    auto psmLines = [&] {
        std::vector<std::u16string> lines;
        for (const auto& l : diagnostics.debug)
            if (l.find(u"PSM Delay") != std::u16string::npos)
                lines.push_back(l);
        return lines;
    };
    clock.Advance(2000);
    const auto t1 = clock.TickCount();
    port.ModuleWriteWord(0x12, 0x2F, 8, 1);
    clock.Advance(1000);
    std::uint16_t word;
    port.ModuleReadWord(0x12, 0x2F, word, 1);
    clock.Advance(1600);
    const auto t3 = clock.TickCount();
    port.ModuleReadWord(0x12, 0x2F, word, 1);
    port.ModuleReadWord(0x0E, 0x04, word, 1);  // other modules are not timed
    EXPECT_EQ(psmLines(),
              (std::vector<std::u16string>{
                  plat::Format(u"[%d] I2C2: ModuleWriteWord PSM Delay %d:2000 ms\n\r", int(t1), int(t1)),
                  plat::Format(u"[%d] I2C2: ModuleReadWord PSM Delay %d:1600 ms\n\r", int(t3), int(t3))}));
}

// Four good reads and a failing one give 5 read first attempts, one good write and two failing
// ones give 3. Four tries of the failing read add 3 retries; three tries of each failing write add
// 2 + 2 = 4. Failures count calls, not attempts: 1 and 2.
TEST_F(I2cPortTest, ClosingPrintsTheCountersInTheirOrder) {
    I2CBusPort port(services);
    ASSERT_TRUE(port.Open());
    std::uint16_t word;
    for (int i = 0; i < 4; ++i)
        port.ModuleReadWord(0x12, 0, word, 1);
    port.ModuleWriteWord(0x12, 0, 1, 1);
    handheld.Bus2().SetNoAck(0x36, true);
    port.ModuleReadWord(0x36, 0, word, 4);
    port.ModuleWriteWord(0x36, 0, 1, 3);
    port.ModuleWriteWord(0x36, 0, 1, 3);
    EXPECT_TRUE(port.Close());
    EXPECT_FALSE(port.IsOpen());
    // read first, write first, read retries, write retries, read failures, write failures
    EXPECT_EQ(diagnostics.debug.back(), u"5, 3, 3, 4, 1, 2\r\n");
    EXPECT_EQ(diagnostics.CountDebug(u"Closing Driver\r\n"), 1);

    ASSERT_TRUE(port.Open());
    EXPECT_TRUE(port.Close());
    EXPECT_EQ(diagnostics.debug.back(), u"0, 0, 0, 0, 0, 0\r\n") << "opening zeroes the counters";
}

// An error from closing is reported, yet the handle is gone all the same: no file stays open on
// the bus.
TEST_F(I2cPortTest, AFailedCloseKeepsTheSystemError) {
    I2CBusPort port(services);
    ASSERT_TRUE(port.Open());
    handheld.Bus2().SetCloseError(dev::ERROR_GEN_FAILURE);
    EXPECT_FALSE(port.Close());
    EXPECT_EQ(port.LastError(), dev::ERROR_GEN_FAILURE);
    EXPECT_EQ(handheld.Bus2().OpenFiles(), 0);
}

TEST_F(I2cPortTest, AVerifiedWriteThatNeverReadsBackGives6AndFreesTheLock) {
    I2CBusPort port(services);
    ASSERT_TRUE(port.Open());
    EXPECT_EQ(port.WriteWordVerified(0x12, 0x10, 0x0102), 0);
    // The write to this register is acknowledged but doesn't change it, so only reading back
    // reveals the failure, as 6. A module that doesn't answer gives the transfer's own -998
    // instead.
    handheld.Bus2().SetReadOnly(0x12, 0x11);
    EXPECT_EQ(port.WriteWordVerified(0x12, 0x11, 0x0102), 6);
    handheld.Bus2().SetNoAck(0x36, true);
    EXPECT_EQ(port.WriteWordVerified(0x36, 0x11, 1), -998);

    // Tried from another thread because a lock that its owner may take again would let this thread
    // through even if it had been left held.
    auto other = std::async(std::launch::async, [&] { return port.ModuleWriteWord(0x12, 0x12, 7, 1); });
    ASSERT_EQ(other.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the module lock was left";
    EXPECT_EQ(other.get(), 0);
}

TEST_F(I2cPortTest, WriteWordTwiceWritesTwiceWithItsPauses) {
    I2CBusPort port(services);
    ASSERT_TRUE(port.Open());
    auto before = clock.SleptMilliseconds();
    EXPECT_EQ(port.WriteWordTwice(0x12, 0x20, 0x0A0B, 40), 0);
    // Two writes of two packets each. The log needs no clearing here, as the opening sends no
    // packets.
    EXPECT_EQ(Packets().size(), 4u);
    // One pause of 40 ms for each write, the second included.
    EXPECT_EQ(clock.SleptMilliseconds() - before, 80u);
    handheld.Bus2().SetNoAck(0x12, true);
    EXPECT_EQ(port.WriteWordTwice(0x12, 0x20, 1, 40), -998);
}

TEST(I2cPortLocking, WordReadsAndWritesFromTwoThreadsNeverShareTheBus) {
    // Real time: each transfer holds the bus for 1 ms; a read that took no lock would overlap a
    // write, and a reset in the write could close the handle under it.
    UseScratchRegistry();
    dev::SimHandheld handheld;
    ASSERT_TRUE(handheld.Install());
    handheld.Bus2().SetLatency(1);
    // Built without services, as this test needs real time and real waiting between threads.
    I2CBusPort port;
    ASSERT_TRUE(port.Open());
    // Atomic because both threads add to it.
    std::atomic<int> failures{0};
    std::thread writer([&] {
        for (int i = 0; i < 60; ++i) {
            // Six of the writer's sixty rounds, 0 to 50 in steps of ten, arm one failing transfer.
            // The three tries of each call leave room to recover, so no call may fail in the end.
            if (i % 10 == 0)
                handheld.Bus2().FailNextTransfers(1, -13);  // makes the writer reset the bus
            if (port.ModuleWriteWord(0x12, 0x30, static_cast<std::uint16_t>(i), 3) != 0)
                ++failures;
        }
    });
    std::thread reader([&] {
        std::uint16_t word;
        for (int i = 0; i < 60; ++i)
            if (port.ModuleReadWord(0x12, 0x30, word, 3) != 0)
                ++failures;
    });
    // Both threads must be finished before the counts below are final.
    writer.join();
    reader.join();
    EXPECT_EQ(handheld.Bus2().OverlappingTransfers(), 0);
    EXPECT_EQ(failures.load(), 0);
    EXPECT_GE(port.GetCounters().resets, 1);
}
