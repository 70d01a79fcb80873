// The simulated I2C bus driver: register files, packet results, faults, the set-up requests,
// and the handheld's wiring of the power supply module to the DPP.
#include "TestRegistry.h"
#include "devices/HandheldDevices.h"
#include "devices/LinuxI2cBus.h"
#include "devices/ManualClock.h"
#include "devices/SimHandheld.h"
#include "devices/SimI2cBus.h"
#include <gtest/gtest.h>
#include <memory>

using namespace dev;
using Bytes = std::vector<std::uint8_t>;

namespace {
// Drives the simulated bus the way a client does: the fixture registers the driver under a device
// name, opens a handle, and turns lists of packets into transfer blocks for DeviceIoControl.
// Results come back per packet, and the tests compare them with what the bus, the manual clock and
// the transaction log report. The tests after the fixture's own work on single parts instead: the
// log alone, the handheld's second bus through its driver file, the Linux bus, and the choice
// between simulated and hardware devices.
struct Packet {
    plat::BYTE address;
    plat::BYTE direction;
    Bytes data;
};

// A fresh bus, log and clock serve each test, so faults set on the bus in one test do not reach
// the next. The driver has to be registered before CreateFile can find it by name.
class BusTest : public ::testing::Test {
protected:
    void SetUp() override {
        bus = std::make_shared<SimI2cBus>(u"I2C9:", clock, &log);
        bus->AddDevice(0x12);
        bus->AddDevice(0x0E);
        registration = std::make_unique<DriverRegistration>(u"I2C9:", bus);
        handle = CreateFile(u"I2C9:");
        ASSERT_NE(handle, nullptr);
    }
    // Runs before the members are destroyed, so the driver is still registered while its handle
    // closes.
    void TearDown() override { CloseHandle(handle); }

    // One transfer; returns whether the driver completed it, leaves the results.
    bool Transfer(std::vector<Packet>& packets, std::vector<int>& results) {
        std::vector<I2C_PACKET> raw(packets.size());
        // 99 marks a result the driver did not write. The vector gets its full size before the
        // loop takes addresses into it, as a later resize could leave those pointers dangling.
        results.assign(packets.size(), 99);
        for (std::size_t i = 0; i < packets.size(); ++i)
            raw[i] = {packets[i].address, packets[i].direction, packets[i].data.data(),
                      static_cast<plat::WORD>(packets[i].data.size()), &results[i]};
        I2C_TRANSFER_BLOCK block{raw.data(), static_cast<plat::LONG>(raw.size())};
        plat::DWORD returned = 0;
        return DeviceIoControl(handle, IOCTL_I2C_TRANSFER, &block, sizeof block, nullptr, 0, &returned);
    }
    // Packs a register write as two packets: the register number, then the value with its low byte
    // first. 0x0208 goes out as 0x08, 0x02.
    bool WriteWord(plat::BYTE address, plat::BYTE reg, plat::WORD value, std::vector<int>& results) {
        std::vector<Packet> p = {{address, I2C_RW_WRITE, {reg}},
                                 {address, I2C_RW_WRITE, {plat::BYTE(value & 0xFF), plat::BYTE(value >> 8)}}};
        return Transfer(p, results);
    }

    // Members are destroyed in reverse order: the registration and the bus go before the log and
    // the clock they work with. Keep these two declared first.
    ManualClock clock;
    TransactionLog log;
    std::shared_ptr<SimI2cBus> bus;
    std::unique_ptr<DriverRegistration> registration;
    HDEVICE handle = nullptr;
};
} // namespace

TEST_F(BusTest, WordAndByteRegistersAreWrittenAndReadLowByteFirst) {
    std::vector<int> results;
    ASSERT_TRUE(WriteWord(0x12, 0x2F, 0x0208, results));
    EXPECT_EQ(results, (std::vector<int>{0, 0}));
    EXPECT_EQ(bus->Register(0x12, 0x2F), 0x0208);

    // The size of the read buffer is the number of bytes asked for, and the driver fills the
    // packet's own vector, so the answer is found in read[1].data.
    std::vector<Packet> read = {{0x12, I2C_RW_WRITE, {0x2F}}, {0x12, I2C_RW_READ, {0, 0}}};
    ASSERT_TRUE(Transfer(read, results));
    EXPECT_EQ(read[1].data, (Bytes{0x08, 0x02}));

    // A single data byte after the register number is accepted as a whole write on this device.
    std::vector<Packet> writeByte = {{0x0E, I2C_RW_WRITE, {0x04}}, {0x0E, I2C_RW_WRITE, {0x07}}};
    ASSERT_TRUE(Transfer(writeByte, results));
    EXPECT_EQ(bus->Register(0x0E, 0x04), 0x07);

    // A read without a register continues at the last register pointer.
    std::vector<Packet> plain = {{0x12, I2C_RW_READ, {0, 0}}};
    // The pointer is kept per device: the write to 0x0E in between left 0x12 at register 0x2F. The
    // earlier read did not advance it either, so the same two bytes return.
    ASSERT_TRUE(Transfer(plain, results));
    EXPECT_EQ(plain[0].data, (Bytes{0x08, 0x02}));
}

TEST_F(BusTest, AMissingOrSilentDeviceIsNotAcknowledgedAndLaterPacketsAreNotDone) {
    std::vector<int> results;
    EXPECT_FALSE(WriteWord(0x30, 0x01, 1, results));
    EXPECT_EQ(plat::GetLastError(), ERROR_IO_DEVICE);
    // Only the packet that met no device reports the missing acknowledge; the one behind it is
    // marked as not attempted.
    EXPECT_EQ(results, (std::vector<int>{I2C_RESULT_NO_ACK, I2C_RESULT_NOT_DONE}));

    bus->SetNoAck(0x12, true);
    EXPECT_FALSE(WriteWord(0x12, 0x2F, 1, results));
    EXPECT_EQ(bus->Register(0x12, 0x2F), 0) << "a failed transfer changes nothing";
}

TEST_F(BusTest, AStuckBusGivesMinus13OnEveryPacketUntilAReset) {
    bus->SetStuck(true);
    std::vector<int> results;
    // The second round shows that the fault stays after a failed transfer instead of being used up
    // by it.
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(WriteWord(0x12, 0x2F, 8, results));
        EXPECT_EQ(results, (std::vector<int>{-13, -13}));
    }
    plat::DWORD returned = 0;
    ASSERT_TRUE(DeviceIoControl(handle, IOCTL_I2C_RESET, nullptr, 0, nullptr, 0, &returned));
    EXPECT_TRUE(WriteWord(0x12, 0x2F, 8, results));
    EXPECT_EQ(bus->Resets(), 1);
}

TEST_F(BusTest, InjectedFailuresLatencyAndReadOnlyRegisters) {
    std::vector<int> results;
    // The count is in transfers, not packets: the first WriteWord fails both its packets with -7
    // and uses up one of the two, the second uses the other, and the third succeeds.
    bus->FailNextTransfers(2, -7);
    EXPECT_FALSE(WriteWord(0x12, 1, 1, results));
    EXPECT_EQ(results, (std::vector<int>{-7, -7}));
    EXPECT_FALSE(WriteWord(0x12, 1, 1, results));
    EXPECT_TRUE(WriteWord(0x12, 1, 1, results));

    bus->SetLatency(25);
    auto before = clock.TickCount();
    EXPECT_TRUE(WriteWord(0x12, 1, 2, results));
    // Latency is charged once per transfer: two packets still move the clock by 25, not 50.
    EXPECT_EQ(clock.TickCount() - before, 25u);

    bus->SetReadOnly(0x12, 5);
    // A write to a read-only register reports success and is dropped, so a client notices only by
    // reading back.
    EXPECT_TRUE(WriteWord(0x12, 5, 0x1234, results)) << "acknowledged";
    EXPECT_EQ(bus->Register(0x12, 5), 0);
}

TEST_F(BusTest, SetUpRequestsAndTheirFaults) {
    // state starts at 7, a value neither query answers, so the 1 and 0 below must come from the
    // driver.
    plat::DWORD hz = 90000, returned = 0, state = 7;
    EXPECT_TRUE(DeviceIoControl(handle, IOCTL_I2C_SET_FREQUENCY, &hz, sizeof hz, nullptr, 0, &returned));
    EXPECT_EQ(bus->Frequency(), 90000u);
    EXPECT_TRUE(DeviceIoControl(handle, IOCTL_I2C_SET_MASTER_MODE, nullptr, 0, nullptr, 0, &returned));
    EXPECT_TRUE(DeviceIoControl(handle, IOCTL_I2C_IS_MASTER, nullptr, 0, &state, sizeof state, &returned));
    EXPECT_EQ(state, 1u);
    bus->SetSlaveState(true);
    EXPECT_TRUE(DeviceIoControl(handle, IOCTL_I2C_IS_MASTER, nullptr, 0, &state, sizeof state, &returned));
    EXPECT_EQ(state, 0u);

    bus->SetRefuseFrequency(true);
    bus->SetRefuseMasterMode(true);
    bus->SetRefuseStateQuery(true);
    EXPECT_FALSE(DeviceIoControl(handle, IOCTL_I2C_SET_FREQUENCY, &hz, sizeof hz, nullptr, 0, &returned));
    EXPECT_FALSE(DeviceIoControl(handle, IOCTL_I2C_SET_MASTER_MODE, nullptr, 0, nullptr, 0, &returned));
    EXPECT_FALSE(DeviceIoControl(handle, IOCTL_I2C_IS_MASTER, nullptr, 0, &state, sizeof state, &returned));
    // A control code the driver does not know fails with its own error, whatever the refusals set
    // above.
    EXPECT_FALSE(DeviceIoControl(handle, 0x2A2F00, nullptr, 0, nullptr, 0, &returned));
    EXPECT_EQ(plat::GetLastError(), ERROR_INVALID_FUNCTION);
}

TEST_F(BusTest, MalformedTransferBlocksAreRefusedWithoutTouchingTheBus) {
    int result = 5;
    std::uint8_t b = 0;
    // The direction value 3 is what makes this packet invalid; its address, buffer and length are
    // otherwise usable.
    I2C_PACKET bad[] = {{0x12, 3, &b, 1, &result}};
    I2C_TRANSFER_BLOCK block{bad, 1};
    plat::DWORD returned = 0;
    EXPECT_FALSE(DeviceIoControl(handle, IOCTL_I2C_TRANSFER, &block, sizeof block, nullptr, 0, &returned));
    EXPECT_EQ(plat::GetLastError(), plat::ERROR_INVALID_PARAMETER);
    I2C_TRANSFER_BLOCK none{bad, 0};
    EXPECT_FALSE(DeviceIoControl(handle, IOCTL_I2C_TRANSFER, &none, sizeof none, nullptr, 0, &returned));
    // Refusal comes before any packet is handled: the result keeps its 5, and the log holds no
    // packet.
    EXPECT_EQ(result, 5);
    EXPECT_TRUE(log.OfKind(Transaction::Kind::I2cPacket).empty());
}

TEST_F(BusTest, TheTransactionLogKeepsOnlyTheMostRecentEntries) {
    // A long run of reads, as a client polling a register does all day.
    std::vector<int> results;
    // Each read is two packets, so the run produces at least six times as many entries as the log
    // can hold.
    const int reads = static_cast<int>(log.Capacity()) * 3;
    for (int i = 0; i < reads; ++i) {
        std::vector<Packet> read = {{0x12, I2C_RW_WRITE, {plat::BYTE(i & 0x7F)}}, {0x12, I2C_RW_READ, {0, 0}}};
        ASSERT_TRUE(Transfer(read, results));
    }
    const auto entries = log.Entries();
    ASSERT_EQ(entries.size(), log.Capacity()) << "bounded, not one entry per packet for ever";
    const auto packets = log.OfKind(Transaction::Kind::I2cPacket);
    // Entries of other kinds may share the log, so only the last two packets are relied on, not a
    // full count.
    ASSERT_GE(packets.size(), 2u);
    EXPECT_EQ(packets.back().direction, I2C_RW_READ) << "the newest packet is the last read";
    const Transaction& select = packets[packets.size() - 2];
    ASSERT_EQ(select.bytes.size(), 1u);
    // The register number follows the loop counter, which identifies the last read. With a
    // capacity of 100 there would be 300 reads, and the last would select 299 & 0x7F = 43.
    EXPECT_EQ(select.bytes[0], plat::BYTE((reads - 1) & 0x7F)) << "and its register write comes right before it";
}

// The smallest ring: every Add lands in the same slot, so code 3 replaces 2, which had replaced 1.
TEST(TransactionLog, ACapacityOfOneKeepsTheLatestEntry) {
    TransactionLog log(1);
    for (plat::DWORD code : {1u, 2u, 3u}) {
        Transaction t;
        t.code = code;
        log.Add(t);
    }
    const auto entries = log.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].code, 3u);
}

TEST(SimHandheld, ThePowerSupplyModuleOnI2C2SwitchesTheDpp) {
    ManualClock clock;
    SimHandheld handheld(clock);
    auto& bus = handheld.Bus2();
    ASSERT_TRUE(bus.HasDevice(SimHandheld::kPsmAddress));
    ASSERT_TRUE(bus.HasDevice(SimHandheld::kShutterAddress));
    ASSERT_FALSE(bus.HasDevice(0x00));
    std::unique_ptr<DriverFile> file;
    ASSERT_EQ(bus.Open(file), 0u);
    std::uint8_t reg = 0x2F, value[2] = {16, 0};
    int results[2];
    I2C_PACKET packets[] = {{0x12, I2C_RW_WRITE, &reg, 1, &results[0]}, {0x12, I2C_RW_WRITE, value, 2, &results[1]}};
    I2C_TRANSFER_BLOCK block{packets, 2};
    plat::DWORD returned = 0;
    // Called on the driver file directly, IoControl returns an error code with 0 for success,
    // unlike the true of DeviceIoControl.
    ASSERT_EQ(file->IoControl(IOCTL_I2C_TRANSFER, &block, sizeof block, nullptr, 0, returned), 0u);
    EXPECT_FALSE(handheld.Dpp().Powered());
    // The packet points at value, so changing the byte here changes what the same block sends
    // next: 16 left the DPP unpowered, 8 powers it.
    value[0] = 8;
    ASSERT_EQ(file->IoControl(IOCTL_I2C_TRANSFER, &block, sizeof block, nullptr, 0, returned), 0u);
    EXPECT_TRUE(handheld.Dpp().Powered());
    file->Close();
}

TEST(LinuxI2cBus, AMissingNodeFailsToOpenWithTheSystemError) {
    LinuxI2cBus bus("/nonexistent/i2c-9");
    std::unique_ptr<DriverFile> file;
    EXPECT_EQ(bus.Open(file), plat::ERROR_FILE_NOT_FOUND);
    // A failed Open must leave the caller's pointer empty as well as return the error.
    EXPECT_EQ(file, nullptr);
}

TEST(HandheldDevices, TheDeviceChoiceParsesSimAndHwAndLoadsTheSimulation) {
    EXPECT_EQ(HandheldDevices::ParseKind("sim"), HandheldDevices::Kind::Simulated);
    EXPECT_EQ(HandheldDevices::ParseKind("hw"), HandheldDevices::Kind::Hardware);
    // Matching is case-sensitive, and unknown or empty text gives no value rather than a default.
    EXPECT_FALSE(HandheldDevices::ParseKind("SIM").has_value());
    EXPECT_FALSE(HandheldDevices::ParseKind("").has_value());

    ::setenv("QUELVA_I2C2_DEVICE", "/nonexistent/i2c-a", 1);
    ::setenv("QUELVA_I2C3_DEVICE", "/nonexistent/i2c-b", 1);
    // With both node paths pointing nowhere, the default falls to the simulation. The variables
    // stay set for the rest of the process.
    EXPECT_EQ(HandheldDevices::DefaultKind(), HandheldDevices::Kind::Simulated);
    HandheldDevices hardware(HandheldDevices::Kind::Hardware);
    EXPECT_FALSE(hardware.Install()) << "no bus node here";
    EXPECT_EQ(hardware.Simulation(), nullptr);

    // Must come before the simulated devices are installed, so that registry use from here on goes
    // to this test's folder.
    UseScratchRegistry();
    {
        // The inner scope ends the owner's life before the last check, which expects its drivers
        // to be gone from the device manager.
        HandheldDevices sim(HandheldDevices::Kind::Simulated);
        ASSERT_TRUE(sim.Install());
        ASSERT_NE(sim.Simulation(), nullptr);
        for (const char16_t* name : {u"I2C2:", u"I2C3:", u"DLH1:"}) {
            HDEVICE h = CreateFile(name);
            EXPECT_NE(h, nullptr);
            CloseHandle(h);
        }
    }
    EXPECT_EQ(DeviceManager::Instance().Find(u"I2C2:"), nullptr) << "unloaded with its owner";
}
