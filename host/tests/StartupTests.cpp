// The host's start-up, system start, handlers and shut-down, run as a library against the tests'
// UI module and the recording services.
#include "HostStartupFixture.h"
#include "RecordingServices.h"
#include "fakeui/FakeUiIds.h"
#include "framework/FactoryClient.h"
#include "framework/QelFactory.h"
#include "framework/QuelvaThread.h"
#include "host/HostServices.h"
#include "host/QuelvaApp.h"
#include "platform/Module.h"
#include "platform/Text.h"
#include "platform/gui/ScriptedPrompter.h"
#include "platform/gui/TestApplication.h"
#include "shell/QuelvaUIInterface.h"

#include <QWidget>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

namespace {

// A normal start with the analyser UI's module present, checked in two stages: what holds as soon
// as Start returns, and what holds once the system start running beside it is over.
TEST_F(HostStartup, AnalyserUiComesFromItsModuleAndTheSystemStartsWithTheFlags) {
    ASSERT_TRUE(Start(u"QLVA73UI SIM"));
    CQuelvaUIInterface* ui = app_->UiComponent();
    ASSERT_NE(ui, nullptr);
    EXPECT_NE(app_->UiModule(), nullptr);
    // The host's ID replaces the one the module's component gave itself.
    EXPECT_EQ(std::u16string(ui->GetID()), kFakeUiId);
    // The value UI start flags take from SIM; the same 0x40 must reach the system as "StartSystem
    // 0x40" below, so the UI and the system run with equal flags.
    EXPECT_EQ(ui->GetStartFlags(), 0x40);
    EXPECT_TRUE(ui->WaitStarted(0));
    ASSERT_NE(app_->MainThread(), nullptr);
    EXPECT_TRUE(app_->MainThread()->IsRunning());
    EXPECT_EQ(app_->MainWindow(), ui->GetMainWindow());
    EXPECT_FALSE(ui->GetMainWindow()->isHidden());

    // Start returns without waiting for the system start to end, so the measurement control and
    // the later log entries can be read only after this wait.
    ASSERT_TRUE(app_->WaitSystemStartDone(kWaitMs));
    EXPECT_EQ(ui->GetMeasurementControl(), hosttest::TheMeasurementControl());
    const auto log = Recorder::Instance().Log();
    const std::vector<std::string> order = {"StartLogger 0", "RegisterUI K-73 UI", "StartSystem 0x40",
                                            "GetSystemInterface", "DA.Prepare", "DA.Begin",
                                            "RaiseEvent " + U8(kSystemStartedEventId) + " 1"};
    // Starts at -1 so that a first step found at index 0 still counts as later. Each step need
    // only come after the one before it; other entries may lie between them.
    int last = -1;
    for (const std::string& step : order) {
        const int at = IndexOf(log, step);
        EXPECT_GT(at, last) << step;
        last = at;
    }
    // A missing module would leave a report and a built-in UI in the log, so both lists being
    // empty shows that the module's own UI was used.
    EXPECT_TRUE(Recorder::Instance().Entries("SubmitReport").empty());
    EXPECT_TRUE(Recorder::Instance().Entries("CreateBuiltInUI").empty());
    EXPECT_TRUE(BoxTexts().empty());
}

// One command line and whether the host must then subscribe to error reports in order to show the
// fatal box itself.
struct SubscriptionCase {
    const char16_t* line;
    bool fatalBox;
    // The analyser UI's module file is missing, so the built-in dialog UI runs instead.
    bool analyserModuleMissing = false;
};

class HostSubscriptions : public HostStartup, public ::testing::WithParamInterface<SubscriptionCase> {};

// The subscriptions are compared as a whole list, so their order, their flags and the absence of
// further ones matter. The first two are expected for any UI, the error report with flag 1 only
// where fatalBox is set.
TEST_P(HostSubscriptions, FatalBoxOnlyWithoutTheAnalyserUi) {
    host::HostOptions options = Options();
    // The switch on the command line stays the same and just the file behind the first table row
    // cannot be found, which separates the UI asked for from the UI that really runs.
    if (GetParam().analyserModuleMissing) options.uiTable[0].moduleFile = u"NoSuchModule.ui";
    ASSERT_TRUE(Start(GetParam().line, std::move(options)));
    std::vector<std::string> subscribed;
    for (const auto& s : Recorder::Instance().Subscriptions()) {
        // The owner is what subscriptions are removed by, so one registered under another pointer
        // would outlive the application object's clean-up.
        EXPECT_EQ(s.owner, app_.get());
        subscribed.push_back(U8(s.eventId.c_str()) + " " + std::to_string(s.flag));
    }
    std::vector<std::string> expected = {U8(kPublishRequestEventId) + " 0", U8(kPublisherAvailableEventId) + " 0"};
    if (GetParam().fatalBox) expected.push_back(U8(kErrorReportEventId) + " 1");
    EXPECT_EQ(subscribed, expected);
    EXPECT_TRUE(Recorder::Instance().Has("Hub.SetMainWindow null"));
}

// The first and last case share the line QLVA73UI but expect opposite results: the choice follows
// the UI that was created, not the switch.
INSTANTIATE_TEST_SUITE_P(Choices, HostSubscriptions,
                         ::testing::Values(SubscriptionCase{u"QLVA73UI", false}, SubscriptionCase{u"QELMBUI", true},
                                           SubscriptionCase{u"", true}, SubscriptionCase{u"QLVA73UI", true, true}));

TEST_F(HostStartup, NcliKeepsTheMeasurementControlFromTheUi) {
    ASSERT_TRUE(Start(u"QLVA73UI NCLI"));
    // The checks below are for things that must not happen, and they prove nothing until the
    // system start has ended.
    ASSERT_TRUE(app_->WaitSystemStartDone(kWaitMs));
    EXPECT_TRUE(Recorder::Instance().Has("StartSystem 0x100"));
    EXPECT_TRUE(Recorder::Instance().Entries("Engine.GetMeasurementControl").empty());
    EXPECT_EQ(app_->UiComponent()->GetMeasurementControl(), nullptr);
}

TEST_F(HostStartup, HideUiHidesTheMainWindowAndStillRunsTheLoop) {
    ASSERT_TRUE(Start(u"HIDEUI QLVA73UI"));
    ASSERT_NE(app_->MainWindow(), nullptr);
    EXPECT_TRUE(app_->MainWindow()->isHidden());
    // The window being hidden must not hold the services back. StartSystem may be logged after
    // Start has returned, hence a wait and not a plain look at the log.
    EXPECT_TRUE(Recorder::Instance().WaitFor("StartSystem", kWaitMs));
}

TEST_F(HostStartup, DebugSetsTheDebugFlagOfEveryCreatedComponent) {
    ASSERT_TRUE(Start(u"QLVA73UI DEBUG"));
    EXPECT_TRUE(static_cast<CQuelva*>(app_->UiComponent())->debug);
    EXPECT_TRUE(app_->MainThread()->debug);
}

// The module of the requested UI does not exist here. Comparing with one-element lists checks both
// the text and that the report and the fallback each happen exactly once.
TEST_F(HostStartup, MissingModuleIsReportedOnceAndTheDialogUiFollows) {
    ASSERT_TRUE(Start(u"QELKITERZUI"));
    EXPECT_EQ(Recorder::Instance().Entries("SubmitReport"),
              std::vector<std::string>{"SubmitReport 4 3 " + U8(host::kHostSourceId) + " Error creating object: KITE-RZ UI"});
    EXPECT_EQ(Recorder::Instance().Entries("CreateBuiltInUI"),
              std::vector<std::string>{"CreateBuiltInUI {7BE64A35-7F5A-4be8-B1D8-7C30B0B5EB86} Dialog UI 0"});
    // The built-in UI is not registered again.
    EXPECT_TRUE(Recorder::Instance().Entries("RegisterUI").empty());
    EXPECT_NE(app_->UiComponent(), nullptr);
    // The built-in UI is handed out by the system control and not loaded from a file, so the host
    // holds no UI module.
    EXPECT_EQ(app_->UiModule(), nullptr);
}

// With no UI switch there is no failed attempt to report; this is what sets the case apart from
// the missing module above, though both end with the same UI.
TEST_F(HostStartup, WithoutUiSwitchTheDialogUiComesAtOnceWithoutAReport) {
    ASSERT_TRUE(Start(u"SIM"));
    EXPECT_EQ(Recorder::Instance().Entries("CreateBuiltInUI").size(), 1u);
    EXPECT_TRUE(Recorder::Instance().Entries("SubmitReport").empty());
    EXPECT_NE(app_->UiComponent(), nullptr);
}

// A start that must fail, with the one message box it shows. touchesSystem covers both ends: a
// system whose logger was started must be shut down, and one never reached must not be.
struct FailureCase {
    const char* name;
    Scenario scenario;
    bool firstInstance;
    const char16_t* box;
    // Whether the system control was reached at all.
    bool touchesSystem;
};

class HostStartFailures : public HostStartup, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(HostStartFailures, EndWithTheirMessageAndANonZeroCode) {
    const FailureCase& c = GetParam();
    // The scenario has to be set before Start, because the services consult it while the host is
    // starting.
    Recorder::Instance().Reset(c.scenario);
    // This UI has no module, so the host falls back to the built-in one; with builtInUi false that
    // fails too, leaving no UI at all.
    EXPECT_FALSE(Start(u"QELKITERZUI SIM", Options(), c.firstInstance));
    EXPECT_NE(app_->StartFailureCode(), 0);
    EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{c.box});
    EXPECT_TRUE(Recorder::Instance().Entries("StartSystem").empty());
    // The shut-down entry is written on exit, so it can be judged only after this call.
    Exit();
    EXPECT_EQ(Recorder::Instance().Has("StartLogger 0"), c.touchesSystem);
    EXPECT_EQ(Recorder::Instance().Has("ShutdownSystem"), c.touchesSystem);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostStartFailures,
    ::testing::Values(
        FailureCase{"SecondInstance", Scenario{}, false, u"Another Corvath NDT application is running.", false},
        FailureCase{"NoSystemControl", Scenario{.controlMissing = true}, true, u"Failed to create system interface",
                    false},
        FailureCase{"NoUserInterface", Scenario{.builtInUi = false}, true, u"Failed to create user interface", true}),
    [](const auto& info) { return std::string(info.param.name); });

// Unlike the failures above, a failing logger is not fatal: the box is shown, Start still returns
// true and the system start runs to its end.
TEST_F(HostStartup, FailingLoggerIsShownAndStartUpGoesOn) {
    Recorder::Instance().Reset(Scenario{.startLogger = plat::E_FAIL});
    EXPECT_TRUE(Start(u"QLVA73UI"));
    EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{u"Failed to start logger"});
    EXPECT_TRUE(app_->WaitSystemStartDone(kWaitMs));
}

TEST_F(HostStartup, LateUiIsReportedAndStartUpGoesOnWithIt) {
    // Set before Start because the UI is made in there. The second argument makes the UI late,
    // while the first, used further down, makes it run to completion.
    ConfigureUi()(0, 1);
    EXPECT_TRUE(Start(u"QLVA73UI"));
    EXPECT_EQ(Recorder::Instance().Entries("SubmitReport"),
              std::vector<std::string>{"SubmitReport 4 3 " + U8(host::kHostSourceId) + " UI failed to start after 1.0 sec."});
    EXPECT_TRUE(app_->WaitSystemStartDone(kWaitMs));
}

// Two waits run out in turn and each is reported: the first after 1.0 sec., the second after the
// 300 ms limit set here, giving 1.0 + 0.3 = 1.3 sec. The start then fails before StartSystem is
// called.
TEST_F(HostStartup, MainThreadThatNeverRunsEndsTheStartWithReports) {
    host::HostOptions options = Options();
    options.mainThreadId = kLazyThreadId;
    options.mainThreadStartLimitMs = 300;
    EXPECT_FALSE(Start(u"QLVA73UI", std::move(options)));
    EXPECT_NE(app_->StartFailureCode(), 0);
    const std::string prefix = "SubmitReport 4 3 " + U8(host::kHostSourceId) + " >>> Main thread - LazyThread failed to start after ";
    EXPECT_EQ(Recorder::Instance().Entries("SubmitReport"),
              (std::vector<std::string>{prefix + "1.0 sec.", prefix + "1.3 sec."}));
    EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{u"Failed to start system"});
    EXPECT_TRUE(Recorder::Instance().Entries("StartSystem").empty());
}

TEST_F(HostStartup, FailedSystemStartIsAFatalReportAndRaisesNoStartedEvent) {
    Recorder::Instance().Reset(Scenario{.startSystem = plat::E_FAIL});
    // The start goes on to its loop although the system will fail, since that result is known only
    // later; the failure therefore shows as a report with code -1 and severity 2, not as a false
    // return.
    ASSERT_TRUE(Start(u"QLVA73UI"));
    ASSERT_TRUE(app_->WaitSystemStartDone(kWaitMs));
    EXPECT_EQ(Recorder::Instance().Entries("ReportError"),
              std::vector<std::string>{"ReportError -1 Failed to start system 2 none 0"});
    EXPECT_TRUE(Recorder::Instance().Entries("RaiseEvent").empty());
    EXPECT_TRUE(Recorder::Instance().Entries("DA.").empty());
    // The system object and the measurement control come whatever the start's result.
    EXPECT_TRUE(Recorder::Instance().Has("GetSystemInterface"));
    EXPECT_EQ(app_->UiComponent()->GetMeasurementControl(), hosttest::TheMeasurementControl());
}

TEST_F(HostStartup, MissingEngineModuleOnlyLeavesTheMeasurementControlOut) {
    Recorder::Instance().Reset(Scenario{.engineMissing = true});
    ASSERT_TRUE(Start(u"QLVA73UI"));
    ASSERT_TRUE(app_->WaitSystemStartDone(kWaitMs));
    // The started event must still be raised: a missing engine costs the UI its measurement
    // control but does not count as a failed system start.
    EXPECT_TRUE(Recorder::Instance().WaitFor("RaiseEvent", kWaitMs));
    EXPECT_EQ(app_->UiComponent()->GetMeasurementControl(), nullptr);
    Exit();
    // Looked at after the exit so that it covers shut-down as well, which must leave out
    // Engine.Terminate when there is no engine.
    EXPECT_TRUE(Recorder::Instance().Entries("Engine.").empty());
}

TEST_F(HostStartup, ShutDownRunsInItsOrderAndReturnsTheLoopCode) {
    ASSERT_TRUE(Start(u"QLVA73UI"));
    ASSERT_TRUE(app_->WaitSystemStartDone(kWaitMs));
    // The log's length before the exit marks where the shut-down's own entries begin.
    const std::size_t before = Recorder::Instance().Log().size();
    // ExitInstance is called directly here to see its return value, so the fixture is told that
    // the exit has been done.
    exited_ = true;
    EXPECT_EQ(app_->ExitInstance(7), 7);
    const auto all = Recorder::Instance().Log();
    const std::vector<std::string> exit(all.begin() + static_cast<long>(before), all.end());
    // The exact list allows no other call in between. Subscriptions go first, so no event arrives
    // while the rest is taken down, and the system goes last because the steps before it still use
    // its services.
    EXPECT_EQ(exit, (std::vector<std::string>{"UnsubscribeAll", "DA.End", "Engine.Terminate", "System.Flush",
                                              "ShutdownSystem"}));
    // Nothing reaches the application object after shut-down.
    EXPECT_TRUE(Recorder::Instance().Subscriptions().empty());
    // The system stop ends the main thread, and with it the worker of the system start.
    EXPECT_TRUE(app_->MainThread()->WaitStopped(kWaitMs));
}

TEST_F(HostStartup, CachedServicesAreReleasedWithTheApplicationObject) {
    ASSERT_TRUE(Start(u"QLVA73UI"));
    // These calls make sure both services are cached. A count of 1 each afterwards is the cache's
    // own reference; the test receives none that it would have to release.
    ASSERT_NE(host::GetInstrument(true), nullptr);
    ASSERT_NE(host::GetLogger(true), nullptr);
    EXPECT_EQ(hosttest::InstrumentReferences(), 1);
    EXPECT_EQ(hosttest::LoggerReferences(), 1);
    DestroyApp();
    // Released while the factory module is still held, not by static holders at program end.
    EXPECT_EQ(hosttest::InstrumentReferences(), 0);
    EXPECT_EQ(hosttest::LoggerReferences(), 0);
}

TEST_F(HostStartup, UiThatRunsToCompletionEndsWithTheMainThreadWithoutSubscriptions) {
    ConfigureUi()(1, 0);
    // A UI that runs to completion keeps Start from returning until the main thread ends, so the
    // stop has to come from a second thread. It waits for StartSystem so that the stop does not
    // cut the system start short.
    std::thread stopper([] {
        // The system's shut-down (here: its stop handle) ends every framework thread.
        if (Recorder::Instance().WaitFor("StartSystem", kWaitMs)) plat::SetEvent(Recorder::Instance().StopEvent());
    });
    EXPECT_FALSE(Start(u"QLVA73UI"));
    // Start is checked with EXPECT so that this line is reached even on failure: destroying a
    // thread that was not joined would end the whole test program.
    stopper.join();
    // Start returned false, yet the code is 0: that tells a UI that has finished its work from a
    // start that failed.
    EXPECT_EQ(app_->StartFailureCode(), 0);
    EXPECT_TRUE(Recorder::Instance().Subscriptions().empty());
    EXPECT_EQ(app_->MainWindow(), nullptr);
}

// The count of messages is followed through four events: a request with no publisher known gives
// 0, the first publisher 1, the second still 1, and a further request 2.
TEST_F(HostStartup, VersionIsPublishedOnceAPublisherIsKnownAndTheFirstPublisherStays) {
    ASSERT_TRUE(Start(u"QELMBUI"));
    Recorder& rec = Recorder::Instance();
    // Both events live on the stack with a count of 1 for the test itself, and Release never
    // deletes them, so a count above 1 would be a reference the host holds.
    hosttest::PublisherEvent first(3, 4, 5, 77), second(9, 9, 9, 99);
    QelObject* request = hosttest::NewErrorReport(0, u"", 0);  // any event object will do

    rec.Deliver(kPublishRequestEventId, request);
    EXPECT_TRUE(rec.VersionMessages().empty());
    rec.Deliver(kPublisherAvailableEventId, &first);
    ASSERT_EQ(rec.VersionMessages().size(), 1u);
    rec.Deliver(kPublisherAvailableEventId, &second);
    EXPECT_EQ(rec.VersionMessages().size(), 1u);
    // The refused publisher is back at the test's own reference; the host kept nothing of it.
    EXPECT_EQ(second.References(), 1);
    rec.Deliver(kPublishRequestEventId, request);
    request->Release();

    const auto messages = rec.VersionMessages();
    ASSERT_EQ(messages.size(), 2u);
    for (const auto& m : messages) {
        EXPECT_EQ(std::vector<int>(m.host, m.host + 6), (std::vector<int>{2, 0, 0, 1, 6, 2007}));
        // Major, minor and build come from the first event, and so does the data value 77. The
        // last three numbers equal the host's, as the event supplies none of its own.
        EXPECT_EQ(std::vector<int>(m.publisher, m.publisher + 6), (std::vector<int>{3, 4, 5, 1, 6, 2007}));
        EXPECT_EQ(m.data, 77);
    }
    EXPECT_EQ(rec.Entries("Post " + U8(kQelVersionInfoMessageId) + " 0 0").size(), 2u);
    DestroyApp();
    // The accepted event is held until the application object goes, so it must be destroyed before
    // the stack object is.
    EXPECT_EQ(first.References(), 1);
}

TEST_F(HostStartup, FatalReportShowsTheBoxAndEndsTheLoopWithItsCode) {
    // A UI other than the analyser's is needed, because with that one the host does not subscribe
    // to error reports and the delivery below would reach nobody.
    ASSERT_TRUE(Start(u"QELMBUI"));
    QelErrorReport* warning = hosttest::NewErrorReport(-5, u"just a warning", 3);
    QelErrorReport* fatal = hosttest::NewErrorReport(-1, u"Failed to start system", 2);
    Recorder::Instance().Deliver(kErrorReportEventId, warning);
    // Severity 3 must pass without a box or an end; severity 2, delivered next, causes both.
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_TRUE(loopEnds_.empty());
    Recorder::Instance().Deliver(kErrorReportEventId, fatal);
    warning->Release();
    fatal->Release();
    ASSERT_EQ(prompter_->Boxes().size(), 1u);
    EXPECT_EQ(prompter_->Boxes()[0].text, u"Fatal error:\nFailed to start system\n\nExiting application");
    EXPECT_EQ(prompter_->Boxes()[0].caption, u"Error");
    // With a main window present the loop is ended with the report's code and the process is left
    // to finish normally, which is why processEnds_ stays empty.
    EXPECT_EQ(loopEnds_, std::vector<int>{-1});
    EXPECT_TRUE(processEnds_.empty());
}

TEST_F(HostStartup, FatalReportBeforeAnyMainWindowEndsTheProcessNonZero) {
    // The object is made but never started, so there is no main window and no loop to end; the
    // host must end the process instead, and not with the report's code of 0.
    app_ = std::make_unique<host::CQuelvaApp>(Options());
    QelErrorReport* fatal = hosttest::NewErrorReport(0, u"lost", 2);
    app_->ShowFatalErrorBox(fatal, 0);
    fatal->Release();
    EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{u"Fatal error:\nlost\n\nExiting application"});
    ASSERT_EQ(processEnds_.size(), 1u);
    EXPECT_NE(processEnds_[0], 0);
}

TEST_F(HostStartup, AFatalEndNeverLeavesWithAStatusOfZero) {
    // The exit status keeps the low eight bits of the code.
    for (int reportCode : {0, 256, -256, 512}) {
        // Emptied in each round so that the size check below counts this round's end alone.
        processEnds_.clear();
        app_ = std::make_unique<host::CQuelvaApp>(Options());
        QelErrorReport* fatal = hosttest::NewErrorReport(reportCode, u"lost", 2);
        app_->ShowFatalErrorBox(fatal, 0);
        fatal->Release();
        ASSERT_EQ(processEnds_.size(), 1u) << reportCode;
        EXPECT_NE(processEnds_[0] & 0xFF, 0) << reportCode;
        DestroyApp();
    }
}

} // namespace
