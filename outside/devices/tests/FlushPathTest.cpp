// What a DPP input flush does on the simulated handheld: the DPP's pending answer goes whatever
// came and went before it, and a log that is not recording takes nothing from the drivers.
#include "TestRegistry.h"
#include "devices/ManualClock.h"
#include "devices/SimHandheld.h"
#include <gtest/gtest.h>
#include <functional>
#include <string>

namespace {

using Bytes = std::vector<std::uint8_t>;
// A complete frame: start byte 0x1B, command 0x11, length 1 with the low byte first, one payload
// byte 0, and a checksum that is the XOR of all bytes before it: 1B ^ 11 ^ 01 = 0B.
const Bytes kProbe = {0x1B, 0x11, 0x01, 0x00, 0x00, 0x0B};

void Send(dev::SimDpp& dpp, const Bytes& bytes) { dpp.Receive(bytes.data(), bytes.size()); }

// Returns how many bytes really came out, which may be fewer than count. The probe's answer has
// five bytes, so Take(d, 2) leaves three behind and Take(d, 64) empties the output.
std::size_t Take(dev::SimDpp& dpp, std::size_t count) {
    Bytes out(count);
    return dpp.Take(out.data(), out.size());
}

// A control block of the stream driver: operation, FIFO address, byte count.
Bytes Block(std::uint32_t op, std::uint32_t count) {
    // Three 32-bit words, low byte first, make 12 bytes; a count of 6 becomes 06 00 00 00.
    Bytes b;
    for (std::uint32_t v : {op, dev::SimDppDriver::kFifoAddress, count})
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return b;
}

// Reports only whether the write succeeded; the byte count is dropped, so a partial write would
// look like a full one.
bool Put(dev::HDEVICE h, const Bytes& bytes) {
    plat::DWORD n = 0;
    return dev::WriteFile(h, bytes.data(), static_cast<plat::DWORD>(bytes.size()), &n);
}

} // namespace

TEST(FlushPath, AClearAfterAnyHistoryOfTheOutputLeavesNothing) {
    // Each history leaves an answer pending; the clear must see it, however the output last changed.
    struct Case {
        const char* history;
        std::function<void(dev::SimDpp&, dev::ManualClock&)> run;
    };
    const Case cases[] = {
        {"a fresh answer", [](dev::SimDpp& d, dev::ManualClock&) { Send(d, kProbe); }},
        {"an answer read in part", [](dev::SimDpp& d, dev::ManualClock&) { Send(d, kProbe); Take(d, 2); }},
        {"one read whole, then another", [](dev::SimDpp& d, dev::ManualClock&) { Send(d, kProbe); Take(d, 64); Send(d, kProbe); }},
        {"one cleared, then another", [](dev::SimDpp& d, dev::ManualClock&) { Send(d, kProbe); d.ClearOutput(); Send(d, kProbe); }},
        {"a power cycle, then an answer after the boot",
         [](dev::SimDpp& d, dev::ManualClock& clock) {
             Send(d, kProbe);
             d.PowerOff();
             d.PowerOn();
             // A DPP that has just been switched on does not answer until it has booted, so the
             // clock passes that time before the second probe.
             clock.Advance(100000);
             Send(d, kProbe);
         }},
    };
    for (const Case& c : cases) {
        // Every history starts from a new clock and DPP, so no case inherits output from the one
        // before. The clock is declared first because the DPP is built on it.
        dev::ManualClock clock;
        dev::SimDpp dpp(clock);
        c.run(dpp, clock);
        clock.Advance(100000);
        // Guards the test itself: with nothing pending, the checks after the clear would pass
        // without proving anything.
        ASSERT_GT(dpp.Available(), 0u) << c.history;
        dpp.ClearOutput();
        EXPECT_EQ(dpp.Available(), 0u) << c.history;
        // Taking bytes as well as asking for the count catches a clear that resets one but not the
        // other.
        EXPECT_EQ(Take(dpp, 64), 0u) << c.history;
    }
}

TEST(FlushPath, ALogThatIsNotRecordingKeepsWhatItHadAndTakesNothingNew) {
    // Must come before Install, which lists the driver in the registry.
    UseScratchRegistry();
    dev::ManualClock clock;
    dev::SimHandheld handheld(clock);
    ASSERT_TRUE(handheld.Install());
    // Counts afresh on each call, so the same lambda can be used before and after recording is
    // switched.
    auto purges = [&] { return handheld.Log().OfKind(dev::Transaction::Kind::Purge, u"DLH1:").size(); };
    dev::HDEVICE h = dev::CreateFile(u"DLH1:");
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(dev::PurgeComm(h, dev::PURGE_RXCLEAR));
    // Counts entries of all kinds, so that anything logged during the pause shows up, not only
    // purges.
    const std::size_t before = handheld.Log().Entries().size();
    ASSERT_EQ(purges(), 1u);

    handheld.Log().SetRecording(false);
    ASSERT_TRUE(dev::PurgeComm(h, dev::PURGE_RXCLEAR));
    dev::HDEVICE bus = dev::CreateFile(dev::SimHandheld::kBus2);
    ASSERT_NE(bus, nullptr);
    dev::CloseHandle(bus);
    EXPECT_EQ(handheld.Log().Entries().size(), before) << "the DPP driver or an I2C bus still recorded";
    // The driver keeps its own purge count apart from the log: one purge was recorded and one was
    // not, which makes 2.
    EXPECT_EQ(handheld.DppDriver().Purges(), 2) << "the purge itself is done all the same";

    handheld.Log().SetRecording(true);
    ASSERT_TRUE(dev::PurgeComm(h, dev::PURGE_RXCLEAR));
    // Three purges have been made by now but the log holds two; the one made during the pause is
    // not added afterwards.
    EXPECT_EQ(purges(), 2u);
    dev::CloseHandle(h);
}

// Runs all four combinations of log on or off and answer waiting or read merely announced, each on
// a freshly installed handheld.
TEST(FlushPath, APurgeDiscardsTheAnswerAndTheAnnouncedReadWhetherOrNotTheLogRecords) {
    // A purge that finds nothing to do skips the driver's lock when the log is off; with an answer
    // waiting, or only a read announced, it must still discard it.
    for (const bool recording : {true, false})
        for (const bool answered : {true, false}) {
            const std::string what = std::string(recording ? "recording" : "not recording") +
                                     (answered ? ", an answer waits" : ", a read announced");
            UseScratchRegistry();
            dev::ManualClock clock;
            dev::SimHandheld handheld(clock);
            ASSERT_TRUE(handheld.Install());
            handheld.Log().SetRecording(recording);
            dev::HDEVICE h = dev::CreateFile(u"DLH1:");
            ASSERT_NE(h, nullptr);
            // This purge has nothing to discard, yet it counts: it is the first of the two
            // expected from Purges() below.
            ASSERT_TRUE(dev::PurgeComm(h, dev::PURGE_RXCLEAR)) << "a purge with nothing to discard";
            if (answered) {
                // The write block announces six bytes, and the next write carries the frame
                // itself.
                ASSERT_TRUE(Put(h, Block(dev::SimDppDriver::kOpWrite, 6)));
                ASSERT_TRUE(Put(h, kProbe));
            }
            // Announces a read of five bytes, the length of the probe's answer. In the unanswered
            // cases this is the only thing left for the purge to discard.
            ASSERT_TRUE(Put(h, Block(dev::SimDppDriver::kOpRead, 5)));
            // Confirms the setup: bytes wait exactly in the cases that sent the probe.
            ASSERT_EQ(handheld.Dpp().Available() > 0, answered) << what;

            ASSERT_TRUE(dev::PurgeComm(h, dev::PURGE_RXCLEAR));
            EXPECT_EQ(handheld.Dpp().Available(), 0u) << what;
            std::uint8_t answer[5];
            // Starts at 99 so that the zero checked below must have been written by ReadFile.
            plat::DWORD read = 99;
            // Failure is the sign that the announcement is gone. A read that is still announced
            // but finds no data would time out and return true with zero bytes.
            EXPECT_FALSE(dev::ReadFile(h, answer, 5, &read)) << "the announced read stayed: " << what;
            EXPECT_EQ(read, 0u) << what;
            EXPECT_EQ(handheld.DppDriver().Purges(), 2) << what;
            EXPECT_EQ(handheld.Log().OfKind(dev::Transaction::Kind::Purge).size(), recording ? 2u : 0u) << what;
            dev::CloseHandle(h);
        }
}
