// Data records: their zeroed layout, block copies and the type field.
#include "pages/DataRecord.h"
#include <gtest/gtest.h>
#include <cstring>

namespace {

// Checks a fixed-layout record at byte level: which bytes start as zero, what a copy sized in
// blocks keeps or clears, and how a long or null type is stored. The raw offsets tie these tests
// to the record's layout, so moving a field breaks them.
TEST(DataRecordTest, ANewRecordIsWhollyZeroedBesidesItsHeader) {
    DataRecord record;
    EXPECT_EQ(record.length, 644u);
    EXPECT_EQ(std::u16string(record.type), DataRecord::kDefaultType);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&record);
    for (std::size_t i = 108; i < sizeof(record); ++i) ASSERT_EQ(bytes[i], 0) << i;
    for (std::size_t i = 2 * 38; i < 100; ++i) ASSERT_EQ(bytes[i], 0) << i;
}

TEST(DataRecordTest, BlockCopiesHaveTheirSizeAndClearedBlocks) {
    DataRecord record;
    std::memset(record.data, 0xAB, sizeof(record.data));
    record.kind = 16;
    struct Case {
        std::uint16_t blocks;
        std::uint32_t size;
        std::size_t cleared;
    };
    // Size is 132 + 512 * blocks, but never below 644: three blocks give 132 + 1536 = 1668, while
    // zero and one both give 644.
    const Case cases[] = {{0, 644, 0}, {1, 644, 512}, {3, 1668, 1536}};
    for (const Case& c : cases) {
        DataRecord* copy = record.CloneWithBlocks(c.blocks);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->length, c.size);
        EXPECT_EQ(copy->blocks, c.blocks);
        EXPECT_EQ(copy->kind, 16);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(copy);
        for (std::size_t i = 0; i < c.cleared; ++i) ASSERT_EQ(bytes[132 + i], 0) << c.blocks << "/" << i;
        // With zero blocks nothing is cleared, so the source's 0xAB must survive in the copy.
        if (c.cleared == 0) {
            EXPECT_EQ(bytes[132], 0xAB);
        }
        for (std::size_t i = 644; i < c.size; ++i) ASSERT_EQ(bytes[i], 0) << "grown bytes are zero";
        DataRecord::FreeCopy(copy);
    }
    EXPECT_EQ(record.CloneResized(100), nullptr);
}

TEST(DataRecordTest, SetTypeKeepsFortyNineCharacters) {
    DataRecord record;
    const std::u16string sixty(60, u'x');
    record.SetType(sixty.c_str());
    EXPECT_EQ(std::u16string(record.type), std::u16string(49, u'x'));
    // Runs on a filled type, so null must really empty it.
    record.SetType(nullptr);
    EXPECT_EQ(record.type[0], u'\0');
}

} // namespace
