// A read waiting on a silent DPP is ended by the program's end or by its client's return, also when
// the simulated devices record nothing, as in the bridge program: the interrupting purge then
// takes no lock and must still reach the waiting read.
#include "BridgeFixture.h"
#include "TestSupport.h"
#include "WireClient.h"
#include "ports/XRFUSBPort.h"
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

using namespace bridgetest;

namespace {

class StopMidRead : public Bridge {
protected:
    std::unique_ptr<WireClient> StartSilentRead() {
        auto usb = Served(kPortUSB);
        Sim().Dpp().SetSilent(true);
        const std::size_t writesBefore = Sim().Log().OfKind(dev::Transaction::Kind::Write, u"DLH1:").size();
        usb->Write(EncodePacket({CmdRead, 0, 0, 0, 0, 10000}));
        // The read's control block is the driver's last record before the wait.
        EXPECT_TRUE(WaitFor([&] {
            return Sim().Log().OfKind(dev::Transaction::Kind::Write, u"DLH1:").size() > writesBefore;
        })) << "the read never reached the driver";
        Sim().Log().SetRecording(false);
        return usb;
    }
    // Well inside the read's own limit, so that only the interruption can have ended it.
    static constexpr auto kPrompt = std::chrono::milliseconds(CXRFUSBPort::kReadTimeLimitMs / 2);
};

} // namespace

TEST_F(StopMidRead, EndingTheProgramEndsTheRead) {
    auto usb = StartSilentRead();
    const auto start = std::chrono::steady_clock::now();
    dlg->RequestStop();
    EXPECT_TRUE(dlg->WaitForQuit(CXRFUSBPort::kReadTimeLimitMs * 4));
    dlg.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, kPrompt);
    EXPECT_TRUE(usb->SeesEnd());
}

TEST_F(StopMidRead, AClientThatComesBackEndsItsOldRead) {
    auto usb = StartSilentRead();
    usb->Close();
    const auto start = std::chrono::steady_clock::now();
    int answer = -1;
    auto again = Open(kPortUSB, answer);
    EXPECT_EQ(answer, 0) << "the reconnect is refused while the old read waits";
    Sim().Dpp().SetSilent(false);
    again->Write(EncodePacket({CmdFlush}));
    EXPECT_TRUE(again->ReadResponse());
    EXPECT_LT(std::chrono::steady_clock::now() - start, kPrompt);
}
