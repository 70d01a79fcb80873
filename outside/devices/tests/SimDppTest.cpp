// The simulated DPP: frame parsing, answers, faults and the power supply's power-cycle.
#include "devices/ManualClock.h"
#include "devices/SimDpp.h"
#include <gtest/gtest.h>

using dev::SimDpp;
using Bytes = std::vector<std::uint8_t>;

namespace {
// Empties the output and returns it, so a later Drain shows only what was answered since. With
// nothing pending it returns an empty vector.
Bytes Drain(SimDpp& dpp) {
    Bytes out(dpp.Available());
    dpp.Take(out.data(), out.size());
    return out;
}

void Send(SimDpp& dpp, const Bytes& bytes) { dpp.Receive(bytes.data(), bytes.size()); }

const Bytes kProbe = {0x1B, 0x11, 0x01, 0x00, 0x00, 0x0B};
// The same layout as the probe with length 0 and no payload, so the checksum follows the length
// directly: 1B ^ 11 = 0A.
const Bytes kProbeAnswer = {0x1B, 0x11, 0x00, 0x00, 0x0A};
} // namespace

TEST(SimDpp, AnswersTheLinkProbeEvenWhenTheFrameArrivesInPiecesAfterNoise) {
    dev::ManualClock clock;
    SimDpp dpp(clock);
    Send(dpp, kProbe);
    EXPECT_EQ(Drain(dpp), kProbeAnswer);

    // Neither byte is the start byte 0x1B, so the parser skips both while looking for a frame.
    Bytes noisy = {0x00, 0x55};  // a pad byte and noise before the frame
    noisy.insert(noisy.end(), kProbe.begin(), kProbe.end());
    // One byte per call means the parser has to keep its place in the frame between calls.
    for (auto b : noisy)
        dpp.Receive(&b, 1);
    EXPECT_EQ(Drain(dpp), kProbeAnswer);
    EXPECT_EQ(dpp.FramesReceived(), 2);
}

TEST(SimDpp, DropsFramesWithABadChecksumOrAnOversizedLength) {
    dev::ManualClock clock;
    SimDpp dpp(clock);
    // The probe with its last byte one too high; the right checksum is 0B.
    Send(dpp, {0x1B, 0x11, 0x01, 0x00, 0x00, 0x0C});
    // A length of 0xFFFF is refused from the header alone. If the parser waited for that many
    // bytes, it would swallow the probe sent below.
    Send(dpp, {0x1B, 0x02, 0xFF, 0xFF});
    EXPECT_TRUE(Drain(dpp).empty());
    EXPECT_EQ(dpp.BadFrames(), 2);
    Send(dpp, kProbe);  // the parser is back in step
    EXPECT_EQ(Drain(dpp), kProbeAnswer);
}

TEST(SimDpp, StoresModuleWordsAndReadsThemBack) {
    dev::ManualClock clock;
    SimDpp dpp(clock);
    // The word travels low byte first, so 34 12 is stored as 0x1234. The write is acknowledged by
    // an empty frame with the same command.
    Send(dpp, SimDpp::Frame(0x00, {0x24, 0x07, 0x02, 0x34, 0x12}));
    EXPECT_EQ(Drain(dpp), SimDpp::Frame(0x00, {}));
    EXPECT_EQ(dpp.ModuleWord(0x24, 0x07), 0x1234);
    Send(dpp, SimDpp::Frame(0x01, {0x24, 0x07, 0x02}));
    // The reply repeats the three request bytes before the data.
    EXPECT_EQ(Drain(dpp), SimDpp::Frame(0x01, {0x24, 0x07, 0x02, 0x34, 0x12}));
    // A malformed word request goes unanswered.
    Send(dpp, SimDpp::Frame(0x01, {0x24, 0x07}));
    EXPECT_TRUE(Drain(dpp).empty());
}

TEST(SimDpp, BulkReadReturnsChannelsAsLittleEndianCountsWithinTheSpectrum) {
    dev::ManualClock clock;
    SimDpp dpp(clock);
    dpp.SetChannel(2046, 0x01020304);
    dpp.SetChannel(2047, 0xA0B0C0D0);
    // Start channel and channel count are 16-bit, low byte first: FE 07 is 2046 and 02 00 is 2.
    // Each channel takes four bytes, so two give eight.
    Send(dpp, SimDpp::Frame(0x02, {0xFE, 0x07, 0x02, 0x00}));
    EXPECT_EQ(Drain(dpp), SimDpp::Frame(0x02, {0x04, 0x03, 0x02, 0x01, 0xD0, 0xC0, 0xB0, 0xA0}));
    Send(dpp, SimDpp::Frame(0x02, {0x00, 0x00, 0x00, 0x08}));  // all 2048 channels: 8192 bytes
    // The extra five bytes are the start byte, the command, two length bytes and the checksum.
    EXPECT_EQ(Drain(dpp).size(), 8192u + 5u);
    // Starts at 2047 and asks for two channels, one more than exists. The whole request goes
    // unanswered rather than being cut short.
    Send(dpp, SimDpp::Frame(0x02, {0xFF, 0x07, 0x02, 0x00}));  // past the last channel
    EXPECT_TRUE(Drain(dpp).empty());
}

TEST(SimDpp, FaultSwitchesSilenceOrCorruptTheAnswer) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*set)(SimDpp&);
        Bytes answer;
    };
    const Case cases[] = {
        {"silent", [](SimDpp& d) { d.SetSilent(true); }, {}},
        {"bad checksum", [](SimDpp& d) { d.SetBadChecksum(true); }, {0x1B, 0x11, 0x00, 0x00, 0xF5}},
        {"wrong echo", [](SimDpp& d) { d.SetEcho(0x05); }, {0x1B, 0x05, 0x00, 0x00, 0x1E}},
        {"dead", [](SimDpp& d) { d.SetDeadUntilPowerCycle(true); }, {}},
    };
    for (const auto& c : cases) {
        // A new DPP for each case keeps one fault from adding to the next.
        dev::ManualClock clock;
        SimDpp dpp(clock);
        c.set(dpp);
        Send(dpp, kProbe);
        // The bad checksum F5 is the right one, 0A, with every bit inverted. The wrong echo still
        // has a valid checksum, 1B ^ 05 = 1E, so only the command byte gives it away.
        EXPECT_EQ(Drain(dpp), c.answer) << c.name;
    }
}

TEST(SimDpp, ADeadDppAnswersOnlyAfterTheSupplyPowerCycleAndItsBootTime) {
    dev::ManualClock clock;
    SimDpp dpp(clock);
    dpp.SetDeadUntilPowerCycle(true);
    dpp.OnSupplyWrite(0x79, 0xE000);  // release without hold does nothing
    Send(dpp, kProbe);
    EXPECT_TRUE(Drain(dpp).empty());

    // This write cuts the power, and the release after it, which did nothing on its own above, now
    // restores it.
    dpp.OnSupplyWrite(0x80, 0xC000);
    EXPECT_FALSE(dpp.Powered());
    dpp.OnSupplyWrite(0x79, 0xE000);
    EXPECT_TRUE(dpp.Powered());
    Send(dpp, kProbe);
    EXPECT_TRUE(Drain(dpp).empty()) << "still booting";
    clock.Advance(SimDpp::kBootMilliseconds);
    // The probe has to be sent again: the one that arrived during the boot was lost, and exactly
    // one answer comes back.
    Send(dpp, kProbe);
    EXPECT_EQ(Drain(dpp), kProbeAnswer);
    // Only the hold followed by a release counts as a cycle; the lone release at the start does
    // not.
    EXPECT_EQ(dpp.PowerCycles(), 1);
}

TEST(SimDpp, SupplyControlSwitchesThePowerOffAndOn) {
    dev::ManualClock clock;
    SimDpp dpp(clock);
    // Through supply register 0x2F, the value 16 switches the power off and 8 switches it on
    // again. The DPP then needs its boot time before it answers.
    dpp.OnSupplyWrite(0x2F, 16);
    Send(dpp, kProbe);
    EXPECT_TRUE(Drain(dpp).empty());
    dpp.OnSupplyWrite(0x2F, 8);
    clock.Advance(2500);
    Send(dpp, kProbe);
    EXPECT_EQ(Drain(dpp), kProbeAnswer);
}

TEST(SimDpp, ScriptedAnswersReplaceItsOwnOnePerFrame) {
    dev::ManualClock clock;
    SimDpp dpp(clock);
    // Each received frame uses up one scripted answer, sent as it stands without needing to be a
    // valid frame. Once both are used, the third probe gets the DPP's own answer again.
    dpp.ScriptAnswers({{0xAA, 0xBB}, {0x1B}});
    Send(dpp, kProbe);
    EXPECT_EQ(Drain(dpp), (Bytes{0xAA, 0xBB}));
    Send(dpp, kProbe);
    EXPECT_EQ(Drain(dpp), (Bytes{0x1B}));
    Send(dpp, kProbe);
    EXPECT_EQ(Drain(dpp), kProbeAnswer);
}
