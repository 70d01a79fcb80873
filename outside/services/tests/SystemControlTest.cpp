// System control, error reporter, engine module and engine: start and shut-down with their
// events, the shared stop handle, flags from settings, error reports on the hub, data records.
#include "TestContext.h"
#include "VersionInfoMessage.h"
#include "framework/QuelvaComponent.h"
#include "interfaces/QelMessages.h"
#include "platform/Kernel.h"
#include "platform/gui/Messages.h"
#include <QObject>
#include <cstring>
#include <fstream>
#include <memory>

namespace {
// Turns events into lines of text, so that a test can compare content and order in one step. The
// handlers are static and get the object back through the owner pointer given to Subscribe, so the
// object must stay alive until it is unsubscribed. The mutex allows for handlers that run on
// another thread than the test.
struct Seen {
    std::mutex mutex;
    std::vector<std::u16string> entries;
    static void OnStatus(void* owner, QelObject* event) {
        // The cast is unchecked: it holds only because each handler is subscribed to the id of its
        // own event type. Pairing a handler with another id would read the object as the wrong
        // type.
        auto* e = static_cast<QelSystemStatusEvent*>(event);
        Add(owner, plat::Format(u"status 0x%X %d", e->GetStatusWord(), e->GetProgress()));
    }
    static void OnState(void* owner, QelObject* event) {
        Add(owner, plat::Format(u"state %d", static_cast<QelSystemStateChangedEvent*>(event)->GetState()));
    }
    static void OnError(void* owner, QelObject* event) {
        auto* r = static_cast<QelErrorReport*>(event);
        Add(owner, plat::Format(u"error %d %d %s %s", r->GetCode(), r->GetSeverity(),
                                r->GetSourceId().c_str(), r->GetText().c_str()));
    }
    // The text is complete before the lock is taken, so the lock covers nothing but the append.
    static void Add(void* owner, std::u16string text) {
        auto* self = static_cast<Seen*>(owner);
        std::lock_guard lock(self->mutex);
        self->entries.push_back(std::move(text));
    }
};
} // namespace

class SystemControlTest : public ServicesTest {
protected:
    QelPtr<QelSystemControl> Control() { return Get<QelSystemControl>(kQelSystemControlId); }
    // All three subscriptions use the same owner, which lets Drain remove them with one call. It
    // has to run before the action under test, or the first events are missed.
    void Subscribe(Seen& seen) {
        auto hub = Get<QelEventHub>(kQelEventHubId);
        hub->Subscribe(kSystemStatusEventId, &seen, &Seen::OnStatus, 1);
        hub->Subscribe(kSystemStateChangedEventId, &seen, &Seen::OnState, 1);
        hub->Subscribe(kErrorReportEventId, &seen, &Seen::OnError, 1);
    }
    // Flush comes first, so that events still queued are delivered; unsubscribing before it would
    // lose them. After this call no handler adds to the entries, and the test reads them without
    // the lock.
    void Drain(Seen& seen) {
        auto hub = Get<QelEventHub>(kQelEventHubId);
        ASSERT_EQ(plat::S_OK, hub->Flush(10000));
        hub->UnsubscribeAll(&seen);
    }
};

TEST_F(SystemControlTest, EveryRegisteredThreadGetsTheStopHandleThatShutdownSignals) {
    auto control = Control();
    plat::HANDLE a = control->RegisterThread(101);
    plat::HANDLE b = control->RegisterThread(102);
    ASSERT_NE(nullptr, a);
    // Both threads get one shared handle, so a single signal reaches them all.
    EXPECT_EQ(a, b);
    EXPECT_EQ(2, control->GetRegisteredThreadCount());
    // A timeout of 0 only asks for the state: the handle must not be set before the shutdown.
    EXPECT_EQ(plat::WAIT_TIMEOUT, plat::WaitForSingleObject(a, 0));

    // Waits in a second thread, to check that the shutdown wakes a thread already blocked on the
    // handle and not only one that looks afterwards. The limit of ten seconds turns a missing
    // signal into a failure instead of a hang.
    std::thread waiter([&] { EXPECT_EQ(plat::WAIT_OBJECT_0, plat::WaitForSingleObject(a, 10000)); });
    ASSERT_EQ(plat::S_OK, control->ShutdownSystem());
    waiter.join();
    EXPECT_EQ(plat::WAIT_OBJECT_0, plat::WaitForSingleObject(a, 0)); // stays set: late threads end at once
    // A thread that registers after the shutdown gets the same handle, already set.
    EXPECT_EQ(a, control->RegisterThread(103));
    EXPECT_EQ(plat::S_OK, control->UnregisterThread(101));
    EXPECT_EQ(plat::S_FALSE, control->UnregisterThread(101));
    // 101, 102 and 103 were registered and 101 was removed, which leaves 2; the second removal of
    // 101 changed nothing.
    EXPECT_EQ(2, control->GetRegisteredThreadCount());
}

TEST_F(SystemControlTest, StartingTheSystemAnnouncesItReady) {
    Seen seen;
    Subscribe(seen);
    auto control = Control();
    ASSERT_EQ(plat::S_OK, control->StartLogger(0));
    ASSERT_EQ(plat::S_OK, control->StartSystem(kSwitchSim | kSwitchNoHardware));
    EXPECT_EQ(plat::S_FALSE, control->StartSystem(0)); // already running
    EXPECT_TRUE(control->IsSystemRunning());
    // The second start passed 0, so this also shows that a refused start does not overwrite the
    // flags of the running system.
    EXPECT_EQ(kSwitchSim | kSwitchNoHardware, control->GetStartFlags());
    Drain(seen);
    // The comparison is exact: the ready status with its progress of 100 comes before the state
    // change, and the second start adds no event.
    EXPECT_EQ((std::vector<std::u16string>{u"status 0x1000 100", u"state 0"}), seen.entries);

    QelPtr<QelSystem> system;
    ASSERT_EQ(plat::S_OK, control->GetSystemInterface(system.Out()));
    EXPECT_EQ(Get<QelSystem>(kQelSystemId).Get(), system.Get());

    auto engineModule = Get<QelEngineModule>(kQelEngineModuleId);
    QelPtr<QelSystemStatus> status;
    ASSERT_EQ(plat::S_OK, engineModule->GetSystemStatus(status.Out()));
    EXPECT_EQ(kSystemStatusReady, status->GetStatusWord());
    // The status object is read again after this, because the shutdown has to take the word from
    // ready back to 0.
    control->ShutdownSystem();
    ASSERT_EQ(plat::S_OK, engineModule->GetSystemStatus(status.Out()));
    EXPECT_EQ(0u, status->GetStatusWord());
    EXPECT_FALSE(control->IsSystemRunning());
}

TEST_F(SystemControlTest, TheStartedSystemPublishesItsVersionAndLogsTheHosts) {
    // The host's part: keep the publisher, answer the publish request with a version message.
    struct Host {
        // The handlers are static, so the hub they answer through has to be reachable from the
        // owner. It is set before the first subscription.
        QelEventHub* hub = nullptr;
        std::mutex mutex;
        std::vector<std::u16string> seen;
        static void OnAvailable(void* owner, QelObject* event) {
            auto* self = static_cast<Host*>(owner);
            auto* publisher = static_cast<QelPublisherAvailableEvent*>(event);
            std::lock_guard lock(self->mutex);
            self->seen.push_back(plat::Format(u"publisher %d.%d.%d", publisher->GetMajorVersion(),
                                              publisher->GetMinorVersion(), publisher->GetBuildNumber()));
        }
        static void OnRequest(void* owner, QelObject*) {
            auto* self = static_cast<Host*>(owner);
            {
                // The lock covers only the list and ends with the inner block, so the message
                // below is posted without holding it.
                std::lock_guard lock(self->mutex);
                self->seen.push_back(u"request");
            }
            // The answer is posted from inside a handler, while the hub is still delivering the
            // request. It is therefore a new event in the queue, and the test needs another flush
            // to see its effect.
            auto message = QelPtr<VersionInfoMessage>::Adopt(new VersionInfoMessage());
            message->SetHostVersion(2, 0, 0, 1, 6, 2007);
            message->SetPublisherVersion(2, 0, 0, 1, 6, 2007);
            self->hub->Post(message.Get(), 1, 0);
        }
    };
    auto hub = Get<QelEventHub>(kQelEventHubId);
    Host host;
    host.hub = hub.Get();
    hub->Subscribe(kPublisherAvailableEventId, &host, &Host::OnAvailable, 0);
    hub->Subscribe(kPublishRequestEventId, &host, &Host::OnRequest, 0);
    ASSERT_EQ(plat::S_OK, Control()->StartSystem(0));
    ASSERT_EQ(plat::S_OK, hub->Flush(10000));
    ASSERT_EQ(plat::S_OK, hub->Flush(10000)); // the answer posted from the handler
    hub->UnsubscribeAll(&host);
    EXPECT_EQ((std::vector<std::u16string>{u"publisher 2.0.0", u"request"}), host.seen);
    // The log is the proof that the answer arrived: the host version set as 2, 0, 0 with 1, 6,
    // 2007 must appear there as "2.0.0 1/6/2007".
    std::ifstream log(folder_ / LoggerService::kLogFileName);
    std::string all((std::istreambuf_iterator<char>(log)), {});
    EXPECT_NE(std::string::npos, all.find("Host version 2.0.0 1/6/2007")) << all;
}

TEST(SystemControlFailure, AStartWithoutADatabaseFailsAndReportsWhy) {
    const auto folder = TestFolder();
    // Creates an ordinary file and then uses its path as the context's folder. No database can be
    // created beneath a file, so the start fails on any machine without changing access rights.
    std::ofstream(folder / "plain-file") << "x";
    auto ctx = MakeContext(folder / "plain-file");
    Seen seen;
    {
        // The inner block releases the hub and the control before the context is taken down below
        // it.
        auto hub = ctx->Get<QelEventHub>(kQelEventHubId);
        hub->Subscribe(kSystemStatusEventId, &seen, &Seen::OnStatus, 1);
        hub->Subscribe(kErrorReportEventId, &seen, &Seen::OnError, 1);
        auto control = ctx->Get<QelSystemControl>(kQelSystemControlId);
        EXPECT_TRUE(plat::Failed(control->StartSystem(0)));
        EXPECT_FALSE(control->IsSystemRunning());
        ASSERT_EQ(plat::S_OK, hub->Flush(10000));
        hub->UnsubscribeAll(&seen);
    }
    // This context is made outside the fixture, so the test takes it down itself: the services
    // first, then the context's hold on itself.
    ctx->ReleaseAll();
    ctx->self.reset();
    // Stops the test if the number is wrong, because the next checks index both entries.
    ASSERT_EQ(2u, seen.entries.size());
    // A search from the end that may only match at position 0 is a test for a prefix. Code,
    // severity and source are fixed, while the rest of the report's text is left open. The error
    // has to come before the status, so that the reason is known when the failure is announced.
    EXPECT_EQ(0u, seen.entries[0].rfind(u"error -1 3 {7D36778B-8587-41bf-AC09-B28144FD50BE}", 0));
    EXPECT_EQ(u"status 0x40000 0", seen.entries[1]);
}

TEST_F(SystemControlTest, PlatformAndOptionFlagsAreSettings) {
    auto control = Control();
    // First the answers with no setting written: grade selection is on by default, the other two
    // are off.
    EXPECT_FALSE(control->IsEmbeddedPlatform());
    EXPECT_TRUE(control->IsGradeSelectionEnabled());
    EXPECT_FALSE(control->IsOptionEnabled(3));
    auto system = Get<QelSystem>(kQelSystemId);
    // The settings change while the control exists, and the checks below expect the new values
    // without a restart, so the control must not keep them from its creation.
    system->SetSettingInt(u"system", u"SystemControl", u"EmbeddedPlatform", 1);
    system->SetSettingInt(u"system", u"SystemControl", u"GradeSelection", 0);
    // The number passed to IsOptionEnabled is part of the setting's name: option 3 is read from
    // "Option3".
    system->SetSettingInt(u"system", u"SystemControl", u"Option3", 1);
    system->SetSettingInt(u"system", u"SystemControl", u"EightFilters", 1);
    EXPECT_TRUE(control->IsEmbeddedPlatform());
    EXPECT_FALSE(control->IsGradeSelectionEnabled());
    EXPECT_TRUE(control->IsOptionEnabled(3));
    EXPECT_TRUE(control->HasEightFilters());
    EXPECT_FALSE(control->IsBeamRangeGradingEnabled());

    // Without a GUI in this process the built-in UI cannot come up: E_NOTIMPL when its module is
    // missing, E_FAIL when the module has no component to give; either way nothing is handed out.
    QelObject* ui = reinterpret_cast<QelObject*>(0x1);
    // The pointer starts with a dummy value that is not null, so the null check below shows that
    // the call clears its output even when it fails. The dummy must not be dereferenced.
    const plat::HRESULT hr =
        control->CreateBuiltInUI(u"{7BE64A35-7F5A-4be8-B1D8-7C30B0B5EB86}", nullptr, u"Dialog UI", 0, &ui);
    EXPECT_TRUE(hr == plat::E_NOTIMPL || hr == plat::E_FAIL) << hr;
    EXPECT_EQ(nullptr, ui);
}

TEST_F(SystemControlTest, MessagesGoToTheMainWindowAsMessageBoxRequests) {
    // Has two base classes: the control is given the QObject, and the messages arrive through
    // MessageTarget.
    struct Window : QObject, plat::gui::MessageTarget {
        std::vector<std::pair<unsigned, std::u16string>> got;
        plat::gui::LRESULT OnMessage(unsigned message, plat::gui::WPARAM wParam,
                                     plat::gui::LPARAM lParam) override {
            EXPECT_EQ(0u, wParam);
            // The message carries a bare pointer to the text. Copying it during the call means the
            // test does not depend on how long the sender keeps it.
            got.emplace_back(message, reinterpret_cast<const char16_t*>(lParam));
            return 1;
        }
    } window;
    auto control = Control();
    EXPECT_EQ(plat::S_FALSE, control->ShowMessage(u"before a window")); // logged only
    // The cast picks the QObject base explicitly. With two bases, the address of one part need not
    // be the address of the other.
    ASSERT_EQ(plat::S_OK, control->SetMainWindow(static_cast<QObject*>(&window), 0x411, 0x412));
    EXPECT_EQ(plat::S_OK, control->ShowMessage(u"Калибровка завершена"));
    // Takes the window off again, so that the control holds no pointer to it when it goes out of
    // scope. From here a message has no receiver, as before the window was set.
    control->SetMainWindow(nullptr, 0, 0);
    EXPECT_EQ(plat::S_FALSE, control->ShowMessage(u"after"));
    // Of the three messages only the one sent while the window was set arrived, under the first of
    // the two numbers registered with it.
    ASSERT_EQ(1u, window.got.size());
    EXPECT_EQ(0x411u, window.got[0].first);
    EXPECT_EQ(u"Калибровка завершена", window.got[0].second);
}

TEST_F(SystemControlTest, ErrorReportsArePostedAndLogged) {
    Seen seen;
    Subscribe(seen);
    auto reporter = Get<QelErrorReporter>(kQelErrorReporterId);
    ASSERT_EQ(plat::S_OK, reporter->ReportError(-920, u"Прибор отключён", 3, kQelInstrumentId, 0));
    // Text and source may be null and are reported as empty strings. That is why the expected line
    // "error 4 3  " ends in two spaces: one before the empty source and one before the empty text.
    ASSERT_EQ(plat::S_OK, reporter->ReportError(4, nullptr, 3, nullptr, 0));
    // A null report is refused and posts nothing; the exact list below would show a third entry.
    EXPECT_EQ(plat::E_POINTER, reporter->SubmitReport(nullptr));
    Drain(seen);
    EXPECT_EQ((std::vector<std::u16string>{
                  u"error -920 3 {E0D30871-F0DB-4c3b-8141-43C9229580CA} Прибор отключён", u"error 4 3  "}),
              seen.entries);
    std::ifstream log(folder_ / LoggerService::kLogFileName);
    std::string all((std::istreambuf_iterator<char>(log)), {});
    EXPECT_NE(std::string::npos, all.find("Прибор отключён"));
}

TEST_F(SystemControlTest, TheEngineChecksDataRecordLengths) {
    auto engineModule = Get<QelEngineModule>(kQelEngineModuleId);
    QelPtr<QelEngine> engine;
    ASSERT_EQ(plat::S_OK, engineModule->GetEngine(engine.Out()));
    EXPECT_EQ(engine.Get(), engineModule->GetEngineInterface());

    // Holds 1156 bytes, the longest length that is accepted below.
    std::vector<std::uint8_t> record(644 + 512, 0);
    struct Case {
        std::uint32_t length;
        plat::HRESULT expected;
    } cases[] = {{644, plat::S_OK},
                 {1156, plat::S_OK},
                 {131, plat::E_INVALIDARG},
                 {0, plat::E_INVALIDARG},
                 {kDataRecordMaxSize + 1, plat::E_INVALIDARG}};
    for (const Case& c : cases) {
        std::memcpy(record.data() + kDataRecordLengthOffset, &c.length, 4);
        EXPECT_EQ(c.expected, engine->SendRecord(record.data())) << c.length;
    }
    EXPECT_EQ(plat::E_POINTER, engine->SendRecord(nullptr));
    const auto taken = static_cast<EngineService*>(engine.Get())->TakeRecords();
    ASSERT_EQ(2u, taken.size());
    EXPECT_EQ(644u, taken[0].size());
    EXPECT_EQ(1156u, taken[1].size());

    EXPECT_EQ(-1, engine->GetActiveModeId());
    Get<QelModeManager>(kQelModeManagerId)->SetCurrentMode(kModeSoil, -1);
    EXPECT_EQ(kModeSoil, engine->GetActiveModeId());
    QelPtr<QelMode> active;
    ASSERT_EQ(plat::S_OK, engineModule->GetActiveMode(active.Out()));
    EXPECT_EQ(kModeSoil, active->GetModeId());

    // The simulated instrument's measurement control: vacuum monitoring by its switch, a camera
    // and a collimator.
    QelPtr<QelMeasurementControl> control;
    ASSERT_EQ(plat::S_OK, engineModule->GetMeasurementControl(control.Out()));
    EXPECT_TRUE(control->HasCamera());
    EXPECT_TRUE(control->HasCollimator());
    EXPECT_FALSE(control->IsVacuumEnabled());
    Get<QelSystem>(kQelSystemId)->SetSetting(u"Instrument", u"system", u"VacuumMonitoring", u"1", true);
    EXPECT_TRUE(control->IsVacuumEnabled());
    EXPECT_NE(control->GetStatusText().find(u"SN: SIM-7300-0001"), std::u16string::npos);
    engineModule->SetBusy(true);
    EXPECT_TRUE(engineModule->IsBusy());
    ASSERT_EQ(plat::S_OK, engineModule->Terminate());
    EXPECT_EQ(QEL_E_NOT_RUNNING, engineModule->GetEngine(engine.Out()));
    QelPtr<QelMeasurementControl> after;
    EXPECT_EQ(QEL_E_NOT_RUNNING, engineModule->GetMeasurementControl(after.Out()));
    EXPECT_FALSE(engineModule->IsBusy());
}

TEST_F(SystemControlTest, ACleanShutdownLeavesNoJournalBesideTheDatabases) {
    auto control = Control();
    ASSERT_EQ(plat::S_OK, control->StartSystem(kSwitchSim));
    auto system = Get<QelSystem>(kQelSystemId);
    ASSERT_EQ(plat::S_OK, system->SetSettingInt(u"user", u"UI", u"LastMode", 5));
    std::u16string serial;
    ASSERT_EQ(plat::S_OK, system->GetAnalyzerSerialNumber(serial));  // the simulated instrument's
    auto journals = [&] {
        int found = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
            const std::string name = entry.path().filename().string();
            if (name.ends_with("-wal") || name.ends_with("-shm")) ++found;
        }
        return found;
    };
    ASSERT_GT(journals(), 0);
    ASSERT_EQ(plat::S_OK, control->ShutdownSystem());
    EXPECT_EQ(journals(), 0);
    // What was written is there when the system opens its databases again.
    EXPECT_EQ(5, system->GetSettingInt(u"user", u"UI", u"LastMode", -1));
}

TEST_F(SystemControlTest, TheInstrumentAnnouncesItselfAtTheStartAndAtEveryChange) {
    struct Info {
        std::mutex lock;
        std::vector<std::u16string> seen;
        static void On(void* owner, QelObject* event) {
            auto* self = static_cast<Info*>(owner);
            auto* info = static_cast<QelInstrumentInfoEvent*>(event);
            std::lock_guard guard(self->lock);
            self->seen.push_back(plat::Format(u"%u %s %u %u", unsigned(info->GetInfoCode()),
                                              info->GetSerialNumber().c_str(), unsigned(info->GetStatusFlags()),
                                              unsigned(info->GetVacuumPressure())));
        }
    } info;
    auto hub = Get<QelEventHub>(kQelEventHubId);
    hub->Subscribe(kInstrumentInfoEventId, &info, &Info::On, 1);
    auto instrument = Get<QelInstrument>(kQelInstrumentId);
    ASSERT_EQ(plat::S_OK, Control()->StartSystem(kSwitchSim));
    EXPECT_EQ(plat::S_OK, instrument->SetLidOpen(true));
    EXPECT_EQ(plat::S_FALSE, instrument->SetLidOpen(true));  // no change, no announcement
    EXPECT_EQ(plat::S_OK, instrument->SetVacuumPressure(150));
    EXPECT_EQ(plat::E_INVALIDARG, instrument->SetVacuumPressure(0x10000));
    EXPECT_EQ(plat::S_OK, instrument->SetSerialNumber(u" K73-0042 "));
    EXPECT_EQ(plat::E_INVALIDARG, instrument->SetSerialNumber(u" "));
    ASSERT_EQ(plat::S_OK, hub->Flush(10000));
    hub->UnsubscribeAll(&info);
    EXPECT_EQ((std::vector<std::u16string>{u"100 SIM-7300-0001 0 65535", u"100 SIM-7300-0001 128 65535",
                                           u"100 SIM-7300-0001 128 150", u"100 K73-0042 128 150"}),
              info.seen);
    // The serial number is a setting of the instrument's.
    std::u16string stored;
    Get<QelSystem>(kQelSystemId)->GetSettingWString(u"Instrument", u"system", u"SerialNumber", stored);
    EXPECT_EQ(stored, u"K73-0042");
}

// A registered UI is offered the services at the start that follows, and only then: the host
// may delete it after its run, and a later start must not reach it.
TEST_F(SystemControlTest, ARegisteredUiIsOfferedTheServicesOnlyAtTheNextStart) {
    struct CountingUi final : CQuelvaComponent {
        std::vector<std::u16string> offered;
        bool AttachComponent(QelObject* component) override {
            offered.push_back(component ? u"service" : u"none");
            return true;
        }
    };
    auto control = Control();
    auto first = std::make_unique<CountingUi>();
    ASSERT_EQ(plat::S_OK, control->RegisterUI(first.get(), u"first"));
    ASSERT_EQ(plat::S_OK, control->StartSystem(kSwitchSim));
    EXPECT_EQ(first->offered, (std::vector<std::u16string>(3, u"service")));  // system, instrument, engine
    ASSERT_EQ(plat::S_OK, control->ShutdownSystem());
    first->offered.clear();

    // Started again without a new registration: nobody is offered anything.
    ASSERT_EQ(plat::S_OK, control->StartSystem(kSwitchSim));
    EXPECT_TRUE(first->offered.empty());
    ASSERT_EQ(plat::S_OK, control->ShutdownSystem());

    // The next run's UI registers and is offered; the old one is not.
    auto second = std::make_unique<CountingUi>();
    ASSERT_EQ(plat::S_OK, control->RegisterUI(second.get(), u"second"));
    ASSERT_EQ(plat::S_OK, control->StartSystem(kSwitchSim));
    EXPECT_EQ(second->offered.size(), 3u);
    EXPECT_TRUE(first->offered.empty());
    ASSERT_EQ(plat::S_OK, control->ShutdownSystem());
}
