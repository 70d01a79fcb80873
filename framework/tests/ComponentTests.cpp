// The component's interface table, links and error handler, and the state machine's notices.
#include "FakeSystemControl.h"
#include "TestSupport.h"

#include "framework/EventInterface.h"
#include "framework/QuelvaStateMachine.h"
#include "platform/Time.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

namespace {

// The state is static because a handler record is given a plain function without an object. The
// counter goes up last, so a test that has seen the new count also sees the matching arguments.
struct Recorder {
    static inline std::atomic<int> calls{0};
    static inline std::atomic<std::intptr_t> first{0};
    static inline std::atomic<std::intptr_t> second{0};
    static int Handle(std::intptr_t a, std::intptr_t b) {
        first = a;
        second = b;
        ++calls;
        return 0;
    }
    static void Reset() {
        calls = 0;
        first = 0;
        second = 0;
    }
};

// Takes one entry through its stages: declared, then given an inbound handler. Neither stage makes
// it callable, and the recorder's count of 0 confirms that nothing was invoked.
TEST(Component, CallInterfaceNeedsAnOutboundLink) {
    Recorder::Reset();
    CQuelvaComponent component;
    ASSERT_TRUE(component.AddInterface(u"{IFACE-1}"));
    EXPECT_FALSE(component.CallInterface(u"{IFACE-1}", 1, 2)) << "only declared";
    ASSERT_TRUE(component.SetInterfaceHandler(u"{IFACE-1}", HandlerRecord(&Recorder::Handle)));
    EXPECT_FALSE(component.CallInterface(u"{IFACE-1}", 1, 2)) << "an inbound handler is no outbound link";
    EXPECT_FALSE(component.CallInterface(u"{UNKNOWN}", 1, 2));
    EXPECT_EQ(Recorder::calls.load(), 0);

    // Starts out valid, so the false result below also shows that the entry's empty outbound link
    // replaced it.
    HandlerRecord out(&Recorder::Handle);
    EXPECT_FALSE(component.GetHandler(u"{IFACE-1}", out));
    EXPECT_TRUE(component.GetInterfaceHandler(CQuelvaID(u"{IFACE-1}", VersionRecord{})).IsValid());
}

// Adds the entry through a record, finds it by text and by ID object, removes it by text and then
// misses it through the record, so each form has to resolve to the same key.
TEST(Component, TextIdObjectAndRecordFormsReachTheSameEntry) {
    CQuelvaComponent component;
    DataRecordHeader record{};
    framework::CopyIdText(record.type, u"{REC}");
    ASSERT_TRUE(component.AddInterface(&record));

    CIFACEID* entry = nullptr;
    EXPECT_TRUE(component.FindInterface(u"{REC}", &entry, false));
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(component.FindInterface(CQuelvaID(u"{REC}", VersionRecord{}), nullptr, false));
    EXPECT_TRUE(component.RemoveInterface(u"{REC}"));
    // entry still holds the pointer from the earlier search, whose target is now deleted; the
    // failed search has to clear it.
    EXPECT_FALSE(component.FindInterface(&record, &entry, false));
    EXPECT_EQ(entry, nullptr) << "out is cleared first";
    EXPECT_FALSE(component.RemoveInterface(&record));
}

// The entry starts with the ID "Sink". Passing the interface object finds it through the instance
// name, and StoreLink then gives it the interface's ID, so the later search by the text "Sink"
// fails.
TEST(Component, EntryDeclaredUnderAnInterfaceNameTakesTheInterfaceId) {
    CQuelvaComponent component;
    CEventInterface events(u"Sink");
    ASSERT_TRUE(component.AddInterface(u"Sink"));
    ASSERT_TRUE(component.SetInterfaceHandler(events, HandlerRecord(&Recorder::Handle)));

    CIFACEID* entry = nullptr;
    ASSERT_TRUE(component.FindInterface(events, &entry, false));
    EXPECT_TRUE(entry->IsID(CEventInterface::kId));
    EXPECT_FALSE(component.FindInterface(u"Sink", nullptr, false)) << "the entry now answers to the ID";
    EXPECT_TRUE(component.GetInterfaceHandler(events).IsValid());
}

// The first call returns false and still leaves a link behind, which GetHandler then reads. The
// second interface has the error-report name but no table entry, so the two effects are checked
// apart.
TEST(Component, SetErrorHandlerLinksAMatchingEntryWhateverTheName) {
    Recorder::Reset();
    CQuelvaComponent component;
    CEventInterface other(u"{OTHER}");
    ASSERT_TRUE(component.AddInterface(u"{OTHER}"));
    EXPECT_FALSE(component.SetErrorHandler(&other)) << "not the error-report interface";
    HandlerRecord link;
    ASSERT_TRUE(component.GetHandler(u"{OTHER}", link));
    EXPECT_EQ(link.eventInterface, &other);

    CEventInterface errors(CQuelvaComponent::kErrorReportId);
    EXPECT_TRUE(component.SetErrorHandler(&errors));
    EXPECT_FALSE(component.SetErrorHandler(nullptr));
}

// Follows a call through the outbound link to the interface and on to its subscriber, with both
// arguments unchanged.
TEST(Component, CallInterfacePostsThroughALinkedInterface) {
    Recorder::Reset();
    CQuelvaComponent component;
    CEventInterface events(u"{LINKED}");
    ASSERT_TRUE(events.Subscribe(HandlerRecord(&Recorder::Handle)));
    ASSERT_TRUE(events.Start());
    ASSERT_TRUE(component.AddInterface(u"{LINKED}"));
    // Called for its linking effect; the result is false for this name and is not checked.
    component.SetErrorHandler(&events);

    int item = 0;
    ASSERT_TRUE(component.CallInterface(u"{LINKED}", reinterpret_cast<std::intptr_t>(&item), 12));
    // The call returns without the subscriber's result, so the test waits for the recorder before
    // it reads the arguments.
    ASSERT_TRUE(fwtest::WaitUntil([] { return Recorder::calls.load() == 1; }));
    EXPECT_EQ(Recorder::first.load(), reinterpret_cast<std::intptr_t>(&item));
    EXPECT_EQ(Recorder::second.load(), 12);
}

// The state machine answers to its own ID and to the component's, but a component does not answer
// to the thread's ID, although it derives from that class.
TEST(Component, IsAKnowsItsOwnIdAndTheComponentBase) {
    CQuelvaComponent component;
    CQuelvaStateMachine machine;
    struct Case {
        CQuelvaComponent* object;
        const char16_t* id;
        bool is;
    } cases[] = {
        {&component, CQuelvaComponent::kId, true},
        {&machine, CQuelvaComponent::kId, true},
        {&machine, CQuelvaStateMachine::kId, true},
        {&component, CQuelvaStateMachine::kId, false},
        {&component, CQuelvaThread::kId, false},
        {&component, nullptr, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.object->IsA(c.id), c.is);
    EXPECT_FALSE(component.AttachComponent(&machine));
}

// A machine that records every notice and can veto a state.
class RecordingMachine : public CQuelvaStateMachine {
public:
    // The notices are static because the handler receives the two states but no machine. Each test
    // therefore calls Reset before it creates its machine.
    RecordingMachine() { stateChangeHandler_ = HandlerRecord(&RecordingMachine::Notice, 0, 0); }
    // Stops the worker while this class's override and vetoed still exist.
    ~RecordingMachine() override { StopAndWait(); }

    static int Notice(std::intptr_t current, std::intptr_t previous) {
        std::lock_guard<std::mutex> guard(lock);
        notices.emplace_back(static_cast<int>(current), static_cast<int>(previous));
        return 0;
    }
    // The default of 99 is a state that no test requests, so nothing is vetoed until a test
    // changes it.
    bool CanChangeState(int, int requested) override { return requested != vetoed; }
    // Returns a copy made under the lock, so a test can inspect it while the worker adds more.
    static std::vector<std::pair<int, int>> Notices() {
        std::lock_guard<std::mutex> guard(lock);
        return notices;
    }
    static void Reset() {
        std::lock_guard<std::mutex> guard(lock);
        notices.clear();
    }

    static inline std::mutex lock;
    static inline std::vector<std::pair<int, int>> notices;
    int vetoed = 99;
};

// The machine begins in state 1, so asking for 1 changes nothing and triggers nothing. Start then
// requests 0, which announces the untouched pair (1, 1).
TEST(StateMachine, StartAnnouncesTheInitialState) {
    RecordingMachine::Reset();
    RecordingMachine machine;
    EXPECT_FALSE(machine.SetState(1)) << "no change";
    ASSERT_TRUE(machine.Start());
    ASSERT_TRUE(fwtest::WaitUntil([] { return RecordingMachine::Notices().size() == 1; }));
    EXPECT_EQ(RecordingMachine::Notices()[0], std::make_pair(1, 1));
}

TEST(StateMachine, ZeroReannouncesAndAVetoGivesNoNotice) {
    RecordingMachine::Reset();
    RecordingMachine machine;
    ASSERT_TRUE(machine.Start());
    // The start notice has to arrive first; otherwise the re-announcement could merge with it and
    // the count would stay at 1.
    ASSERT_TRUE(fwtest::WaitUntil([] { return RecordingMachine::Notices().size() == 1; }));

    EXPECT_FALSE(machine.SetState(0));
    ASSERT_TRUE(fwtest::WaitUntil([] { return RecordingMachine::Notices().size() == 2; }));
    EXPECT_EQ(RecordingMachine::Notices()[1], std::make_pair(1, 1));

    // The vetoed 8 returns before anything is stored or triggered. The next accepted change
    // therefore reports (6, 1), with 1 and not 8 as the previous state.
    machine.vetoed = 8;
    EXPECT_FALSE(machine.SetState(8));
    EXPECT_TRUE(machine.SetState(6));
    ASSERT_TRUE(fwtest::WaitUntil([] { return RecordingMachine::Notices().size() == 3; }));
    EXPECT_EQ(RecordingMachine::Notices()[2], std::make_pair(6, 1));
    EXPECT_EQ(machine.CurrentState(), 6);
}

// A machine whose worker is held in a handler, so that two changes land before it looks again.
class HeldMachine : public RecordingMachine {
public:
    // Registered before the worker starts, so no pause and restart is needed. The members the
    // handler uses are initialised before this body runs.
    HeldMachine() { holdEvent = AddEventHandler(this, &HeldMachine::Hold); }
    ~HeldMachine() override { StopAndWait(); }
    static int Hold(void* context, int, int) {
        auto* self = static_cast<HeldMachine*>(context);
        self->holding = true;
        // The 10 second limit lets the worker go on even if the test fails before it sets the
        // event.
        plat::WaitForSingleObject(self->release, 10000);
        return 0;
    }
    int holdEvent;
    std::atomic<bool> holding{false};
    plat::HANDLE release = plat::CreateEvent(true, false);
};

TEST(StateMachine, ChangesBeforeTheWorkerWakesGiveOneNoticeWithTheLatestPair) {
    RecordingMachine::Reset();
    HeldMachine machine;
    ASSERT_TRUE(machine.Start());
    ASSERT_TRUE(fwtest::WaitUntil([] { return RecordingMachine::Notices().size() == 1; }));
    ASSERT_TRUE(machine.TriggerEvent(machine.holdEvent));
    // Both changes have to come after the worker is inside Hold; earlier, it could announce 5 by
    // itself.
    ASSERT_TRUE(fwtest::WaitUntil([&] { return machine.holding.load(); }));
    // The pair goes from (1, 1) to (5, 1) and then to (7, 5). The state event is signalled twice
    // but wakes the worker once.
    EXPECT_TRUE(machine.SetState(5));
    EXPECT_TRUE(machine.SetState(7));
    plat::SetEvent(machine.release);
    ASSERT_TRUE(fwtest::WaitUntil([] { return RecordingMachine::Notices().size() >= 2; }));
    // Gives an unwanted third notice time to appear before the count is checked.
    plat::Sleep(200);
    const auto notices = RecordingMachine::Notices();
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[1], std::make_pair(7, 5));
    // The worker is stopped before the handle is closed, because Hold waits on it.
    machine.Stop();
    machine.WaitStopped(5000);
    plat::CloseHandle(machine.release);
}

} // namespace
