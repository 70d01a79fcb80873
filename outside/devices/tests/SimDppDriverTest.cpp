// The "DLH1:" stream driver: its registration, control blocks, time-outs and fault switches.
#include "TestRegistry.h"
#include "devices/ManualClock.h"
#include "devices/SimHandheld.h"
#include "platform/Kernel.h"
#include "platform/Text.h"
#include <gtest/gtest.h>

using Bytes = std::vector<std::uint8_t>;

namespace {
// Packs a 12-byte control block, each word low byte first. The address is a parameter so that a
// test can also build a block with a wrong one.
Bytes Block(std::uint32_t op, std::uint32_t address, std::uint32_t count) {
    Bytes b;
    for (std::uint32_t v : {op, address, count})
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return b;
}

bool Put(dev::HDEVICE h, const Bytes& bytes, plat::DWORD* written = nullptr) {
    plat::DWORD n = 0;
    bool ok = dev::WriteFile(h, bytes.data(), static_cast<plat::DWORD>(bytes.size()), &n);
    // The count is passed on even when the write fails, so a caller can check both.
    if (written)
        *written = n;
    return ok;
}

// GoogleTest builds a new fixture for each test, so fault switches, timeouts and slept time do not
// carry over between tests.
class DppDriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The registry must be switched before Install, because loading the driver writes its
        // entry under "Drivers\Active".
        UseScratchRegistry();
        ASSERT_TRUE(handheld.Install());
    }
    // A name-value listing of "Drivers\Active".
    std::vector<std::u16string> ActiveNames() {
        std::vector<std::u16string> names;
        plat::HKEY active = nullptr;
        // A missing key gives an empty list, the same result as a key with no drivers in it.
        if (plat::RegOpenKeyEx(plat::HKEY_LOCAL_MACHINE, u"Drivers\\Active", &active) != 0)
            return names;
        std::u16string key;
        // Walks the subkeys by index until the call reports anything but success. Each subkey adds
        // one entry, so a driver listed twice appears twice.
        for (plat::DWORD i = 0; plat::RegEnumKeyEx(active, i, key) == 0; ++i) {
            std::u16string name;
            plat::RegGetString(active, key.c_str(), u"Name", name);
            names.push_back(name);
        }
        plat::RegCloseKey(active);
        return names;
    }

    // Must stay above handheld: members are initialised in declaration order, and handheld is
    // constructed with this clock.
    dev::ManualClock clock;
    dev::SimHandheld handheld{clock};
};
} // namespace

TEST_F(DppDriverTest, LoadingListsTheDriverAndSignalsTheLoadedEventUnloadingUndoesBoth) {
    EXPECT_EQ(ActiveNames(), std::vector<std::u16string>{u"DLH1:"});
    // The handle is opened while the driver is loaded and kept, so the same event can be checked
    // again after unloading.
    plat::HANDLE loaded = plat::OpenEvent(u"Driver_Loaded_Event");
    ASSERT_NE(loaded, nullptr);
    // A timeout of 0 only polls the event, so neither check can hang the test.
    EXPECT_EQ(plat::WaitForSingleObject(loaded, 0), plat::WAIT_OBJECT_0);

    handheld.Uninstall();
    EXPECT_TRUE(ActiveNames().empty());
    EXPECT_EQ(plat::WaitForSingleObject(loaded, 0), plat::WAIT_TIMEOUT);
    EXPECT_EQ(dev::CreateFile(u"DLH1:"), nullptr);
    EXPECT_EQ(plat::GetLastError(), plat::ERROR_FILE_NOT_FOUND);
    plat::CloseHandle(loaded);
}

TEST_F(DppDriverTest, AStaleEntryOfAnEarlierRunIsReplacedNotDoubled) {
    // Removes the entry made by SetUp so that the leftover state can be laid out by hand.
    handheld.Uninstall();
    // The stale entry sits under a number of its own, so it has to be recognised by its name. The
    // COM1: entry belongs to another driver and must survive the install.
    plat::RegSetString(plat::HKEY_LOCAL_MACHINE, u"Drivers\\Active\\07", u"Name", u"DLH1:");
    plat::RegSetString(plat::HKEY_LOCAL_MACHINE, u"Drivers\\Active\\02", u"Name", u"COM1:");
    ASSERT_TRUE(handheld.Install());
    auto names = ActiveNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), u"DLH1:"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), u"COM1:"), 1);
}

TEST_F(DppDriverTest, AProbeFrameAfterAWriteBlockIsAnsweredAfterAReadBlock) {
    // The driver was loaded as "DLH1:"; opening it in lower case shows that the lookup ignores
    // case.
    dev::HDEVICE h = dev::CreateFile(u"dlh1:");
    ASSERT_NE(h, nullptr);
    // Operation 6 announces a write of six bytes, and operation 5 further down announces a read of
    // five. The data follows each block in a separate call.
    ASSERT_TRUE(Put(h, Block(6, 0xFF90207C, 6)));
    plat::DWORD written = 0;
    ASSERT_TRUE(Put(h, {0x1B, 0x11, 0x01, 0x00, 0x00, 0x0B}, &written));
    EXPECT_EQ(written, 6u);
    ASSERT_TRUE(Put(h, Block(5, 0xFF90207C, 5)));
    std::uint8_t answer[8] = {};
    plat::DWORD read = 0;
    ASSERT_TRUE(dev::ReadFile(h, answer, 5, &read));
    // The compared bytes end at read, so a short or long answer fails here as well as a wrong one.
    // The answer has length 0 and the checksum 1B ^ 11 = 0A.
    EXPECT_EQ(Bytes(answer, answer + read), (Bytes{0x1B, 0x11, 0x00, 0x00, 0x0A}));
    EXPECT_TRUE(dev::CloseHandle(h));
    EXPECT_FALSE(dev::CloseHandle(h));
    EXPECT_EQ(plat::GetLastError(), plat::ERROR_INVALID_HANDLE);
}

TEST_F(DppDriverTest, RefusesMalformedControlBlocks) {
    struct Case {
        const char* name;
        Bytes block;
    };
    // Each block breaks one rule. The last one stops after the operation and address, 8 bytes
    // instead of 12.
    const Case cases[] = {
        {"unknown operation", Block(7, 0xFF90207C, 4)},
        {"other address", Block(6, 0xFF902000, 4)},
        {"odd write count", Block(6, 0xFF90207C, 3)},
        {"too long", Block(5, 0xFF90207C, 70000)},
        {"short block", {5, 0, 0, 0, 0x7C, 0x20, 0x90, 0xFF}},
    };
    // One handle serves all the cases, so a refused block must leave it usable for the next.
    dev::HDEVICE h = dev::CreateFile(u"DLH1:");
    ASSERT_NE(h, nullptr);
    for (const auto& c : cases) {
        EXPECT_FALSE(Put(h, c.block)) << c.name;
        EXPECT_EQ(plat::GetLastError(), plat::ERROR_INVALID_PARAMETER) << c.name;
    }
    std::uint8_t b = 0;
    plat::DWORD read = 0;
    // Also shows that the refused read blocks above left no read announced.
    EXPECT_FALSE(dev::ReadFile(h, &b, 1, &read)) << "a read needs its control block first";
    dev::CloseHandle(h);
}

TEST_F(DppDriverTest, AReadOfASilentDppWaitsOutTheTotalTimeoutAndReturnsNothing) {
    handheld.Dpp().SetSilent(true);
    dev::HDEVICE h = dev::CreateFile(u"DLH1:");
    ASSERT_NE(h, nullptr);
    // The order is read interval, read multiplier, read constant, write multiplier, write
    // constant. The total for a read is the constant plus the multiplier times the bytes asked
    // for.
    dev::COMMTIMEOUTS t{500, 50, 500, 50, 500};
    ASSERT_TRUE(dev::SetCommTimeouts(h, t));
    ASSERT_TRUE(Put(h, Block(5, 0xFF90207C, 5)));
    std::uint8_t answer[5];
    plat::DWORD read = 99;
    auto before = clock.SleptMilliseconds();
    // Running out of time is not an error: the call succeeds and only the count of zero tells the
    // caller that nothing came.
    EXPECT_TRUE(dev::ReadFile(h, answer, 5, &read));
    EXPECT_EQ(read, 0u);
    // 500 + 50 * 5 = 750 ms, measured as sleep on the manual clock, so the test does not really
    // wait that long.
    EXPECT_EQ(clock.SleptMilliseconds() - before, 500u + 50u * 5u);
    dev::CloseHandle(h);
}

TEST_F(DppDriverTest, ATransferLimitSplitsReadsAndWritesAndAPurgeDropsTheAnswer) {
    handheld.DppDriver().SetTransferLimit(2);
    dev::HDEVICE h = dev::CreateFile(u"DLH1:");
    ASSERT_NE(h, nullptr);
    const Bytes probe = {0x1B, 0x11, 0x01, 0x00, 0x00, 0x0B};
    ASSERT_TRUE(Put(h, Block(6, 0xFF90207C, 6)));
    // Offers all the remaining bytes each time and advances by what was accepted: 6, 4, then 2
    // offered, 2 taken each time.
    for (std::size_t sent = 0; sent < probe.size();) {
        plat::DWORD n = 0;
        ASSERT_TRUE(dev::WriteFile(h, probe.data() + sent, static_cast<plat::DWORD>(probe.size() - sent), &n));
        // Being an ASSERT, this also ends the test if a write accepts nothing, where the loop
        // would otherwise never finish.
        ASSERT_EQ(n, 2u);
        sent += n;
    }
    ASSERT_TRUE(Put(h, Block(5, 0xFF90207C, 5)));
    std::uint8_t answer[5];
    plat::DWORD read = 0;
    ASSERT_TRUE(dev::ReadFile(h, answer, 5, &read));
    // Two of the five answer bytes are out, so three are still waiting for the purge to drop.
    EXPECT_EQ(read, 2u);
    EXPECT_TRUE(dev::PurgeComm(h, dev::PURGE_RXCLEAR));
    EXPECT_EQ(handheld.Dpp().Available(), 0u);
    dev::CloseHandle(h);
}

TEST_F(DppDriverTest, OpenTimeoutAndCloseFaultsReachTheCaller) {
    auto& driver = handheld.DppDriver();
    driver.SetOpenError(dev::ERROR_DEVICE_NOT_CONNECTED);
    EXPECT_EQ(dev::CreateFile(u"DLH1:"), nullptr);
    EXPECT_EQ(plat::GetLastError(), dev::ERROR_DEVICE_NOT_CONNECTED);
    // Zero switches the fault off; otherwise the open further down would fail too.
    driver.SetOpenError(0);

    driver.SetTimeoutsRefused(true);
    driver.SetTimeoutsUnreadable(true);
    driver.SetCloseError(dev::ERROR_GEN_FAILURE);
    dev::HDEVICE h = dev::CreateFile(u"DLH1:");
    ASSERT_NE(h, nullptr);
    EXPECT_FALSE(dev::SetCommTimeouts(h, {}));
    dev::COMMTIMEOUTS t;
    EXPECT_FALSE(dev::GetCommTimeouts(h, t));
    EXPECT_FALSE(dev::CloseHandle(h));
    // The caller sees the close fail, but the file is gone and must not be closed again.
    EXPECT_EQ(driver.OpenFiles(), 0) << "a failed close still releases the handle";
}

TEST_F(DppDriverTest, AReadWaitsForADelayedAnswerOnlyWithinItsTimeout) {
    dev::HDEVICE h = dev::CreateFile(u"DLH1:");
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(dev::SetCommTimeouts(h, dev::COMMTIMEOUTS{500, 50, 500, 50, 500}));
    struct Case {
        std::uint32_t delay;
        plat::DWORD read;
        std::uint64_t waited;
    };
    // A five-byte read may wait 500 + 50 * 5 = 750 ms. An answer due after 300 ms arrives whole
    // and ends the wait there; one due after 900 ms is too late, so the read gives up at 750 with
    // nothing.
    for (const Case c : {Case{300, 5, 300}, Case{900, 0, 750}}) {
        handheld.Dpp().SetAnswerDelay(c.delay);
        // Starts each case without an old answer or announced read, which could otherwise satisfy
        // the read too early.
        ASSERT_TRUE(dev::PurgeComm(h, dev::PURGE_RXCLEAR));
        ASSERT_TRUE(Put(h, Block(6, 0xFF90207C, 6)));
        ASSERT_TRUE(Put(h, {0x1B, 0x11, 0x01, 0x00, 0x00, 0x0B}));
        ASSERT_TRUE(Put(h, Block(5, 0xFF90207C, 5)));
        std::uint8_t answer[5];
        plat::DWORD read = 99;
        auto before = clock.SleptMilliseconds();
        EXPECT_TRUE(dev::ReadFile(h, answer, 5, &read));
        EXPECT_EQ(read, c.read) << c.delay;
        EXPECT_EQ(clock.SleptMilliseconds() - before, c.waited) << c.delay;
    }
    dev::CloseHandle(h);
}
