// The conduits: one private downstream per subscriber, so slow or departing subscribers hold
// nobody else up.
#include "DeliveryLog.h"
#include "FakeSystemControl.h"
#include "TestSupport.h"

#include "framework/DataConduit.h"
#include "framework/EventConduit.h"
#include "framework/MemoryConduit.h"
#include "platform/Time.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// Runs event, data and memory conduits with live delivery and checks what reaches their
// subscribers. Handlers are bare function pointers with no context, so they find their log through
// these globals, which the fixture points at its own members before each test and clears
// afterwards. Delivery happens on other threads, so a test subscribes, starts, posts and then
// waits for a log count before it reads the entries. Posted items are locals and must outlive that
// wait.
DeliveryLog* g_fast = nullptr;
DeliveryLog* g_other = nullptr;

// Passing true makes the log read min(size, 64) bytes at item, so a post must name that much
// readable memory: &item with size 1 copies one byte of the int.
int Fast(std::intptr_t item, std::intptr_t size) {
    g_fast->Add(item, size, true);
    return 0;
}
int Other(std::intptr_t item, std::intptr_t size) {
    g_other->Add(item, size, true);
    return 0;
}

// Held in its delivery until released.
struct Slow {
    // Created as a manual-reset event: once set it stays set, so items queued behind the held one
    // pass without a new signal.
    static inline plat::HANDLE release = nullptr;
    static inline std::atomic<int> entered{0};
    static int Handle(std::intptr_t, std::intptr_t) {
        // Counted before the wait, so a test that sees 1 knows the subscriber is occupied.
        ++entered;
        // The limit lets the delivery end even if nobody sets the event.
        plat::WaitForSingleObject(release, 20000);
        return 0;
    }
};

class ConduitTest : public testing::Test {
protected:
    void SetUp() override {
        g_fast = &fast;
        g_other = &other;
        Slow::release = plat::CreateEvent(true, false);
        Slow::entered = 0;
    }
    void TearDown() override {
        // Also runs when a failed ASSERT has left the test early, so a handler still held is let
        // go.
        plat::SetEvent(Slow::release);
        g_fast = g_other = nullptr;
    }
    DeliveryLog fast;
    DeliveryLog other;
};

// The header overwrites the front of the filled buffer, so total must be at least
// sizeof(DataRecordHeader).
std::vector<unsigned char> MakeRecord(const char16_t* type, std::uint32_t total) {
    std::vector<unsigned char> bytes(total, 0x5A);
    DataRecordHeader header{};
    framework::CopyIdText(header.type, type);
    header.totalSize = total;
    std::memcpy(bytes.data(), &header, sizeof(header));
    return bytes;
}

TEST_F(ConduitTest, TheSameHandlerTwiceGetsTwoDownstreamsAndEveryItemTwice) {
    CEventConduit conduit;
    ASSERT_TRUE(conduit.Subscribe(HandlerRecord(&Fast)));
    EXPECT_TRUE(conduit.Subscribe(HandlerRecord(&Fast)));
    // A record without a handler is refused and adds no downstream, which is why the count below
    // is 2 and not 3.
    EXPECT_FALSE(conduit.Subscribe(HandlerRecord{}));
    EXPECT_EQ(conduit.DownstreamCount(), 2u);
    ASSERT_TRUE(conduit.Start());
    int item = 0;
    ASSERT_TRUE(conduit.Post(&item, 1));
    ASSERT_TRUE(fwtest::WaitUntil([&] { return fast.Count() == 2; }));
    for (const Delivery& d : fast.Entries())
        EXPECT_EQ(d.item, reinterpret_cast<std::intptr_t>(&item)) << "an event conduit passes the pointer";
}

TEST_F(ConduitTest, UnknownHandlerIsRefusedAndTheOthersKeepRunning) {
    CEventConduit conduit;
    ASSERT_TRUE(conduit.Subscribe(HandlerRecord(&Fast)));
    ASSERT_TRUE(conduit.Start());
    EXPECT_FALSE(conduit.Unsubscribe(HandlerRecord(&Other)));
    EXPECT_EQ(conduit.DownstreamCount(), 1u);
    int item = 0;
    ASSERT_TRUE(conduit.Post(&item, 1));
    EXPECT_TRUE(fwtest::WaitUntil([&] { return fast.Count() == 1; }));

    EXPECT_TRUE(conduit.Unsubscribe(HandlerRecord(&Fast)));
    EXPECT_EQ(conduit.DownstreamCount(), 0u);
    // Posting still succeeds with no downstream left.
    ASSERT_TRUE(conduit.Post(&item, 1));
    // There is no event to wait for when nothing should arrive, so a wrong delivery gets 50 ms to
    // show up.
    plat::Sleep(50);
    EXPECT_EQ(fast.Count(), 1u);
}

TEST_F(ConduitTest, DataConduitDownstreamsDeliverWhateverTheType) {
    CDataConduit conduit(u"X");
    ASSERT_TRUE(conduit.Subscribe(HandlerRecord(&Fast)));
    ASSERT_TRUE(conduit.Start());
    auto typed = MakeRecord(u"X", 300);
    auto foreign = MakeRecord(u"Y", 300);
    EXPECT_TRUE(conduit.Post(typed.data(), 300));
    EXPECT_FALSE(conduit.Post(foreign.data(), 300)) << "the conduit itself filters";
    // With the filter off the same foreign record is accepted. The two deliveries expected below
    // are the typed record and this second try; the refused post adds none.
    conduit.SetNameFilter(false);
    EXPECT_TRUE(conduit.Post(foreign.data(), 300));
    ASSERT_TRUE(fwtest::WaitUntil([&] { return fast.Count() == 2; }));
    for (const Delivery& d : fast.Entries())
        EXPECT_EQ(d.size, 300);
}

TEST_F(ConduitTest, MemoryConduitSubscribersGetTheirOwnCopies) {
    CMemoryConduit conduit;
    ASSERT_TRUE(conduit.Subscribe(HandlerRecord(&Fast)));
    ASSERT_TRUE(conduit.Subscribe(HandlerRecord(&Other)));
    ASSERT_TRUE(conduit.Start());
    char item[] = "bytes";
    ASSERT_TRUE(conduit.Post(item, sizeof(item)));
    // Wiped once Post has returned: subscribers must still see the text, so they can't be reading
    // the caller's buffer.
    std::memset(item, 0, sizeof(item));
    ASSERT_TRUE(fwtest::WaitUntil([&] { return fast.Count() == 1 && other.Count() == 1; }));
    // sizeof(item) is 6, five letters and the terminator, so the expected string includes the zero
    // byte.
    EXPECT_EQ(fast.Entries()[0].bytes, std::string("bytes", sizeof(item)));
    EXPECT_NE(fast.Entries()[0].item, other.Entries()[0].item);
}

TEST_F(ConduitTest, ASlowSubscriberHoldsUpNeitherDeliveryNorUnsubscription) {
    CEventConduit conduit;
    ASSERT_TRUE(conduit.Subscribe(HandlerRecord(&Slow::Handle)));
    ASSERT_TRUE(conduit.Subscribe(HandlerRecord(&Fast)));
    ASSERT_TRUE(conduit.Start());
    int items[5] = {};
    for (int& i : items)
        ASSERT_TRUE(conduit.Post(&i, 1));
    // Five items are posted, yet the count stays at 1 because the first is held and the other four
    // wait behind it.
    ASSERT_TRUE(fwtest::WaitUntil([] { return Slow::entered.load() == 1; }));
    EXPECT_TRUE(fwtest::WaitUntil([&] { return fast.Count() == 5; })) << "the fast one got everything";

    // Dropping the fast subscriber must not wait for the slow one's delivery.
    std::atomic<bool> done{false};
    // Unsubscribing on its own thread turns a blocked call into a failed check after five seconds
    // instead of a hung test.
    std::thread remover([&] {
        conduit.Unsubscribe(HandlerRecord(&Fast));
        done = true;
    });
    const bool returned = fwtest::WaitUntil([&] { return done.load(); }, std::chrono::seconds(5));
    // Set before the join, so that a remover stuck behind the slow delivery could finish.
    plat::SetEvent(Slow::release);
    remover.join();
    EXPECT_TRUE(returned);
    EXPECT_EQ(conduit.DownstreamCount(), 1u);
}

// Unsubscribes itself from the conduit while it is being called.
struct Leaving {
    static inline CEventConduit* conduit = nullptr;
    static inline std::atomic<int> calls{0};
    // -1 means not called yet, 0 refused, 1 left.
    static inline std::atomic<int> result{-1};
    static int Handle(std::intptr_t, std::intptr_t) {
        // Counted before result is stored, so whoever sees the result also sees the call.
        ++calls;
        result = conduit->Unsubscribe(HandlerRecord(&Leaving::Handle)) ? 1 : 0;
        return 0;
    }
};

TEST_F(ConduitTest, ASubscriberMayLeaveFromInsideItsDelivery) {
    auto* conduit = new CEventConduit();
    Leaving::conduit = conduit;
    Leaving::calls = 0;
    Leaving::result = -1;
    ASSERT_TRUE(conduit->Subscribe(HandlerRecord(&Leaving::Handle)));
    ASSERT_TRUE(conduit->Subscribe(HandlerRecord(&Fast)));
    ASSERT_TRUE(conduit->Start());
    int a = 0, b = 0;
    ASSERT_TRUE(conduit->Post(&a, 1));
    ASSERT_TRUE(fwtest::WaitUntil([] { return Leaving::result.load() != -1; }));
    EXPECT_EQ(Leaving::result.load(), 1);
    EXPECT_EQ(conduit->DownstreamCount(), 1u);
    ASSERT_TRUE(conduit->Post(&b, 1));
    ASSERT_TRUE(fwtest::WaitUntil([&] { return fast.Count() == 2; }));
    // Fast received both a and b, while the leaver saw only a.
    EXPECT_EQ(Leaving::calls.load(), 1);
    conduit->Delete();
}

TEST_F(ConduitTest, StopDropsEveryDownstream) {
    CMemoryConduit conduit;
    ASSERT_TRUE(conduit.Subscribe(HandlerRecord(&Fast)));
    ASSERT_TRUE(conduit.Subscribe(HandlerRecord(&Other)));
    ASSERT_TRUE(conduit.Start());
    conduit.Stop();
    EXPECT_TRUE(conduit.WaitStopped(5000));
    EXPECT_EQ(conduit.DownstreamCount(), 0u);
}

} // namespace
