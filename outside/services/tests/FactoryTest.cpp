// The service module under the real factory: it registers every service, each service is one
// singleton for every caller, "-SINGLETON_NO_CREATE" only finds existing ones, and the services
// reach each other through the factory.
#include "TestContext.h"
#include "common/Folders.h"
#include "framework/FactoryClient.h"
#include "interfaces/QelAnalysisResult.h"
#include "interfaces/QelMeasurementEngine.h"
#include "interfaces/QelMessages.h"
#include "interfaces/QelNamedValueSet.h"
#include "interfaces/QelVersionInfo.h"
#include "platform/Files.h"
#include "platform/Registry.h"
#include <cstdlib>
#include <thread>

namespace {
QelObject* Create(const std::u16string& id) {
    QelObject* out = nullptr;
    return plat::Succeeded(QelCreateObjectClient(id.c_str(), &out)) ? out : nullptr;
}

void UseScratchFolders() {
    static const std::filesystem::path folder = TestFolder();
    plat::SetRoot(plat::Root::Data, folder);
    plat::SetRoot(plat::Root::Settings, folder / "settings");
}

struct ModeEvents {
    std::mutex mutex;
    std::vector<int> modes;
    static void OnMode(void* owner, QelObject* event) {
        auto* self = static_cast<ModeEvents*>(owner);
        std::lock_guard lock(self->mutex);
        self->modes.push_back(static_cast<QelModeChangedEvent*>(event)->GetModeId());
    }
};
} // namespace

TEST(ServiceFactory, OneSingletonPerServiceAndNoCreateOnlyFindsIt) {
    UseScratchFolders();
    const std::u16string instrument = kQelInstrumentId;

    // Nothing has created the instrument yet: the look-up finds nothing and creates nothing.
    EXPECT_EQ(nullptr, Create(instrument + kQelNoCreateSuffix));
    EXPECT_EQ(nullptr, Create(instrument + kQelNoCreateSuffix));

    QelObject* first = Create(instrument);
    ASSERT_NE(nullptr, first);
    QelObject* found = Create(instrument + kQelNoCreateSuffix);
    EXPECT_EQ(first, found);
    EXPECT_TRUE(static_cast<QelInstrument*>(found)->IsSimulated());
    found->Release();
    first->Release();
    // The factory keeps its own reference: the singleton outlives its callers' releases.
    QelObject* again = Create(instrument + kQelNoCreateSuffix);
    EXPECT_EQ(first, again);
    if (again) again->Release();
}

TEST(ServiceFactory, ConcurrentCallersShareEachService) {
    UseScratchFolders();
    const char16_t* services[] = {kQelSystemControlId, kQelSystemId,        kQelModeManagerId,
                                  kQelEngineModuleId,  kQelEngineId,        kQelEventHubId,
                                  kQelLoggerId,        kQelErrorReporterId, kQelInstrumentId};
    for (const char16_t* id : services) {
        QelObject* seen[8] = {};
        std::vector<std::thread> callers;
        for (int t = 0; t < 8; ++t)
            callers.emplace_back([&, t] { seen[t] = Create(id); });
        for (auto& c : callers)
            c.join();
        ASSERT_NE(nullptr, seen[0]) << plat::ToUtf8(id);
        EXPECT_TRUE(plat::EqualsNoCase(seen[0]->GetID(), id));
        for (QelObject* s : seen) {
            EXPECT_EQ(seen[0], s) << plat::ToUtf8(id);
            if (s) s->Release();
        }
    }
    // Object classes are not singletons: each create is a new object of that class.
    for (const char16_t* id : {kQelErrorReportId, kUserMessageId, kUiRequestId, kSelectModeMessageId,
                               kModeRefreshMessageId, kQelNamedValueSetId, kQelVersionInfoMessageId}) {
        QelObject* a = Create(id);
        QelObject* b = Create(id);
        ASSERT_NE(nullptr, a) << plat::ToUtf8(id);
        ASSERT_NE(nullptr, b) << plat::ToUtf8(id);
        EXPECT_NE(a, b);
        EXPECT_TRUE(plat::EqualsNoCase(a->GetID(), id));
        a->Release();
        b->Release();
    }
}

TEST(ServiceFactory, ServicesReachEachOtherThroughTheFactory) {
    UseScratchFolders();
    auto control =
        QelPtr<QelSystemControl>::Adopt(static_cast<QelSystemControl*>(Create(kQelSystemControlId)));
    auto system = QelPtr<QelSystem>::Adopt(static_cast<QelSystem*>(Create(kQelSystemId)));
    auto hub = QelPtr<QelEventHub>::Adopt(static_cast<QelEventHub*>(Create(kQelEventHubId)));
    auto modes = QelPtr<QelModeManager>::Adopt(static_cast<QelModeManager*>(Create(kQelModeManagerId)));
    ASSERT_TRUE(control && system && hub && modes);

    QelPtr<QelSystem> fromControl;
    ASSERT_EQ(plat::S_OK, control->GetSystemInterface(fromControl.Out()));
    EXPECT_EQ(system.Get(), fromControl.Get());
    ASSERT_EQ(plat::S_OK, control->StartSystem(kSwitchSim));
    EXPECT_TRUE(system->IsDatabaseReady());

    // The mode manager announces on the same hub the factory hands out.
    ModeEvents events;
    hub->Subscribe(kModeChangedEventId, &events, &ModeEvents::OnMode, 0);
    auto* select = static_cast<QelSelectModeMessage*>(Create(kSelectModeMessageId));
    ASSERT_NE(nullptr, select);
    select->SetModeId(kModeLeadPaint);
    hub->Post(select, 1, 0);
    select->Release();
    ASSERT_EQ(plat::S_OK, hub->Flush(10000));
    ASSERT_EQ(plat::S_OK, hub->Flush(10000));
    hub->UnsubscribeAll(&events);
    EXPECT_EQ(std::vector<int>{kModeLeadPaint}, events.modes);

    // The settings live in the settings folder the installation names.
    system->SetSettingInt(u"user", u"UI", u"LastMode", kModeLeadPaint);
    system->Flush();
    const std::u16string settings =
        common::ReadInstallationFolder(u"SettingsDirectory", common::SettingsFolderFallback());
    EXPECT_TRUE(std::filesystem::exists(plat::NativePath(settings) / "Quelva.sdf"));
    control->ShutdownSystem();
}

namespace {
struct ResultEvents {
    std::mutex mutex;
    std::vector<QelPtr<QelAnalysisResult>> results;
    static void OnResult(void* owner, QelObject* event) {
        auto* self = static_cast<ResultEvents*>(owner);
        auto* result = static_cast<QelAnalysisResult*>(event);
        result->AddRef();
        std::lock_guard lock(self->mutex);
        self->results.push_back(QelPtr<QelAnalysisResult>::Adopt(result));
    }
};

// One test started by the test command as the UI posts it (a user message made by the factory),
// run to its end; the results announced meanwhile are in events. The engine started with the
// system, null when there is none.
QelPtr<QelMeasurementEngine> RunOneTest(QelEventHub* hub, const char16_t* name, ResultEvents& events) {
    hub->Subscribe(kAnalysisResultEventId, &events, &ResultEvents::OnResult, 1);
    auto* message = static_cast<QelUserMessage*>(Create(kUserMessageId));
    if (!message) return {};
    message->SetCode(kTestCommandStart);
    message->SetText(name);
    hub->Post(message, 1, 0);
    message->Release();
    auto engine = QelPtr<QelMeasurementEngine>::Adopt(
        static_cast<QelMeasurementEngine*>(Create(std::u16string(kQelMeasurementEngineId) + kQelNoCreateSuffix)));
    const bool ran = engine && hub->Flush(10000) == plat::S_OK && engine->WaitIdle(60000) == plat::S_OK &&
                     hub->Flush(10000) == plat::S_OK;
    hub->UnsubscribeAll(&events);
    return ran ? engine : QelPtr<QelMeasurementEngine>();
}
} // namespace

TEST(ServiceFactory, AStartedSystemMeasuresAndTheDataPagesLoadTheResultThroughTheFactory) {
    UseScratchFolders();
    auto system = QelPtr<QelSystem>::Adopt(static_cast<QelSystem*>(Create(kQelSystemId)));
    auto control = QelPtr<QelSystemControl>::Adopt(static_cast<QelSystemControl*>(Create(kQelSystemControlId)));
    auto modes = QelPtr<QelModeManager>::Adopt(static_cast<QelModeManager*>(Create(kQelModeManagerId)));
    auto hub = QelPtr<QelEventHub>::Adopt(static_cast<QelEventHub*>(Create(kQelEventHubId)));
    ASSERT_TRUE(system && control && modes && hub);
    ASSERT_TRUE(plat::Succeeded(system->SetSetting(u"Simulation", u"User1", u"TimeScale", u"0", true)));
    ASSERT_TRUE(plat::Succeeded(control->StartSystem(0)));
    ASSERT_TRUE(plat::Succeeded(modes->SetCurrentMode(kModeAlloy, -1)));
    ResultEvents events;
    auto engine = RunOneTest(hub.Get(), u"Образец #1", events);
    ASSERT_TRUE(engine);
    ASSERT_EQ(events.results.size(), 1u);
    const int id = events.results[0]->GetRecordId();
    ASSERT_GE(id, 1);

    // The data page's way: new objects from the factory, filled by the system.
    auto stored = QelPtr<QelAnalysisResult>::Adopt(static_cast<QelAnalysisResult*>(Create(kQelAnalysisResultId)));
    ASSERT_TRUE(stored);
    ASSERT_TRUE(plat::Succeeded(system->LoadResult(id, stored.Get())));
    EXPECT_EQ(stored->GetName(), u"Образец #1");
    EXPECT_EQ(stored->GetElementCount(), events.results[0]->GetElementCount());
    QelMode* mode = nullptr;
    ASSERT_TRUE(plat::Succeeded(stored->GetMode(&mode)));
    EXPECT_EQ(mode->GetModeId(), kModeAlloy);
    mode->Release();
    auto spectrum = QelPtr<QelSpectrumData>::Adopt(static_cast<QelSpectrumData*>(Create(kQelSpectrumDataId)));
    ASSERT_TRUE(spectrum);
    EXPECT_TRUE(system->LoadResultSpectrum(stored->GetDisplayName().c_str(), 0, spectrum.Get()));
    EXPECT_EQ(spectrum->GetChannelCount(), 2048);
    control->ShutdownSystem();
    EXPECT_FALSE(engine->IsRunning());
}

// A system started on a profile that the transfer tool imported: the tool names the profile's
// folders in the registry, in its own form (the machine's profiles folder with Windows parts
// appended); grade libraries, databases and results then live in the profile, not in the
// default data folder.
TEST(ServiceFactory, ASystemOnAnImportedProfileMatchesAlloysAndStoresTheirResultsInTheProfile) {
    if (Create(std::u16string(kQelSystemId) + kQelNoCreateSuffix)) GTEST_SKIP() << "needs a process of its own";
    const std::filesystem::path folder = TestFolder();
    plat::SetRoot(plat::Root::Data, folder / "default");
    plat::SetRoot(plat::Root::Settings, folder / "default" / "settings");
    const std::filesystem::path profile = folder / "pc" / "Quelva Systems" / "Profiles" / "AB1234";
    std::filesystem::create_directories(profile / "Settings");
    std::filesystem::create_directories(profile / "Data");
    ::setenv("QUELVA_COMMON_APPDATA", (folder / "pc").c_str(), 1);
    const std::u16string root = GetProfilesFolder() + u"AB1234";
    ASSERT_EQ(plat::ToUtf8(root).find('\\'), (folder / "pc").string().size());  // ".../pc\Quelva Systems\..."
    for (const auto& [name, value] : {std::pair{u"RootDirectory", root}, std::pair{u"SettingsDirectory", root + u"\\Settings"},
                                      std::pair{u"DataDirectory", root + u"\\Data"}})
        ASSERT_TRUE(plat::RegSetString(plat::HKEY_CURRENT_USER, kInstallationKey, name, value));

    // The host's first step on the profile: its working folder.
    const auto cwd = std::filesystem::current_path();
    ASSERT_TRUE(plat::SetCurrentDirectory(GetRootDirectory()));
    EXPECT_EQ(std::filesystem::current_path(), profile);
    std::filesystem::current_path(cwd);

    auto system = QelPtr<QelSystem>::Adopt(static_cast<QelSystem*>(Create(kQelSystemId)));
    auto control = QelPtr<QelSystemControl>::Adopt(static_cast<QelSystemControl*>(Create(kQelSystemControlId)));
    auto modes = QelPtr<QelModeManager>::Adopt(static_cast<QelModeManager*>(Create(kQelModeManagerId)));
    auto hub = QelPtr<QelEventHub>::Adopt(static_cast<QelEventHub*>(Create(kQelEventHubId)));
    ASSERT_TRUE(system && control && modes && hub);
    for (const auto& [key, value] : {std::pair{u"TimeScale", u"0"}, std::pair{u"Seed", u"5"}, std::pair{u"Sample", u"SS 316"}})
        ASSERT_TRUE(plat::Succeeded(system->SetSetting(u"Simulation", u"User1", key, value, true)));
    ASSERT_TRUE(plat::Succeeded(control->StartSystem(0)));
    ASSERT_TRUE(plat::Succeeded(modes->SetCurrentMode(kModeAlloy, -1)));
    ResultEvents events;
    ASSERT_TRUE(RunOneTest(hub.Get(), u"SS 316", events));
    ASSERT_EQ(events.results.size(), 1u);
    ASSERT_TRUE(events.results[0]->HasGradeMatch());
    EXPECT_EQ(events.results[0]->GetMatchGradeName(0), u"AISI 316");
    control->ShutdownSystem();

    EXPECT_TRUE(std::filesystem::is_regular_file(profile / "Data" / "QuelvaData.sdf"));
    EXPECT_TRUE(std::filesystem::is_regular_file(profile / "Settings" / "Quelva.sdf"));
    EXPECT_FALSE(std::filesystem::exists(folder / "default" / "QuelvaData.sdf"));
    EXPECT_TRUE(std::filesystem::is_directory(profile / "Settings" / "lib"));
    // Nothing named with a backslash and no half-made library folder anywhere.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        EXPECT_EQ(name.find('\\'), std::string::npos) << entry.path();
        EXPECT_FALSE(name.ends_with(".new")) << entry.path();
    }
}
