// Byte layouts of the port-5000 records, pinned byte by byte.
#include "bridge/BulkTransfer.h"
#include "bridge/RemCmdDataPacket.h"
#include "bridge/RemCommands.h"
#include "bridge/RemDataPacket.h"
#include "bridge/RemResponsePacket.h"
#include <gtest/gtest.h>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

namespace {

// The buffer starts as 0xEE so that a byte Serialize forgets to write shows up, instead of passing
// for one of the many expected zeros.
Bytes Serialized(const CRemPacket& record) {
    Bytes out(record.GetSize(), 0xEE);
    EXPECT_TRUE(record.Serialize(out.data(), out.size()));
    return out;
}

} // namespace

struct ResponseCase {
    int oCode;
    std::uint16_t data;
    Bytes bytes;
};

// The code sits in bytes 12 and 13 as quotient and remainder of a division by 256 that rounds
// toward zero. For -998 that is -3 (0xFD) and -230, whose low byte is 0x1A. Plain two's complement
// would give FC 1A, so writing the code as an ordinary 16-bit value would break these cases.
TEST(ResponseRecord, ResultCodesGoOutInTheClientsTwoByteForm) {
    const ResponseCase cases[] = {
        // A failed I2C read.
        {-998, 0, {3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFD, 0x1A, 0, 0}},
        // A successful word read of 0x0A0B.
        {0, 0x0A0B, {3, 0, 0, 0, 0, 0, 0, 0, 0x0A, 0x0B, 0, 0, 0, 0, 0, 0}},
        {-939, 0, {3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFD, 0x55, 0, 0}},
        {-1000, 0, {3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFD, 0x18, 0, 0}},
        {-1, 0xFFFF, {3, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0x00, 0xFF, 0, 0}},
        {0x0102, 0, {3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x02, 0, 0}},
    };
    for (const auto& c : cases) {
        CRemResponsePacket response(static_cast<std::int16_t>(c.oCode), c.data);
        EXPECT_EQ(Serialized(response), c.bytes) << "oCode " << c.oCode;
    }
}

TEST(ResponseRecord, ReaderTakesBothCodeBytesAsSigned) {
    // The client's reading: -3 * 256 + 26, which is not the code that was sent.
    const Bytes bytes = {3, 0, 0, 0, 0, 0, 0, 0, 0x12, 0x34, 0, 0, 0xFD, 0x1A, 0, 0};
    CRemResponsePacket response;
    ASSERT_TRUE(response.Deserialize(bytes.data(), bytes.size()));
    // The remainder -230 no longer fits a signed byte and comes back as 26, so the result is 256
    // above the -998 that was sent. Code that compares received values must expect this.
    EXPECT_EQ(response.oCode, -742);
    EXPECT_EQ(response.data, 0x1234);
    // One byte short of the 16-byte record.
    EXPECT_FALSE(response.Deserialize(bytes.data(), 15));
}

TEST(CommandRecord, FieldsSitAtTheirOffsetsBigEndian) {
    CRemCmdDataPacket cmd;
    cmd.value = 0x01020304;
    cmd.spare = 0x55;
    cmd.command = CmdWrite;
    cmd.moduleAddress = 0x1C;
    cmd.registerAddress = 0x04;
    cmd.attempts = 10;
    cmd.word = 0xA1B2;
    const std::uint8_t payload[] = {0xDE, 0xAD, 0xBE};
    // SetPayload also sets the count: the test never assigns it, yet bytes 20 to 23 hold 3. The
    // payload follows directly at byte 24.
    ASSERT_TRUE(cmd.SetPayload(payload, sizeof payload));
    const Bytes expected = {1, 0, 0, 0, 0x01, 0x02, 0x03, 0x04, 0x55, 1, 0x1C, 0x04, 10, 0, 0, 0,
                            0xA1, 0xB2, 0, 0, 0, 0, 0, 3, 0xDE, 0xAD, 0xBE};
    EXPECT_EQ(Serialized(cmd), expected);

    CRemCmdDataPacket back;
    ASSERT_TRUE(back.Deserialize(expected.data(), expected.size()));
    EXPECT_EQ(back.value, 0x01020304u);
    EXPECT_EQ(back.command, CmdWrite);
    EXPECT_EQ(back.moduleAddress, 0x1C);
    EXPECT_EQ(back.registerAddress, 0x04);
    EXPECT_EQ(back.attempts, 10);
    EXPECT_EQ(back.word, 0xA1B2);
    EXPECT_EQ(back.count, 3u);
    // Must hold before the next line reads three bytes through the payload pointer.
    ASSERT_EQ(back.PayloadSize(), 3u);
    EXPECT_EQ(Bytes(back.Payload(), back.Payload() + 3), Bytes(payload, payload + 3));
}

// The same object is used throughout, so this also shows that a refused record does not prevent a
// later good one from being read.
TEST(CommandRecord, DeserializeRefusesWhatThePacketDoesNotHold) {
    Bytes record(kCommandRecordSize, 0);
    record[0] = 1;
    record[23] = 4;  // count 4
    record.insert(record.end(), {9, 8, 7, 6});
    CRemCmdDataPacket cmd;
    // Too short for the record itself.
    EXPECT_FALSE(cmd.Deserialize(record.data(), 23));
    // 27 bytes are the 24-byte record and three payload bytes, one fewer than the count of 4. The
    // refusal must leave no partial payload.
    EXPECT_FALSE(cmd.Deserialize(record.data(), 0));
    // The count asks for more than the packet carries.
    EXPECT_FALSE(cmd.Deserialize(record.data(), 27));
    EXPECT_EQ(cmd.PayloadSize(), 0u);
    // Taken as a signed number this count would be negative and could slip past a check against
    // the bytes available.
    record[20] = 0x80;  // count 2^31 + 4
    EXPECT_FALSE(cmd.Deserialize(record.data(), record.size()));
    record[20] = 0;
    ASSERT_TRUE(cmd.Deserialize(record.data(), record.size()));
    EXPECT_EQ(cmd.PayloadSize(), 4u);
    // A later command without payload frees the earlier one.
    record[23] = 0;
    // Only the 24 record bytes are passed. The size must shrink back as well, or the next
    // Serialize would write more than the record.
    ASSERT_TRUE(cmd.Deserialize(record.data(), kCommandRecordSize));
    EXPECT_EQ(cmd.PayloadSize(), 0u);
    EXPECT_EQ(cmd.GetSize(), kCommandRecordSize);
}

// Here the count is a size to remember, 0x2710 = 10000, with no such bytes following. Deserialize
// would refuse this record, since it requires the packet to carry as many bytes as the count says.
TEST(CommandRecord, ASizeCountTakesNoPayload) {
    Bytes record(kCommandRecordSize, 0);
    record[0] = 1;
    record[20] = 0x00; record[21] = 0x00; record[22] = 0x27; record[23] = 0x10;  // 10000
    CRemCmdDataPacket cmd;
    ASSERT_TRUE(cmd.DeserializeRecordOnly(record.data(), record.size()));
    EXPECT_EQ(cmd.count, 10000u);
    EXPECT_EQ(cmd.PayloadSize(), 0u);
    // The count occupies bytes 20 to 23, so 20 bytes end just before it.
    EXPECT_FALSE(cmd.DeserializeRecordOnly(record.data(), 20));
}

TEST(DataRecord, CountIsBigEndianAndAReaderChecksIt) {
    std::uint8_t bytes[] = {0xAA, 0xBB, 0xCC};
    CRemDataPacket record(3, bytes);
    const Bytes expected = {4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0xAA, 0xBB, 0xCC};
    EXPECT_EQ(Serialized(record), expected);

    // A count of zero goes with a null pointer and yields the bare 12-byte header.
    CRemDataPacket empty(0, nullptr);
    EXPECT_EQ(Serialized(empty), Bytes({4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

    std::uint8_t target[3] = {};
    // Deserialize writes through the pointer given here, so the target must have room for the
    // count and outlive the reader.
    CRemDataPacket reader(3, target);
    ASSERT_TRUE(reader.Deserialize(expected.data(), expected.size()));
    EXPECT_EQ(Bytes(target, target + 3), Bytes(bytes, bytes + 3));
    // The count must match exactly: the record holds 3 bytes and this reader expects 2, so it is
    // refused even though the packet is complete.
    CRemDataPacket wrongCount(2, target);
    EXPECT_FALSE(wrongCount.Deserialize(expected.data(), expected.size()));
    EXPECT_FALSE(reader.Deserialize(expected.data(), expected.size() - 1));
}

// 16 bytes are exactly enough for a response, so 15 fail by one. A command needs 24 even without
// payload.
TEST(Records, SerializeRefusesASmallBuffer) {
    CRemResponsePacket response;
    std::uint8_t buffer[16];
    EXPECT_FALSE(response.Serialize(buffer, 15));
    CRemCmdDataPacket cmd;
    EXPECT_FALSE(cmd.Serialize(buffer, 16));
}

// The odd-sized chunk comes first and full ones of 1332 follow: 3000 - 2 * 1332 = 336. An exact
// multiple has no short chunk. A total of 1332 or less gives an empty list, so a caller can't take
// the sum of the chunks as the total in that case.
TEST(BulkTransfer, ChunkLengths) {
    struct Case {
        std::size_t total;
        std::vector<std::size_t> chunks;
    };
    const Case cases[] = {
        {3000, {336, 1332, 1332}},
        {2664, {1332, 1332}},
        {1332, {}},
        {1333, {1, 1332}},
        {0, {}},
        {1, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BulkChunkLengths(c.total), c.chunks) << c.total;
    }
}

// CmdReadTwoBytes is a defined command that still has no name of its own. Values outside the
// tables are accepted too, with "Unknown" for commands and a lower-case "unknown" for ports.
TEST(Names, CommandAndPortNamesForLogLines) {
    EXPECT_EQ(std::u16string(CommandName(CmdRead)), u"CmdRead");
    EXPECT_EQ(std::u16string(CommandName(CmdWriteByte)), u"CmdWriteByte");
    EXPECT_EQ(std::u16string(CommandName(CmdReadTwoBytes)), u"Unknown");
    EXPECT_EQ(std::u16string(CommandName(-1)), u"Unknown");
    EXPECT_EQ(std::u16string(PortName(0)), u"I2C1");
    EXPECT_EQ(std::u16string(PortName(1)), u"I2C2");
    EXPECT_EQ(std::u16string(PortName(2)), u"USB");
    EXPECT_EQ(std::u16string(PortName(3)), u"CAM");
    EXPECT_EQ(std::u16string(PortName(4)), u"unknown");
}
