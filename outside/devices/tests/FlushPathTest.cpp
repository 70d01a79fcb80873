// What a DPP input flush does on the simulated handheld: the DPP's pending answer goes whatever
// came and went before it, and a log that is not recording takes nothing from the drivers.
#include "TestRegistry.h"
#include "devices/ManualClock.h"
#include "devices/SimHandheld.h"
#include <gtest/gtest.h>
#include <functional>

namespace {

using Bytes = std::vector<std::uint8_t>;
const Bytes kProbe = {0x1B, 0x11, 0x01, 0x00, 0x00, 0x0B};

void Send(dev::SimDpp& dpp, const Bytes& bytes) { dpp.Receive(bytes.data(), bytes.size()); }

std::size_t Take(dev::SimDpp& dpp, std::size_t count) {
    Bytes out(count);
    return dpp.Take(out.data(), out.size());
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
             clock.Advance(100000);
             Send(d, kProbe);
         }},
    };
    for (const Case& c : cases) {
        dev::ManualClock clock;
        dev::SimDpp dpp(clock);
        c.run(dpp, clock);
        clock.Advance(100000);
        ASSERT_GT(dpp.Available(), 0u) << c.history;
        dpp.ClearOutput();
        EXPECT_EQ(dpp.Available(), 0u) << c.history;
        EXPECT_EQ(Take(dpp, 64), 0u) << c.history;
    }
}

TEST(FlushPath, ALogThatIsNotRecordingKeepsWhatItHadAndTakesNothingNew) {
    UseScratchRegistry();
    dev::ManualClock clock;
    dev::SimHandheld handheld(clock);
    ASSERT_TRUE(handheld.Install());
    auto purges = [&] { return handheld.Log().OfKind(dev::Transaction::Kind::Purge, u"DLH1:").size(); };
    dev::HDEVICE h = dev::CreateFile(u"DLH1:");
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(dev::PurgeComm(h, dev::PURGE_RXCLEAR));
    const std::size_t before = handheld.Log().Entries().size();
    ASSERT_EQ(purges(), 1u);

    handheld.Log().SetRecording(false);
    ASSERT_TRUE(dev::PurgeComm(h, dev::PURGE_RXCLEAR));
    dev::HDEVICE bus = dev::CreateFile(dev::SimHandheld::kBus2);
    ASSERT_NE(bus, nullptr);
    dev::CloseHandle(bus);
    EXPECT_EQ(handheld.Log().Entries().size(), before) << "the DPP driver or an I2C bus still recorded";
    EXPECT_EQ(handheld.DppDriver().Purges(), 2) << "the purge itself is done all the same";

    handheld.Log().SetRecording(true);
    ASSERT_TRUE(dev::PurgeComm(h, dev::PURGE_RXCLEAR));
    EXPECT_EQ(purges(), 2u);
    dev::CloseHandle(h);
}
