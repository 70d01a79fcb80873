// Data records, VARIANT conversions and the cached accessors.
#include "shell/DataRecord.h"
#include "shell/SystemAccess.h"
#include "shell/VariantConversions.h"
#include "framework/CachedService.h"
#include "framework/FactoryClient.h"
#include "framework/QelFactory.h"
#include "framework/TrivialBaseImpl.h"
#include <gtest/gtest.h>
#include <atomic>
#include <clocale>
#include <cstring>
#include <thread>

namespace {

// Checks the byte layout of data records, the conversion of variants to plain types and the
// reference counting behind the cached accessors. The record tests read raw bytes at fixed
// offsets, so a changed field order or size fails here. The accessor tests share one static
// service whose counter outlives each test, as do the factory's registrations; counts are
// therefore read relative to what the factory still holds.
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
    // A fill other than zero tells bytes that were copied from bytes that were cleared.
    std::memset(record.data, 0xAB, sizeof(record.data));
    record.kind = 16;
    struct Case {
        std::uint16_t blocks;
        std::uint32_t size;
        std::size_t cleared;
    };
    // The data starts at byte 132 and a block has 512 bytes: one block ends at 132 + 512 = 644,
    // three at 132 + 1536 = 1668. No block and one block give the same size, but only the latter
    // clears the data.
    const Case cases[] = {{0, 644, 0}, {1, 644, 512}, {3, 1668, 1536}};
    for (const Case& c : cases) {
        DataRecord* copy = record.CloneWithBlocks(c.blocks);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->length, c.size);
        EXPECT_EQ(copy->blocks, c.blocks);
        EXPECT_EQ(copy->kind, 16);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(copy);
        for (std::size_t i = 0; i < c.cleared; ++i) ASSERT_EQ(bytes[132 + i], 0) << c.blocks << "/" << i;
        if (c.cleared == 0) {
            EXPECT_EQ(bytes[132], 0xAB);
        }
        // Runs only for three blocks, where bytes 644 to 1667 have no counterpart in the source
        // record.
        for (std::size_t i = 644; i < c.size; ++i) ASSERT_EQ(bytes[i], 0) << "grown bytes are zero";
        DataRecord::FreeCopy(copy);
    }
    // A size too small for the record is refused with null.
    EXPECT_EQ(record.CloneResized(100), nullptr);
}

TEST(DataRecordTest, SetTypeKeepsFortyNineCharacters) {
    DataRecord record;
    const std::u16string sixty(60, u'x');
    record.SetType(sixty.c_str());
    EXPECT_EQ(std::u16string(record.type), std::u16string(49, u'x'));
    // Null empties the type instead of leaving the old text.
    record.SetType(nullptr);
    EXPECT_EQ(record.type[0], u'\0');
}

TEST(VariantConversionTest, TextsParseTheSameInEveryLocale) {
    const char* before = std::setlocale(LC_ALL, nullptr);
    // Copied at once, since a later setlocale call may overwrite the string it returned.
    const std::string saved = before ? before : "C";
    for (const char* locale : {"C", "de_DE.UTF-8", "ru_RU.UTF-8"}) {
        // German and Russian write a decimal comma, so parsing by the locale would stop "1.5" at
        // 1. A locale that is not installed leaves the previous one in force.
        std::setlocale(LC_ALL, locale);
        plat::Variant text = plat::Variant::FromString(u"12");
        int i = 0;
        EXPECT_EQ(FromVariant(text, i), 0);
        EXPECT_EQ(i, 12);
        plat::Variant half = plat::Variant::FromString(u"1.5");
        double d = 0;
        EXPECT_EQ(FromVariant(half, d), 0);
        EXPECT_DOUBLE_EQ(d, 1.5);
        plat::Variant letters = plat::Variant::FromString(u"abc");
        int unchanged = 7;
        // A failed conversion returns a negative code and leaves the target as it was.
        EXPECT_LT(FromVariant(letters, unchanged), 0);
        EXPECT_EQ(unchanged, 7);
        bool flag = true;
        // The same text is no error for a bool: it converts to false.
        EXPECT_EQ(FromVariant(letters, flag), 0);
        EXPECT_FALSE(flag);
        std::u16string s;
        EXPECT_EQ(FromVariant(plat::Variant::FromDouble(2.25), s), 0);
        EXPECT_EQ(s, u"2.25");
    }
    std::setlocale(LC_ALL, saved.c_str());
}

// A counting service registered with the factory under a test ID.
class CountingService : public TrivialBaseImpl<QelObject> {
public:
    plat::ULONG AddRef() override { return ++refs; }
    // Nothing is deleted at zero, because the service is a static object that is handed out again.
    plat::ULONG Release() override { return --refs; }
    static std::atomic<int> refs;
};
std::atomic<int> CountingService::refs{0};
CountingService gService;

// Counts a reference for the caller at each creation, so a second creation shows in refs although
// the object is the same.
plat::HRESULT CreateCountingSingleton(QelObject** out) {
    ++CountingService::refs;
    *out = &gService;
    return 0;
}

// The accessors' template, on an ID of the test's own (the real services may be loaded in the
// same process by other suites).
constexpr const char16_t* kCountingId = u"{5A1D0C3E-7F12-4B8A-9E61-2C4D8F0A1B33}";
std::atomic<QelObject*> gCountingCache{nullptr};

TEST(AccessorTest, TwoThreadsEndWithOneCachedInstanceAndTheOtherReleased) {
    ASSERT_GE(QelRegisterInterfaceClient(kCountingId, kQelRegisterCreator | kQelRegisterSingleton,
                                         CreateCountingSingleton),
              0);
    // Repeated because a single round may not bring the two threads into the accessor together.
    for (int round = 0; round < 20; ++round) {
        // Both threads spin on this flag, so they start as close together as possible.
        std::atomic<bool> go{false};
        QelObject* seen[2] = {};
        std::thread a([&]() {
            while (!go) {}
            seen[0] = CachedService(gCountingCache, kCountingId, true);
        });
        std::thread b([&]() {
            while (!go) {}
            seen[1] = CachedService(gCountingCache, kCountingId, true);
        });
        go = true;
        a.join();
        b.join();
        EXPECT_EQ(seen[0], seen[1]);
        // The factory keeps one reference, the cache one.
        EXPECT_EQ(CountingService::refs.load(), 2);
        // With false the accessor empties the cache and returns null, leaving the factory's
        // reference and a fresh start for the next round.
        EXPECT_EQ(CachedService(gCountingCache, kCountingId, false), nullptr);
        EXPECT_EQ(CountingService::refs.load(), 1);
    }
    EXPECT_NE(CachedService(gCountingCache, kCountingId, true), nullptr) << "getting after a release creates again";
    CachedService(gCountingCache, kCountingId, false);
}

TEST(AccessorTest, ExistingLookUpsNeverCreate) {
    constexpr const char16_t* kNeverCreated = u"{6B2E1D4F-8023-4C9B-AF72-3D5E9A1B2C44}";
    ASSERT_GE(QelRegisterInterfaceClient(kNeverCreated, kQelRegisterCreator | kQelRegisterSingleton,
                                         CreateCountingSingleton),
              0);
    // Compared with the count before, not with zero, as the factory may still hold a reference
    // from the test above.
    const int before = CountingService::refs.load();
    EXPECT_EQ(GetExistingObject(kNeverCreated), nullptr);
    EXPECT_EQ(GetExistingObject(u"{00000000-1111-2222-3333-444444444444}"), nullptr);
    EXPECT_EQ(CountingService::refs.load(), before) << "nothing was created";
}

} // namespace
