// The event, memory and data interfaces: queueing, delivery order, subscriptions, copies and the
// data records' checks.
#include "DeliveryLog.h"
#include "FakeSystemControl.h"
#include "TestSupport.h"

#include "framework/DataInterface.h"
#include "framework/QuelvaComponent.h"
#include "platform/Time.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Drives the event, memory and data interfaces from posting to delivery and checks what
// subscribers receive. Tests subscribe a free function, start the interface and post; the function
// writes each delivery to the running fixture's log, which it reaches through a global pointer.
// Delivery runs apart from the posting, so a test first waits for the log to reach a count and
// then reads the entries. Where something must not arrive, a short sleep gives it time to show up
// before the count is checked.
DeliveryLog* g_log = nullptr;
// Off by default because most tests post the address of an int with an unrelated size, such as 9,
// and copying that many bytes would read past it.
bool g_copyBytes = false;

// Needs a live fixture: g_log is null outside SetUp and TearDown.
int Record(std::intptr_t item, std::intptr_t size) {
    g_log->Add(item, size, g_copyBytes);
    return 0;
}
// A second function address, since subscribing Record twice is refused as a duplicate.
int RecordAgain(std::intptr_t item, std::intptr_t size) { return Record(item, size); }

class InterfaceTest : public testing::Test {
protected:
    // The flag is a global and outlives a test, so it is reset here; otherwise the memory test
    // would leave copying on for the tests after it.
    void SetUp() override {
        g_log = &log;
        g_copyBytes = false;
    }
    // Interfaces are locals of the test body and are destroyed before this runs, so the pointer
    // outlasts them.
    void TearDown() override { g_log = nullptr; }
    // Succeeds on too many entries as well, so a test that wants an exact number must compare the
    // count afterwards.
    bool WaitFor(std::size_t count) {
        return fwtest::WaitUntil([&] { return log.Count() >= count; });
    }
    DeliveryLog log;
};

// A data record with its type text and total size.
std::vector<unsigned char> MakeRecord(const char16_t* type, std::uint32_t total, std::size_t allocated = 0) {
    // With allocated at 0 the buffer matches the length field; a separate value lets the record
    // lie about itself, such as a length of 5000 on 200 bytes.
    std::vector<unsigned char> bytes(allocated ? allocated : total, 0);
    DataRecordHeader header{};
    framework::CopyIdText(header.type, type);
    header.totalSize = total;
    // The cap keeps a buffer smaller than the header, such as 50 bytes, from being overrun; it
    // then gets a cut-off header.
    std::memcpy(bytes.data(), &header, std::min(sizeof(header), bytes.size()));
    // The bytes after the header hold their own index modulo 256, so byte 200 is 200 and byte 299
    // is 43.
    for (std::size_t i = kDataRecordHeaderBytes; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(i);
    return bytes;
}

// Post's result tells whether the dispatch was signalled, not whether the item was kept: both
// early posts return false, yet their items are delivered.
TEST_F(InterfaceTest, ItemsPostedBeforeTheStartArriveInOrderWithTheFirstDispatch) {
    CEventInterface events;
    ASSERT_TRUE(events.Subscribe(HandlerRecord(&Record)));
    int a = 0, b = 0, c = 0;
    EXPECT_FALSE(events.Post(&a, 1)) << "no dispatch event before the start";
    EXPECT_FALSE(events.Post(&b, 2));
    EXPECT_EQ(events.QueueOperation(CEventInterface::kCount, 0, 0), 2) << "but the items stay queued";
    ASSERT_TRUE(events.Start());
    EXPECT_TRUE(events.Post(&c, 3));
    ASSERT_TRUE(WaitFor(3));
    const auto got = log.Entries();
    ASSERT_EQ(got.size(), 3u);
    const int* expected[] = {&a, &b, &c};
    // The sizes were posted as 1, 2 and 3, so entry i must carry i + 1; this checks the order
    // independently of the pointers.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(got[i].item, reinterpret_cast<std::intptr_t>(expected[i])) << "the poster's own pointer";
        EXPECT_EQ(got[i].size, i + 1);
    }
}

TEST_F(InterfaceTest, RestartsKeepTheOneDispatchEvent) {
    CEventInterface events;
    ASSERT_TRUE(events.Subscribe(HandlerRecord(&Record)));
    ASSERT_TRUE(events.Start());
    const int dispatch = events.DispatchEventNumber();
    ASSERT_NE(dispatch, 0);
    int items[40] = {};
    for (int i = 0; i < 40; ++i) {
        // Every other round the worker is stopped first; the others start a running worker.
        if (i % 2 == 1) {
            events.Stop();
            // Stop only asks for the end; without this wait the next Start could still meet the
            // old worker and the round would not test a restart.
            ASSERT_TRUE(events.WaitStopped(5000));
        }
        ASSERT_TRUE(events.Start()) << "start " << i;
        ASSERT_TRUE(events.WaitStarted(5000));
        EXPECT_EQ(events.DispatchEventNumber(), dispatch) << "start " << i;
        EXPECT_TRUE(events.Post(&items[i], i));
    }
    ASSERT_TRUE(WaitFor(40));
    EXPECT_EQ(log.Count(), 40u) << "each item once: no second dispatch event runs the queue";
    // The thread's other user events are all still free: 61 minus the dispatch event.
    int added = 0;
    // Fills the table until it refuses. Had each of the 20 restarts added another dispatch event,
    // only 40 numbers would be left instead of 60.
    while (events.AddEventHandler(nullptr, [](void*, int, int) { return 0; }) != CQuelvaThread::kNoEvent)
        ++added;
    EXPECT_EQ(added, 60);
}

TEST_F(InterfaceTest, ItemsWithoutSubscribersAreDropped) {
    CEventInterface events;
    ASSERT_TRUE(events.Start());
    int early = 0, late = 0;
    ASSERT_TRUE(events.Post(&early, 4));
    // The queue must be empty before the subscription, or the early item could still reach the new
    // subscriber.
    ASSERT_TRUE(fwtest::WaitUntil([&] { return events.QueueOperation(CEventInterface::kCount, 0, 0) == 0; }));
    ASSERT_TRUE(events.Subscribe(HandlerRecord(&Record)));
    ASSERT_TRUE(events.Post(&late, 5));
    ASSERT_TRUE(WaitFor(1));
    // WaitFor returns at the first entry; the pause lets a wrongly kept early item arrive too.
    plat::Sleep(50);
    const auto got = log.Entries();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].item, reinterpret_cast<std::intptr_t>(&late));
}

// For a plain callback the extra numbers do not count: (2, 2) is refused after (1, 1), and a
// record without numbers removes the one subscribed with (1, 1).
TEST_F(InterfaceTest, SubscriptionRules) {
    CEventInterface events;
    EXPECT_FALSE(events.Subscribe(HandlerRecord{})) << "no callback";
    EXPECT_TRUE(events.Subscribe(HandlerRecord(&Record, 1, 1)));
    EXPECT_FALSE(events.Subscribe(HandlerRecord(&Record, 2, 2))) << "same handler";
    EXPECT_TRUE(events.Subscribe(HandlerRecord(&RecordAgain)));
    EXPECT_TRUE(events.Unsubscribe(HandlerRecord(&Record)));
    EXPECT_FALSE(events.Unsubscribe(HandlerRecord(&Record)));
}

// Record is subscribed to the second interface alone, so its entry proves that the item passed
// through both, with pointer and size unchanged.
TEST_F(InterfaceTest, ChainedInterfaceGetsEveryItem) {
    CEventInterface first, second;
    ASSERT_TRUE(second.Subscribe(HandlerRecord(&Record)));
    ASSERT_TRUE(first.Subscribe(second.GetSubscriber()));
    ASSERT_TRUE(first.Start());
    ASSERT_TRUE(second.Start());
    int item = 0;
    ASSERT_TRUE(first.Post(&item, 9));
    ASSERT_TRUE(WaitFor(1));
    EXPECT_EQ(log.Entries()[0].item, reinterpret_cast<std::intptr_t>(&item));
    EXPECT_EQ(log.Entries()[0].size, 9);
}

// Connect looks for the handler that the component stores under the interface's name; an interface
// without a name is looked up under its class ID. A null component or a missing handler gives
// false.
TEST_F(InterfaceTest, ConnectNeedsTheComponentsInboundHandler) {
    CQuelvaComponent component;
    CEventInterface named(u"{NAMED}");
    CEventInterface unnamed;
    EXPECT_FALSE(named.Connect(&component));
    EXPECT_FALSE(named.Connect(nullptr));
    ASSERT_TRUE(component.SetInterfaceHandler(u"{NAMED}", HandlerRecord(&Record)));
    EXPECT_TRUE(named.Connect(&component));
    EXPECT_FALSE(unnamed.Connect(&component)) << "nothing stored for the interface's own ID";
    ASSERT_TRUE(component.SetInterfaceHandler(CEventInterface::kId, HandlerRecord(&Record)));
    EXPECT_TRUE(unnamed.Connect(&component));

    ASSERT_TRUE(named.Start());
    int item = 0;
    // The delivery shows that Connect really subscribed the stored handler.
    ASSERT_TRUE(named.Post(&item, 1));
    EXPECT_TRUE(WaitFor(1));
}

TEST_F(InterfaceTest, InitializeNamesTheInterface) {
    CEventInterface events;
    // The name travels as an integer that holds the address of the text.
    EXPECT_EQ(events.Initialize(reinterpret_cast<std::intptr_t>(u"Renamed")), 0);
    EXPECT_TRUE(events.IsName(u"Renamed"));
}

TEST_F(InterfaceTest, MemoryInterfaceDeliversACopyAndFreesIt) {
    // The delivered block is freed afterwards, so the log has to take the bytes during the call.
    g_copyBytes = true;
    CMemoryInterface memory;
    ASSERT_TRUE(memory.Subscribe(HandlerRecord(&Record)));
    ASSERT_TRUE(memory.Start());
    char item[] = "payload";
    ASSERT_TRUE(memory.Post(item, sizeof(item)));
    // Overwrites the poster's buffer straight after the post; an interface that had kept the
    // pointer could deliver "changed". Both words take 8 bytes with their terminator.
    std::memcpy(item, "changed", sizeof(item));
    ASSERT_TRUE(WaitFor(1));
    const auto got = log.Entries()[0];
    EXPECT_NE(got.item, reinterpret_cast<std::intptr_t>(item));
    EXPECT_EQ(got.bytes, std::string("payload", sizeof(item)));
    // Polled because the entry is logged from inside the delivery, when the item may still count
    // as queued.
    EXPECT_TRUE(fwtest::WaitUntil([&] { return memory.QueueOperation(CEventInterface::kCount, 0, 0) == 0; }));
}

// A record is accepted when its type equals the interface's name and its own length covers the
// header and fits the posted size. Size 0 means unknown and skips the comparison with the size,
// but an absurd length is still refused.
TEST_F(InterfaceTest, DataInterfaceChecksTypeAndLength) {
    CDataInterface data(u"X");
    ASSERT_TRUE(data.Subscribe(HandlerRecord(&Record)));
    ASSERT_TRUE(data.Start());
    const std::uint32_t header = kDataRecordHeaderBytes;

    struct Case {
        const char* what;
        const char16_t* type;
        std::uint32_t total;     // the record's own length field
        std::size_t allocated;   // bytes behind the record
        std::int32_t size;       // the size handed to Post
        bool accepted;
    } cases[] = {
        {"matching type", u"X", 200, 200, 200, true},
        {"own length counts, not the size", u"X", 150, 300, 300, true},
        {"size unknown", u"X", 180, 180, 0, true},
        {"exactly the header", u"X", header, header, static_cast<std::int32_t>(header), true},
        {"other type", u"Y", 200, 200, 200, false},
        {"shorter than its header", u"X", header - 1, 200, 200, false},
        {"zero length", u"X", 0, 200, 200, false},
        {"longer than the memory handed in", u"X", 5000, 200, 200, false},
        {"memory smaller than a header", u"X", 50, 50, 50, false},
        {"negative size", u"X", 200, 200, -1, false},
        {"absurd length, size unknown", u"X", 0xFFFFFFF0u, 200, 0, false},
    };
    std::size_t expected = 0;
    for (const Case& c : cases) {
        auto record = MakeRecord(c.type, c.total, c.allocated);
        EXPECT_EQ(data.Post(record.data(), c.size), c.accepted) << c.what;
        if (c.accepted) {
            ++expected;
            // Waiting in each round makes the last log entry belong to this case. The size
            // delivered is the record's own length: 150 for the record posted with 300.
            ASSERT_TRUE(WaitFor(expected)) << c.what;
            EXPECT_EQ(log.Entries().back().size, static_cast<std::intptr_t>(c.total)) << c.what;
        }
    }
    EXPECT_FALSE(data.Post(nullptr, 200));
    // The refused records come last in the table, so a wrongly queued one gets time to arrive
    // before the count is compared.
    plat::Sleep(50);
    EXPECT_EQ(log.Count(), expected);

    // Without the filter a record of type Y passes, though the same type was refused above.
    data.SetNameFilter(false);
    auto other = MakeRecord(u"Y", 120);
    EXPECT_TRUE(data.Post(other.data(), 120)) << "filter off";
}

// A subscriber that unsubscribes itself (and a later one) while it is being called.
struct SelfRemoving {
    // The callback receives only item and size, so the interface must be set here before the first
    // post.
    static inline CEventInterface* target = nullptr;
    static int Handle(std::intptr_t item, std::intptr_t size) {
        Record(item, size);
        target->Unsubscribe(HandlerRecord(&SelfRemoving::Handle));
        target->Unsubscribe(HandlerRecord(&RecordAgain));
        return 0;
    }
};

// Item a is logged once, by the first subscriber, which then removes both. A delivery that walked
// an old copy of the list would still call RecordAgain and log a twice; b finds no subscriber and
// is dropped.
TEST_F(InterfaceTest, UnsubscribingFromInsideTheDeliveryIsSafe) {
    CEventInterface events;
    SelfRemoving::target = &events;
    ASSERT_TRUE(events.Subscribe(HandlerRecord(&SelfRemoving::Handle)));
    ASSERT_TRUE(events.Subscribe(HandlerRecord(&RecordAgain)));
    ASSERT_TRUE(events.Start());
    int a = 0, b = 0;
    ASSERT_TRUE(events.Post(&a, 1));
    ASSERT_TRUE(events.Post(&b, 2));
    ASSERT_TRUE(WaitFor(1));
    ASSERT_TRUE(fwtest::WaitUntil([&] { return events.QueueOperation(CEventInterface::kCount, 0, 0) == 0; }));
    plat::Sleep(50);
    EXPECT_EQ(log.Count(), 1u) << "the removed later subscriber is not called in the same pass";
    EXPECT_FALSE(events.Unsubscribe(HandlerRecord(&SelfRemoving::Handle)));
}

} // namespace
