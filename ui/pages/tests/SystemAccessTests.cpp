// VARIANT conversions and the cached accessors of the system's services.
#include "pages/SystemAccess.h"
#include "pages/VariantConversions.h"
#include "framework/CachedService.h"
#include "framework/FactoryClient.h"
#include "framework/QelFactory.h"
#include "framework/TrivialBaseImpl.h"
#include <gtest/gtest.h>
#include <atomic>
#include <clocale>
#include <thread>

namespace {

TEST(VariantConversionTest, TextsParseTheSameInEveryLocale) {
    const char* before = std::setlocale(LC_ALL, nullptr);
    const std::string saved = before ? before : "C";
    // German and Russian write a decimal comma, so a conversion that followed the locale would
    // stop at the 1 of "1.5".
    for (const char* locale : {"C", "de_DE.UTF-8", "ru_RU.UTF-8"}) {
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
        // A failed conversion to a number returns a negative code and leaves the output alone, so
        // a caller's preset value survives.
        int unchanged = 7;
        EXPECT_LT(FromVariant(letters, unchanged), 0);
        EXPECT_EQ(unchanged, 7);
        bool flag = true;
        // A bool differs from a number here: text that is no number converts successfully to
        // false. The flag starts as true to show that it was really written.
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
    // Only counts and never deletes, because the one instance is a static object; it may drop to
    // zero references and be handed out again.
    plat::ULONG AddRef() override { return ++refs; }
    plat::ULONG Release() override { return --refs; }
    static std::atomic<int> refs;
};
std::atomic<int> CountingService::refs{0};
CountingService gService;

plat::HRESULT CreateCountingSingleton(QelObject** out) {
    // The creator hands its caller one reference, which the caller has to release.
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
    // Repeated because the order in which the two threads reach the cache differs from run to run.
    for (int round = 0; round < 20; ++round) {
        std::atomic<bool> go{false};
        QelObject* seen[2] = {};
        std::thread a([&]() {
            // Both threads spin until go is set, so they enter CachedService as close together as
            // possible and may both find the cache empty.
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
        // The creator always hands out gService, so the pointers are equal anyway; the count below
        // is what shows that no surplus reference was left behind.
        EXPECT_EQ(seen[0], seen[1]);
        // The factory keeps one reference, the cache one.
        EXPECT_EQ(CountingService::refs.load(), 2);
        // Passing false empties the cache and gives back its reference, so the count falls from 2
        // to 1. The factory keeps its own, and the next round starts with an empty cache again.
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
    // The counter need not be zero here, as the factory may still hold a reference from the test
    // above; only a change matters.
    const int before = CountingService::refs.load();
    // This id is registered but its object was never made, the next id is not registered at all.
    // Both answer null and the creator is not called.
    EXPECT_EQ(GetExistingObject(kNeverCreated), nullptr);
    EXPECT_EQ(GetExistingObject(u"{00000000-1111-2222-3333-444444444444}"), nullptr);
    EXPECT_EQ(CountingService::refs.load(), before) << "nothing was created";
}

} // namespace
