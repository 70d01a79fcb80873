// The connection manager: reports from any thread reach the sink on the GUI thread, in order,
// and the device folder's appearing and going is seen by the poll.
#include "DialogFixture.h"
#include "platform/gui/Messages.h"

namespace app::test {
namespace {

// Notes the calls a connection manager makes on its sink, so that the tests can check their order
// and their thread. One test reports from a second thread, the other lets the manager watch a
// folder. Both wait with WaitFor, which runs the event loop on the test's own thread.
struct RecordingSink : rapi::IDccManSink {
    std::vector<std::string> calls;
    bool allOnGuiThread = true;
    rapi::HRESULT Note(const char* name) {
        calls.push_back(name);
        // Once false it stays false, so a single call on a wrong thread is still seen at the end.
        allOnGuiThread = allOnGuiThread && plat::gui::IsGuiThread();
        return 0;
    }
    rapi::HRESULT OnLogIpAddr(rapi::DWORD) override { return Note("connected"); }
    rapi::HRESULT OnLogTerminated() override { return Note("terminated"); }
    rapi::HRESULT OnLogActive() override { return Note("active"); }
    rapi::HRESULT OnLogInactive() override { return Note("inactive"); }
    rapi::HRESULT OnLogAnswered() override { return Note("answered"); }
    rapi::HRESULT OnLogListen() override { return Note("listen"); }
    rapi::HRESULT OnLogDisconnection() override { return Note("disconnected"); }
    rapi::HRESULT OnLogError() override { return Note("error"); }
};

TEST(ConnectionManager, ReportsFromAnyThreadArriveOnTheGuiThreadInOrder) {
    plat::gui::TestApplication();
    rapi::DccMan manager;
    auto sink = std::make_shared<RecordingSink>();
    const rapi::DWORD cookie = manager.Advise(sink);
    EXPECT_NE(cookie, 0u);
    // The reporting thread has ended before the wait begins, so delivery must not depend on it.
    std::thread([&] {
        manager.ReportConnection(true);
        manager.ReportConnection(false);
        manager.ReportConnection(true);
    }).join();
    ASSERT_TRUE(WaitFor([&] { return sink->calls.size() == 3; }));
    EXPECT_EQ(sink->calls, (std::vector<std::string>{"connected", "disconnected", "connected"}));
    EXPECT_TRUE(sink->allOnGuiThread);
    EXPECT_TRUE(manager.IsConnected());
    EXPECT_TRUE(manager.Unadvise(cookie));
    manager.ReportConnection(false);
    // The condition is never true: this just runs events for 100 ms, time for an unwanted fourth
    // call to show up.
    WaitFor([] { return false; }, 100);
    EXPECT_EQ(sink->calls.size(), 3u);
}

TEST(ConnectionManager, ThePollFollowsTheDeviceFolder) {
    plat::gui::TestApplication();
    const fs::path device = ScratchFolder() / "device";
    plat::SetRoot(plat::Root::Device, device);
    rapi::DccMan manager;
    auto sink = std::make_shared<RecordingSink>();
    manager.Advise(sink);
    manager.Watch(10);
    // The folder is missing from the start, which is no change, so nothing may be reported.
    WaitFor([] { return false; }, 100);
    EXPECT_TRUE(sink->calls.empty());
    fs::create_directories(device);
    ASSERT_TRUE(WaitFor([&] { return sink->calls.size() == 1; }));
    fs::remove_all(device);
    ASSERT_TRUE(WaitFor([&] { return sink->calls.size() == 2; }));
    EXPECT_EQ(sink->calls, (std::vector<std::string>{"connected", "disconnected"}));
    EXPECT_TRUE(sink->allOnGuiThread);
}

} // namespace
} // namespace app::test
