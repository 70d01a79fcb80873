// DPP frames: the checksum, the writers on the wire, and both response readers against framed,
// malformed and oversized answers.
#include "RecordingDiagnostics.h"
#include "TestRegistry.h"
#include "devices/ManualClock.h"
#include "devices/SimHandheld.h"
#include "ports/DppFrame.h"
#include "ports/XRFPort.h"
#include "ports/XRFUSBPort.h"
#include <deque>
#include <gtest/gtest.h>

using Bytes = std::vector<std::uint8_t>;

namespace {
// Puts the command and a low-byte-first length before the data; Build adds the start byte and the
// checksum. Frame(0x01, {0x42}) gives 1B 01 01 00 42 59.
Bytes Frame(std::uint8_t command, const Bytes& data) {
    Bytes payload = {command, std::uint8_t(data.size() & 0xFF), std::uint8_t(data.size() >> 8)};
    payload.insert(payload.end(), data.begin(), data.end());
    return DppFrame::Build(payload.data(), static_cast<int>(payload.size()));
}

// A port base whose raw link is a byte queue: reads take from it, writes are recorded.
class StreamPort : public CXRFPort {
public:
    using CXRFPort::CXRFPort;
    std::deque<std::uint8_t> input;
    std::vector<Bytes> writes;
    // The two counters let tests see whether a reader purged its input and how many reads it made
    // before giving up.
    int flushes = 0;
    int readCalls = 0;

    bool Open() override { return true; }
    bool Close() override { return true; }
    // A read is all or nothing: if the queue holds fewer bytes than requested, none are taken. The
    // call is counted either way.
    bool Read(std::uint8_t* buffer, int count) override {
        ++readCalls;
        if (static_cast<int>(input.size()) < count)
            return false;
        for (int i = 0; i < count; ++i) {
            buffer[i] = input.front();
            input.pop_front();
        }
        return true;
    }
    bool Write(const std::uint8_t* buffer, int count) override {
        writes.emplace_back(buffer, buffer + count);
        return true;
    }
    bool FlushInput() override {
        ++flushes;
        return true;
    }
    int ModuleReadByte(int, int, std::uint8_t&) override { return kResultModuleFailed; }
    int ModuleWriteByte(int, int, std::uint8_t) override { return kResultModuleFailed; }
    int ModuleReadBytes(int, std::uint8_t*, int) override { return kResultModuleFailed; }
};

// Payloads start with the command and a two-byte length, low byte first: 11 with one data byte
// here, 01 with three below. The readers compare the first byte with the echo in the answer.
const Bytes kProbePayload = {0x11, 0x01, 0x00, 0x00};
const Bytes kReadWordPayload = {0x01, 0x03, 0x00, 0x24, 0x07, 0x02};

// The answer of a frame longer than expected whose byte after the expected data equals the
// checksum over the expected data only: a reader that checks there would take it.
Bytes LongAnswerWithFalseChecksumInData() {
    Bytes data = {0x10, 0x20, 0x00, 0x40, 0x50};
    // The sum is 0x2F. It becomes the third data byte, exactly where a reader expecting two bytes
    // would look for the checksum if it ignored the declared length of 5.
    std::uint8_t sumOfTwo = 0x1B ^ 0x01 ^ 0x05 ^ 0x00 ^ 0x10 ^ 0x20;
    data[2] = sumOfTwo;
    Bytes frame = Frame(0x01, data);
    // The real checksum is spoiled, so a reader that checks the right byte must refuse the frame.
    frame.back() ^= 0x5A;
    return frame;
}

// One answer and what a reader must make of it. The same table drives the base reader and the USB
// reader.
struct ReaderCase {
    const char* name;
    Bytes sent;
    Bytes answer;
    // Goes in as the response length, that is, the number of data bytes the caller asks for.
    int expected;
    bool ok;
    int length;     // response length afterwards
    Bytes data;     // response bytes afterwards (the first `length`)
    bool flushed;   // the reader purged the input
};

// Holds the cases in which both readers must behave alike. Those in which they differ, such as the
// purge after a bad start byte, are added by each test.
std::vector<ReaderCase> CommonCases() {
    Bytes wrongChecksum = Frame(0x11, {});
    // Flipping one bit turns the correct checksum 0A into 0B and leaves the rest of the frame
    // valid.
    wrongChecksum.back() ^= 1;
    // The answers for echo 4, 5 and 15 repeat the command sent and carry a correct checksum, so
    // nothing but the refused command range can fail them. Answers longer than expected pass with
    // their data cut to the expected length, provided that the checksum after all declared data is
    // right.
    return {
        {"probe answer", kProbePayload, {0x1B, 0x11, 0x00, 0x00, 0x0A}, 0, true, 0, {}, false},
        {"module read word", kReadWordPayload, Frame(0x01, {0x24, 0x07, 0x02, 0x34, 0x12}), 5, true, 5,
         {0x24, 0x07, 0x02, 0x34, 0x12}, false},
        {"wrong echo", kProbePayload, Frame(0x12, {}), 0, false, 0, {}, true},
        {"echo 4", {0x04, 0x00, 0x00}, Frame(0x04, {}), 0, false, 0, {}, true},
        {"echo 5", {0x05, 0x00, 0x00}, Frame(0x05, {}), 0, false, 0, {}, true},
        {"echo 15", {0x0F, 0x00, 0x00}, Frame(0x0F, {}), 0, false, 0, {}, true},
        {"bad checksum", kProbePayload, wrongChecksum, 0, false, 0, {}, true},
        {"expected 0, answer with data", kProbePayload, Frame(0x11, {0x07, 0x08, 0x09}), 0, true, 0, {}, false},
        {"longer than expected", kReadWordPayload, Frame(0x01, {1, 2, 3, 4, 5}), 2, true, 2, {1, 2}, false},
        {"checksum never taken from data", kReadWordPayload, LongAnswerWithFalseChecksumInData(), 2, false, 2,
         {0x10, 0x20}, true},
    };
}
} // namespace

// The start byte counts even though it is not part of the payload: 1B xor 11 xor 01 is 0B, and a
// payload of 1B alone cancels to 0.
TEST(DppFrame, ChecksumIsTheXorOfTheStartByteAndThePayload) {
    struct Case {
        Bytes payload;
        std::uint8_t checksum;
    };
    const Case cases[] = {
        {{0x11, 0x01, 0x00, 0x00}, 0x0B},
        {{0x00, 0x05, 0x00, 0x24, 0x07, 0x02, 0x34, 0x12}, 0x1B ^ 0x05 ^ 0x24 ^ 0x07 ^ 0x02 ^ 0x34 ^ 0x12},
        {{0x1B}, 0x00},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DppFrame::Checksum(c.payload.data(), static_cast<int>(c.payload.size())), c.checksum);
    EXPECT_EQ(DppFrame::Build(kProbePayload.data(), 4), (Bytes{0x1B, 0x11, 0x01, 0x00, 0x00, 0x0B}));
    // The loop runs past both ends of the refused range, so commands 3 and 16 are shown to be
    // accepted.
    for (int command = 0; command < 20; ++command)
        EXPECT_EQ(DppFrame::IsRefusedCommand(std::uint8_t(command)), command >= 4 && command <= 15) << command;
}

// The base class writes the three parts one by one, where the USB port sends a frame in one piece.
// A payload without a command byte is refused.
TEST(DppFrame, BaseWriterSendsStartPayloadAndChecksumAsThreeWrites) {
    StreamPort port;
    ASSERT_TRUE(port.WriteDppFrame(kProbePayload.data(), 4));
    EXPECT_EQ(port.writes, (std::vector<Bytes>{{0x1B}, kProbePayload, {0x0B}}));
    EXPECT_FALSE(port.WriteDppFrame(kProbePayload.data(), 0));
}

// Unlike the USB reader, the base reader also purges after a bad start byte. When the stream ends
// early, the length keeps the caller's value of 5.
TEST(DppFrame, BaseReaderAcceptsOnlyCompleteMatchingFrames) {
    auto cases = CommonCases();
    cases.push_back({"bad start byte", kProbePayload, {0x1C, 0x11, 0x00, 0x00, 0x0A}, 0, false, 0, {}, true});
    cases.push_back({"stream ends early", kReadWordPayload, {0x1B, 0x01, 0x05, 0x00, 0x01}, 5, false, 5, {}, true});
    for (const auto& c : cases) {
        StreamPort port;
        port.input.assign(c.answer.begin(), c.answer.end());
        // The fill value differs from the data in the table, so a byte that the reader failed to
        // store shows up in the comparison.
        Bytes response(8, 0xEE);
        int length = c.expected;
        EXPECT_EQ(port.ReadDppResponse(c.sent.data(), response.data(), length), c.ok) << c.name;
        EXPECT_EQ(length, c.length) << c.name;
        if (!c.data.empty()) {
            EXPECT_EQ(Bytes(response.begin(), response.begin() + c.length), c.data) << c.name;
        }
        EXPECT_EQ(port.flushes > 0, c.flushed) << c.name;
    }
}

// The lengths are 0x012D, which is 301, and 0x0503, which is 1283. The 600 queued bytes would
// satisfy a read of 301, so the count of two reads shows that the length was refused before any
// data was requested.
TEST(DppFrame, BaseReaderRefusesLengthsBeyondItsBufferWithoutReadingTheData) {
    // 301 bytes would overflow the 300-byte buffer; a length-high byte of 5 once counted as 0 and
    // made a data byte the checksum.
    for (Bytes header : {Bytes{0x1B, 0x11, 0x2D, 0x01}, Bytes{0x1B, 0x11, 0x03, 0x05}}) {
        StreamPort port;
        port.input.assign(header.begin(), header.end());
        port.input.insert(port.input.end(), 600, 0x00);
        Bytes response(8);
        int length = 0;
        EXPECT_FALSE(port.ReadDppResponse(kProbePayload.data(), response.data(), length));
        EXPECT_EQ(port.readCalls, 2) << "only the start byte and the header were read";
        EXPECT_EQ(port.flushes, 1);
    }
    // The other side of the limit: exactly 300 data bytes must still be accepted.
    StreamPort port;
    Bytes full(300, 0x33);
    Bytes frame = Frame(0x11, full);
    port.input.assign(frame.begin(), frame.end());
    Bytes response(300);
    int length = 300;
    EXPECT_TRUE(port.ReadDppResponse(kProbePayload.data(), response.data(), length)) << "300 bytes still fit";
}

namespace {
class UsbFrameTest : public ::testing::Test {
protected:
    // The registry and the simulated handheld must be in place before Open, which looks for an
    // active driver entry before it touches the device.
    void SetUp() override {
        UseScratchRegistry();
        ASSERT_TRUE(handheld.Install());
        ASSERT_TRUE(port.Open());
    }
    // Counts the purges seen at the device, so a flush that the port skips is not included.
    int Purges() { return static_cast<int>(handheld.Log().OfKind(dev::Transaction::Kind::Purge).size()); }

    // The order of these members matters: the handheld takes the clock and the port takes both the
    // diagnostics and the clock, so those must be constructed first and destroyed last.
    dev::ManualClock clock;
    dev::SimHandheld handheld{clock};
    RecordingDiagnostics diagnostics;
    CXRFUSBPort port{PortServices{&diagnostics, &clock}};
};
} // namespace

// The first write is the 12-byte control block and the second is the frame. Six bytes are an even
// count, so no pad byte follows.
TEST_F(UsbFrameTest, TheProbeGoesOutAs1B110100000BInOneWrite) {
    ASSERT_TRUE(port.WriteDppFrame(kProbePayload.data(), 4));
    auto writes = handheld.Log().OfKind(dev::Transaction::Kind::Write);
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[1].bytes, (Bytes{0x1B, 0x11, 0x01, 0x00, 0x00, 0x0B}));
    EXPECT_EQ(handheld.Dpp().FramesReceived(), 1);
}

TEST_F(UsbFrameTest, UsbReaderAcceptsOnlyCompleteMatchingFrames) {
    auto cases = CommonCases();
    cases.push_back({"bad start byte, not flushed", kProbePayload, {0x1C, 0x11, 0x00, 0x00, 0x0A}, 0, false, 0, {},
                     false});
    // The reader requests 10 bytes and gets 6. That is a whole frame with one data byte, so it
    // passes with the length reduced to 1.
    cases.push_back({"shorter than expected, after the time-out", kReadWordPayload, Frame(0x01, {0x42}), 5, true, 1,
                     {0x42}, false});
    cases.push_back({"no answer", kProbePayload, {}, 0, false, 0, {}, false});
    Bytes huge = {0x1B, 0x02, 0x29, 0x23};  // 9001 bytes declared: more than the frame buffer
    huge.insert(huge.end(), 20, 0);
    cases.push_back({"longer than the frame buffer", kReadWordPayload, huge, 5, false, 5, {}, true});
    for (const auto& c : cases) {
        handheld.Dpp().ScriptAnswers({c.answer});
        ASSERT_TRUE(port.WriteDppFrame(c.sent.data(), static_cast<int>(c.sent.size()))) << c.name;
        // Taken after the command went out, so that purges made by the reader alone are counted.
        int purgesBefore = Purges();
        Bytes response(8, 0xEE);
        int length = c.expected;
        EXPECT_EQ(port.ReadDppResponse(c.sent.data(), response.data(), length), c.ok) << c.name;
        EXPECT_EQ(length, c.length) << c.name;
        if (!c.data.empty()) {
            EXPECT_EQ(Bytes(response.begin(), response.begin() + c.length), c.data) << c.name;
        }
        EXPECT_EQ(Purges() > purgesBefore, c.flushed) << c.name;
        // Time-outs and malformed answers must not set the port's error flag, or the next case
        // could not use the link.
        EXPECT_FALSE(port.HasError()) << c.name;
        // Some cases leave input behind, such as the one with the bad start byte; it must not run
        // into the next answer.
        port.FlushInput();
    }
}

// Both a length one above the limit and a negative one are refused before a control block or a
// read goes out.
TEST_F(UsbFrameTest, UsbReaderRefusesExpectationsBeyondItsFrameBuffer) {
    std::vector<std::uint8_t> response(9000);
    int length = CXRFUSBPort::kMaxExpected + 1;
    EXPECT_FALSE(port.ReadDppResponse(kProbePayload.data(), response.data(), length));
    EXPECT_TRUE(handheld.Log().OfKind(dev::Transaction::Kind::Read).empty()) << "nothing was read";
    length = -1;
    EXPECT_FALSE(port.ReadDppResponse(kProbePayload.data(), response.data(), length));
}

// With 5 bytes of framing the answer is 8197 bytes long, and all of its 8192 data bytes must reach
// the caller.
TEST_F(UsbFrameTest, AFullSpectrumFitsTheLargestExpectedAnswer) {
    const Bytes request = {0x02, 0x04, 0x00, 0x00, 0x00, 0x00, 0x08};
    std::vector<std::uint8_t> response(8192);
    int length = 8192;
    ASSERT_TRUE(port.DoCommand(request.data(), 7, response.data(), length, 3));
    EXPECT_EQ(length, 8192);
    EXPECT_EQ(response[4], 7 + 3) << "channel 1 holds 10";
}

// Damages random frames and checks that whatever the reader accepts is complete and has a true
// checksum. The fixed seed repeats the same sequence in each run, so a failure can be reproduced.
TEST(DppFrame, BaseReaderTakesDamagedFramesOnlyWhenTheyAreWholeAndTrue) {
    std::uint32_t seed = 12345;
    // The multiplication wraps in 32 unsigned bits, and the result is 15 bits taken from the upper
    // half of the seed.
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    int accepted = 0, refused = 0;
    for (int round = 0; round < 2000; ++round) {
        Bytes data(next() % 20);
        for (auto& b : data)
            b = static_cast<std::uint8_t>(next());
        Bytes stream = Frame(0x01, data);
        switch (next() % 4) {
        case 0:
            // The mask is between 1 and 255, never 0, so the chosen byte really changes.
            stream[next() % stream.size()] ^= static_cast<std::uint8_t>(1 + next() % 255);
            break;
        case 1:
            // The remainder is always below the current size, so at least one byte is cut off and
            // the stream may end up empty.
            stream.resize(next() % stream.size());
            break;
        case 2:
            stream[2 + next() % 2] = static_cast<std::uint8_t>(next());  // a length that lies
            break;
        default:
            break;
        }
        StreamPort port;
        port.input.assign(stream.begin(), stream.end());
        Bytes response(16, 0);
        // Asks for 0 to 16 bytes, which fits the response buffer, while frames carry up to 19, so
        // shortened copies occur too.
        int length = static_cast<int>(next() % 17);
        const int expected = length;
        const std::uint8_t sent[1] = {0x01};
        if (!port.ReadDppResponse(sent, response.data(), length)) {
            ++refused;
            continue;
        }
        ++accepted;
        const int declared = stream[2] | stream[3] << 8;
        // Acceptance is judged by the damaged stream itself, since the damage may have changed the
        // length. The size is asserted first because the next check indexes the byte after the
        // declared data.
        ASSERT_GE(static_cast<int>(stream.size()), declared + 5);
        ASSERT_EQ(DppFrame::Checksum(stream.data() + 1, 3 + declared), stream[4 + declared]);
        ASSERT_EQ(length, std::min(declared, expected));
    }
    // Both outcomes have to be frequent: a reader that refused everything would otherwise pass the
    // checks above.
    EXPECT_GT(accepted, 300);
    EXPECT_GT(refused, 300);
}

TEST_F(UsbFrameTest, WithErrorDetailOnABadStartByteIsRecordedAndTheOtherFailuresKeepTheirText) {
    const Bytes badEcho = Frame(0x12, {});
    handheld.Dpp().ScriptAnswers({{0xC1, 0x11, 0x00, 0x00, 0x0A}, badEcho});
    int length = 0;
    // With the error detail off, a failed exchange must leave no trace in the serial log or in the
    // detail text.
    ASSERT_FALSE(port.DoCommand(kProbePayload.data(), 4, nullptr, length, 1)) << "without the switch";
    EXPECT_TRUE(diagnostics.serialLog.empty());
    EXPECT_TRUE(port.ErrorDetail().empty());

    port.SetErrorDetail(true);
    handheld.Dpp().ScriptAnswers({{0xC1, 0x11, 0x00, 0x00, 0x0A}});
    length = 0;
    ASSERT_FALSE(port.DoCommand(kProbePayload.data(), 4, nullptr, length, 1));
    ASSERT_EQ(diagnostics.serialLog.size(), 1u);
    const std::u16string& line = diagnostics.serialLog[0];
    // The line starts with the local time, so the comparison begins at the commas. The start byte
    // 0xC1 is logged as signed, 193 - 256 = -63.
    EXPECT_EQ(line.substr(line.find(u",,,,,")), u",,,,,Command header error(1),-63\n");
    // After the failed round SendCommand reads twice more. Nothing arrives, so the text is written
    // again with 0 in place of a first byte.
    EXPECT_EQ(port.ErrorDetail(), u"Command header error(1),newbuf[0]:0") << "the drain's empty read came last";

    handheld.Dpp().ScriptAnswers({badEcho});
    // The reader is called directly here, because the extra reads in SendCommand would replace the
    // text under test. The echo 0x12 is printed in decimal as 18.
    ASSERT_TRUE(port.WriteDppFrame(kProbePayload.data(), 4));
    length = 0;
    EXPECT_FALSE(port.ReadDppResponse(kProbePayload.data(), nullptr, length));
    EXPECT_EQ(port.ErrorDetail(), u"Read error(2),newbuf[1]:18");
}
