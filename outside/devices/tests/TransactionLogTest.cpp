// The log reuses the storage of the entries it drops: what a reader sees must not carry
// anything over from the entry that held the slot before.
#include "devices/TransactionLog.h"
#include <gtest/gtest.h>

namespace dev {
namespace {

// Fills small logs past their capacity and checks order and content through Entries, OfKind and
// Select. Packet makes an entry with its main fields set to non-default values, so leftovers in a
// reused slot would show, and Codes reduces entries to their codes for comparing order. Both ways
// of adding are mixed, a whole Transaction and separate fields, since each must overwrite the slot
// completely.
Transaction Packet(plat::DWORD code, std::vector<plat::BYTE> bytes) {
    Transaction t;
    t.kind = Transaction::Kind::I2cPacket;
    t.device = u"I2C2:";
    t.code = code;
    t.address = 0x12;
    t.direction = 2;
    t.bytes = std::move(bytes);
    t.result = 4;
    t.tick = 99;
    return t;
}

std::vector<plat::DWORD> Codes(const std::vector<Transaction>& entries) {
    std::vector<plat::DWORD> codes;
    for (const auto& t : entries)
        codes.push_back(t.code);
    return codes;
}

TEST(TransactionLogRing, ARecordInAReusedSlotKeepsNothingOfTheEntryBefore) {
    TransactionLog log(3);
    for (plat::DWORD code : {1u, 2u, 3u})
        log.Add(Packet(code, {0xAA, 0xBB, 0xCC}));
    const plat::BYTE two[] = {7, 8};
    // Takes the slot of code 1. With no bytes given, the 0xAA, 0xBB, 0xCC held there must
    // disappear.
    log.Add(Transaction::Kind::Purge, u"DLH1:", 5, 4, nullptr, 0, 0, 10);
    // Takes the slot of code 2 with two bytes where three were, so the length has to shrink too.
    log.Add(Transaction::Kind::Read, u"DLH1:", 5, 2, two, 2, 0, 11);

    const auto entries = log.Entries();
    ASSERT_EQ(Codes(entries), (std::vector<plat::DWORD>{3, 4, 2})) << "oldest first after the ring wrapped";
    const Transaction& purge = entries[1];
    EXPECT_EQ(purge.kind, Transaction::Kind::Purge);
    EXPECT_EQ(purge.device, u"DLH1:");
    EXPECT_EQ(purge.open, 5u);
    EXPECT_EQ(purge.address, 0) << "the packet's address stayed in the slot";
    EXPECT_EQ(purge.direction, 0);
    EXPECT_TRUE(purge.bytes.empty()) << "the packet's bytes stayed in the slot";
    EXPECT_EQ(purge.result, 0);
    EXPECT_EQ(purge.tick, 10u);
    EXPECT_EQ(entries[2].bytes, (std::vector<plat::BYTE>{7, 8}));

    // A whole entry put into a slot a record used replaces all of it, too.
    log.Add(Packet(9, {}));
    const auto later = log.OfKind(Transaction::Kind::I2cPacket);
    // Code 9 pushed out code 3, the last of the original packets, so it is the only packet left.
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0].code, 9u);
    EXPECT_TRUE(later[0].bytes.empty());
    EXPECT_EQ(Codes(log.Entries()), (std::vector<plat::DWORD>{4, 2, 9}));
}

TEST(TransactionLogRing, ClearingAWrappedLogStartsItAfresh) {
    TransactionLog log(2);
    for (plat::DWORD code : {1u, 2u, 3u})
        log.Add(Packet(code, {}));
    // At this point the oldest entry, code 2, is not in the first slot. Clear must reset the
    // position as well as the count, or the next entries could come out in the wrong order.
    log.Clear();
    EXPECT_TRUE(log.Entries().empty());
    for (plat::DWORD code : {4u, 5u, 6u})
        log.Add(Transaction::Kind::Write, u"DLH1:", 1, code, nullptr, 0, 0, 0);
    // Three entries in two slots wrap again after the clear: 6 replaces 4.
    EXPECT_EQ(Codes(log.Entries()), (std::vector<plat::DWORD>{5, 6}));
    EXPECT_EQ(Codes(log.Select([](const Transaction& t) { return t.code == 6; })), (std::vector<plat::DWORD>{6}));
}

} // namespace
} // namespace dev
