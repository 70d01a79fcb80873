// The DPP command exchange of the port base and of the USB port: tries, flushes, drains,
// reconnection and the failure count, with frame writes and reads scripted per call.
#include "RecordingDiagnostics.h"
#include "devices/ManualClock.h"
#include "ports/I2CBusPort.h"
#include "ports/XRFPort.h"
#include "ports/XRFUSBPort.h"
#include <deque>
#include <gtest/gtest.h>

namespace {
// Calls are recorded as letters: F flush, W frame write, R frame read, C close, O open.
template <typename Base>
class Scripted : public Base {
public:
    // Sets open_ directly instead of calling Open, so a port starts connected with no O in calls.
    explicit Scripted(const PortServices& s) : Base(s) { this->open_ = true; }
    // Results handed out one per call, front first. Once a script is empty, each further call
    // fails.
    std::deque<bool> writes, reads;
    std::string calls;
    bool flushResult = true;
    // Makes every read close the port, as if the connection went away in the middle of an
    // exchange.
    bool closeDuringReads = false;

    bool Open() override {
        calls += 'O';
        this->open_ = true;
        return true;
    }
    bool Close() override {
        calls += 'C';
        this->open_ = false;
        return true;
    }
    bool FlushInput() override {
        calls += 'F';
        return flushResult;
    }
    bool WriteDppFrame(const std::uint8_t*, int) override {
        calls += 'W';
        return Next(writes);
    }
    // Shortens length to 1 on purpose. A port that handed the same variable to its next try
    // without restoring it would then ask for 1 instead of 5 and fail the check.
    bool ReadDppResponse(const std::uint8_t*, std::uint8_t*, int& length) override {
        calls += 'R';
        EXPECT_EQ(length, 5) << "every read expects what the caller asked for";
        length = 1;
        if (closeDuringReads)
            this->open_ = false;
        return Next(reads);
    }

private:
    static bool Next(std::deque<bool>& script) {
        if (script.empty())
            return false;
        bool v = script.front();
        script.pop_front();
        return v;
    }
};

// The base with raw transfers that are never used here.
class BasePort : public CXRFPort {
public:
    using CXRFPort::CXRFPort;
    // Scripted overrides Open, Close and FlushInput again, so these versions only make the class
    // complete.
    bool Open() override { return true; }
    bool Close() override { return true; }
    bool Read(std::uint8_t*, int) override { return false; }
    bool Write(const std::uint8_t*, int) override { return false; }
    bool FlushInput() override { return true; }
    int ModuleReadByte(int, int, std::uint8_t&) override { return kResultModuleFailed; }
    int ModuleWriteByte(int, int, std::uint8_t) override { return kResultModuleFailed; }
    int ModuleReadBytes(int, std::uint8_t*, int) override { return kResultModuleFailed; }
};

// One exchange: the scripts going in, then the exact order of calls, the result and the failure
// count expected from it.
struct Case {
    const char* name;
    int tries;
    std::deque<bool> writes, reads;
    std::string calls;
    bool result;
    int failures;  // consecutive failures afterwards
};

// Gives every row a new port, so the failure count starts from zero each time. IsConnected must
// agree with the result even for failures that aren't counted.
template <typename Port>
void RunMatrix(const std::vector<Case>& cases, bool closeDuringReads = false) {
    for (const auto& c : cases) {
        RecordingDiagnostics diagnostics;
        dev::ManualClock clock;
        Port port(PortServices{&diagnostics, &clock});
        port.writes = c.writes;
        port.reads = c.reads;
        port.closeDuringReads = closeDuringReads;
        const std::uint8_t payload[4] = {0x11, 0x01, 0x00, 0x00};
        std::uint8_t response[8] = {};
        int length = 5;
        EXPECT_EQ(port.SendCommand(payload, 4, response, length, c.tries), c.result) << c.name;
        EXPECT_EQ(port.calls, c.calls) << c.name;
        EXPECT_EQ(port.ConsecutiveFailures(), c.failures) << c.name;
        EXPECT_EQ(port.IsConnected(), c.result) << c.name;
    }
}
} // namespace

TEST(PortBaseSendCommand, TriesFlushesDrainsAndReconnectsAsScripted) {
    // What the base does after its last answer failed to arrive: one flush, then ten reads, none
    // of which succeeds here.
    const std::string drain = "F" + std::string(10, 'R');
    // The last try decides what follows. Written but not answered: drain. Neither written nor
    // answered: close, open, flush and one extra try, as in FWRWRWR + COFWR. Answered but not
    // written: nothing more, and the call fails. Success needs both halves of the same try.
    // Failures count once per call, except with 0 tries.
    RunMatrix<Scripted<BasePort>>({
        {"0 tries make one try, success", 0, {true}, {true}, "FWR", true, 0},
        {"0 tries make one try and count nothing", 0, {true}, {false}, "FWR" + drain, false, 0},
        {"negative tries make no try, drain and count", -1, {}, {}, "F" + drain, false, 1},
        {"second of three tries succeeds", 3, {true, true}, {false, true}, "FWRWR", true, 0},
        {"three failed reads drain ten answers", 3, {true, true, true}, {}, "FWRWRWR" + drain, false, 1},
        {"read attempted even when the write failed", 3, {false, false, false}, {false, false, false, true},
         "FWRWRWRCOFWR", false, 1},
        {"write and read failing reconnect and succeed", 3, {false, false, false, true}, {false, false, false, true},
         "FWRWRWRCOFWR", true, 0},
        {"last write failed, last read succeeded: no retry", 3, {false, false, false}, {false, false, true},
         "FWRWRWR", false, 1},
    });
}

TEST(PortBaseSendCommand, AFailedFlushEndsTheExchangeBeforeAnyTry) {
    RecordingDiagnostics diagnostics;
    dev::ManualClock clock;
    Scripted<BasePort> port(PortServices{&diagnostics, &clock});
    port.flushResult = false;
    const std::uint8_t payload[4] = {0x11, 0x01, 0x00, 0x00};
    int length = 5;
    // A null response is fine here because the exchange ends before any read.
    EXPECT_FALSE(port.SendCommand(payload, 4, nullptr, length, 3));
    EXPECT_EQ(port.calls, "F");
}

TEST(PortBaseSendCommand, ReconnectionWaits50MsAndEveryThousandthCountedFailureBeeps) {
    RecordingDiagnostics diagnostics;
    dev::ManualClock clock;
    Scripted<BasePort> port(PortServices{&diagnostics, &clock});
    const std::uint8_t payload[4] = {0x11, 0x01, 0x00, 0x00};
    std::uint8_t response[8];
    int length = 5;
    // With empty scripts both write and read fail, so even a single try leads to the reconnection
    // and its 50 ms wait.
    port.SendCommand(payload, 4, response, length, 1);
    EXPECT_EQ(clock.SleptMilliseconds(), 50u);

    // The call above was failure 1 and these 998 bring the count to 999, one short of the beep.
    for (int i = 1; i < 999; ++i) {
        // Each read leaves length at 1, so it is set back to the 5 that the scripted read expects.
        length = 5;
        port.SendCommand(payload, 4, response, length, 1);
    }
    EXPECT_EQ(port.ConsecutiveFailures(), 999);
    EXPECT_EQ(diagnostics.beeps, 0);
    length = 5;
    port.SendCommand(payload, 4, response, length, 1);
    EXPECT_EQ(diagnostics.beeps, 1);
    // Calls with 0 tries neither raise the count nor beep again, although it rests at 1000 all the
    // while.
    for (int i = 0; i < 1500; ++i) {
        length = 5;
        port.SendCommand(payload, 4, response, length, 0);  // uncounted
    }
    EXPECT_EQ(port.ConsecutiveFailures(), 1000);
    EXPECT_EQ(diagnostics.beeps, 1);
}

TEST(PortBaseSendCommand, ErrorDetailLinesNameTheCommandAndNeverReadPastAShortPayload) {
    RecordingDiagnostics diagnostics;
    dev::ManualClock clock;
    Scripted<BasePort> port(PortServices{&diagnostics, &clock});
    port.SetErrorDetail(true);
    const std::uint8_t payload[4] = {0x11, 0x01, 0x00, 0x00};
    std::uint8_t response[8];
    int length = 5;
    // The first try goes unanswered and the second succeeds, which gives a single "First try
    // failed" line for the whole exchange.
    port.writes = {true, true};
    port.reads = {false, true};
    ASSERT_TRUE(port.SendCommand(payload, 4, response, length, 3));
    length = 5;
    // One try, written but unanswered, gives the "Com was lost" line. The command number in both
    // lines is the payload's first byte in decimal, 0x11 = 17.
    port.writes = {true};
    port.reads = {false};
    ASSERT_FALSE(port.SendCommand(payload, 4, response, length, 1));
    EXPECT_EQ(diagnostics.traces,
              (std::vector<std::u16string>{
                  u"XRFPort/1: CXRFPort::SendCommand First try failed. Max_Retries:3,nTries:2,Command "
                  u"number:17,Module:0,Address:0\n",
                  u"XRFPort/1: CXRFPort::SendCommand Com was lost. Max_Retries:1,Command number:17,Module:0,Address:0\n"}));
}

TEST(UsbSendCommand, TriesFlushEachTimeReadOnlyAfterAWriteAndDrainTwo) {
    // The USB port flushes once at the start and again before each try, hence FFWR for a first
    // success. It skips the read when the write failed, and its drain is a flush and two reads.
    // Only a failed last write brings the reconnection, COFW, whose read again depends on the
    // write.
    RunMatrix<Scripted<CXRFUSBPort>>({
        {"0 tries make one try, success", 0, {true}, {true}, "FFWR", true, 0},
        {"0 tries make one try and count nothing", 0, {true}, {false}, "FFWRFRR", false, 0},
        {"negative tries make no try and drain two", -1, {}, {}, "FFRR", false, 1},
        {"third of three tries succeeds", 3, {true, true, true}, {false, false, true}, "FFWRFWRFWR", true, 0},
        {"three failed reads", 3, {true, true, true}, {}, "FFWRFWRFWRFRR", false, 1},
        {"failed writes reconnect, then succeed", 3, {false, false, false, true}, {true}, "FFWFWFWCOFWR", true, 0},
        {"failed writes reconnect, then fail", 3, {false, false, false, false}, {}, "FFWFWFWCOFW", false, 1},
    });
}

TEST(UsbSendCommand, APortClosedDuringTheExchangeFailsWithoutCounting) {
    // The first read closes the port. Both tries still run, but the final drain stops after its
    // flush, without reading, and the failure isn't counted.
    RunMatrix<Scripted<CXRFUSBPort>>(
        {
            {"closed while draining", 2, {true, true}, {}, "FFWRFWRF", false, 0},
        },
        true);
    RecordingDiagnostics diagnostics;
    dev::ManualClock clock;
    Scripted<CXRFUSBPort> port(PortServices{&diagnostics, &clock});
    port.Close();
    // Drops the C of the Close above, leaving only the calls of the exchange.
    port.calls.clear();
    const std::uint8_t payload[4] = {0x11, 0x01, 0x00, 0x00};
    int length = 5;
    EXPECT_FALSE(port.SendCommand(payload, 4, nullptr, length, 2));
    // The start flush and two tries with failed writes. Unlike on an open port, no reconnection
    // follows, and as nothing is read the null response isn't touched.
    EXPECT_EQ(port.calls, "FFWFW");
    EXPECT_EQ(port.ConsecutiveFailures(), 0);
    EXPECT_EQ(clock.SleptMilliseconds(), 10u) << "5 ms after each failed try";
}
