// Contract of the mode manager and mode objects: the shipped modes, selection with its events in
// order, persisted changes and methods, and a broken mode file kept aside.
#include "ModeStore.h"
#include "ProfileFiles.h"
#include "SelectModeMessage.h"
#include "ProfileFiles.h"
#include "TestContext.h"
#include "interfaces/QelMessages.h"
#include <algorithm>
#include <fstream>
#include <sys/stat.h>
#include <thread>

namespace {
// Records the mode and state events in arrival order.
struct EventLog {
    std::mutex mutex;
    std::vector<std::u16string> entries;
    static void OnMode(void* owner, QelObject* event) {
        auto* self = static_cast<EventLog*>(owner);
        auto* changed = static_cast<QelModeChangedEvent*>(event);
        QelPtr<QelMode> mode;
        changed->GetMode(mode.Out());
        std::lock_guard lock(self->mutex);
        self->entries.push_back(
            plat::Format(u"mode %d/%d", changed->GetModeId(), mode ? mode->GetModeId() : -99));
    }
    static void OnState(void* owner, QelObject* event) {
        auto* self = static_cast<EventLog*>(owner);
        std::lock_guard lock(self->mutex);
        self->entries.push_back(
            plat::Format(u"state %d", static_cast<QelSystemStateChangedEvent*>(event)->GetState()));
    }
};
} // namespace

class ModeManagerTest : public ServicesTest {
protected:
    QelPtr<QelModeManager> Modes() { return Get<QelModeManager>(kQelModeManagerId); }
    QelPtr<QelEventHub> Hub() { return Get<QelEventHub>(kQelEventHubId); }
};

TEST_F(ModeManagerTest, ShipsTheModesTheSystemKnows) {
    auto modes = Modes();
    EXPECT_TRUE(static_cast<ModeManagerService*>(modes.Get())->LoadProblem().empty());
    std::vector<int> ids;
    ASSERT_EQ(plat::S_OK, modes->GetAllModes(ids));
    for (int id : {kModeAlloy, kModeAlloyPlus, kModeSoil, kModeMining, kModeRohs, kModeRohsPlastic,
                   kModeRohsElectronics, kModeEmpirical, kModeLeadPaint})
        EXPECT_NE(ids.end(), std::find(ids.begin(), ids.end(), id)) << id;

    QelPtr<QelModeCollection> list;
    ASSERT_EQ(plat::S_OK, modes->GetModeCollection(list.Out()));
    ASSERT_EQ(ids.size(), list->GetCount());
    QelPtr<QelMode> first;
    ASSERT_EQ(plat::S_OK, list->GetItem(0, first.Out()));
    EXPECT_EQ(list->GetItemModeId(0), first->GetModeId());
    EXPECT_EQ(-1, list->GetItemModeId(list->GetCount()));
    EXPECT_EQ(plat::E_INVALIDARG, list->GetItem(-1, first.Out()));

    QelPtr<QelMode> rohs;
    ASSERT_EQ(plat::S_OK, modes->GetModeEx(rohs.Out(), kModeRohs, -1));
    EXPECT_FALSE(rohs->GetModeString(10).empty()); // group of the RoHS/WEEE option setting
    EXPECT_EQ(rohs->GetModeValue(7), rohs->GetBeamCount());
    ASSERT_NE(nullptr, rohs->GetBeam(1));
    EXPECT_GT(rohs->GetBeam(1)->kV, 0.0);
    EXPECT_EQ(nullptr, rohs->GetBeam(rohs->GetBeamCount() + 1));
    EXPECT_EQ(nullptr, rohs->GetBeam(0));
    // A beam's test times are its time in ms; none past the last beam.
    int minMs = 0, maxMs = 0, timeType = -1;
    ASSERT_EQ(plat::S_OK, rohs->GetBeamTimes(1, &minMs, &maxMs, &timeType));
    EXPECT_EQ(minMs, static_cast<int>(rohs->GetBeam(1)->seconds * 1000));
    EXPECT_EQ(maxMs, minMs);
    EXPECT_EQ(timeType, 0);
    EXPECT_TRUE(FAILED(rohs->GetBeamTimes(rohs->GetBeamCount() + 1, &minMs, &maxMs, &timeType)));
    EXPECT_TRUE(FAILED(rohs->GetBeamTimes(0, &minMs, &maxMs, &timeType)));
    EXPECT_EQ(plat::E_INVALIDARG, modes->GetModeEx(rohs.Out(), 9999, -1));
    EXPECT_FALSE(rohs);
}

TEST_F(ModeManagerTest, SelectionRaisesModeChangedThenStateChangedInOrder) {
    auto hub = Hub();
    EventLog log;
    hub->Subscribe(kModeChangedEventId, &log, &EventLog::OnMode, 0);
    hub->Subscribe(kSystemStateChangedEventId, &log, &EventLog::OnState, 1);
    auto modes = Modes();

    const QelMethodHandle soil = modes->FindMethod(kModeSoil, u"ПОЧВЫ СТАНДАРТ"); // names ignore letter case
    ASSERT_NE(0, soil);
    ASSERT_EQ(plat::S_OK, modes->SelectMethod(kModeSoil, soil));
    ASSERT_EQ(plat::S_OK, modes->SetCurrentMode(kModeLeadPaint, -1));
    ASSERT_EQ(plat::S_OK, modes->SetCurrentMode(kModeAlloy, 0));
    EXPECT_EQ(plat::E_INVALIDARG, modes->SelectMethod(kModeSoil, 999)); // no such method: no events
    ASSERT_EQ(plat::S_OK, hub->Flush(10000));

    EXPECT_EQ((std::vector<std::u16string>{u"mode 7/7", u"state 0", u"mode 28/28", u"state 0", u"mode 5/5",
                                           u"state 0"}),
              log.entries);
    QelPtr<QelMode> current;
    ASSERT_EQ(plat::S_OK, modes->GetCurrentMode(current.Out()));
    EXPECT_EQ(kModeAlloy, current->GetModeId());
    hub->UnsubscribeAll(&log);
}

TEST_F(ModeManagerTest, SelectingTheCurrentModeAgainRaisesItsEventsButWritesNothing) {
    auto hub = Hub();
    EventLog log;
    hub->Subscribe(kModeChangedEventId, &log, &EventLog::OnMode, 0);
    auto modes = Modes();
    ASSERT_EQ(plat::S_OK, modes->SetCurrentMode(kModeSoil, -1));
    const std::filesystem::path file = profile::ModesFile(*context_);
    const auto inode = [&] {
        struct stat st {};
        return ::stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
    };
    const auto written = inode();
    ASSERT_NE(written, 0u);
    ASSERT_EQ(plat::S_OK, modes->SetCurrentMode(kModeSoil, -1));
    EXPECT_EQ(inode(), written) << "nothing changed, nothing stored";
    ASSERT_EQ(plat::S_OK, modes->SetCurrentMode(kModeMining, -1));
    EXPECT_NE(inode(), written) << "a new current mode is stored";
    ASSERT_EQ(plat::S_OK, hub->Flush(10000));
    EXPECT_EQ((std::vector<std::u16string>{u"mode 7/7", u"mode 7/7", u"mode 19/19"}), log.entries);
    hub->UnsubscribeAll(&log);
    hub = {};
    modes = {};
    Reopen();
    QelPtr<QelMode> current;
    ASSERT_EQ(plat::S_OK, Modes()->GetCurrentMode(current.Out()));
    EXPECT_EQ(kModeMining, current->GetModeId());
}

TEST_F(ModeManagerTest, TheUiSelectModeMessageMakesTheModeCurrent) {
    auto hub = Hub();
    EventLog log;
    hub->Subscribe(kModeChangedEventId, &log, &EventLog::OnMode, 0);
    auto modes = Modes();
    modes->SetCurrentMode(kModeRohsPlastic, -1);

    auto* message = new SelectModeMessage(kSelectModeMessageId);
    message->SetModeId(kModeMining);
    hub->Post(message, 1, 0);
    message->Release();
    auto* again = new SelectModeMessage(kSelectModeMessageId); // -1: the current mode again
    hub->Post(again, 1, 0);
    again->Release();
    ASSERT_EQ(plat::S_OK, hub->Flush(10000));
    // The selections made on the hub's thread post their events behind the messages.
    ASSERT_EQ(plat::S_OK, hub->Flush(10000));
    EXPECT_EQ((std::vector<std::u16string>{u"mode 24/24", u"mode 19/19", u"mode 19/19"}), log.entries);
    hub->UnsubscribeAll(&log);
}

TEST_F(ModeManagerTest, ValuesConvertToTheCallersTypeAndMissingOnesKeepTheDefault) {
    auto modes = Modes();
    QelPtr<QelMode> alloy;
    ASSERT_EQ(plat::S_OK, modes->GetModeEx(alloy.Out(), kModeAlloy, -1));

    plat::Variant v = plat::Variant::FromInt(-5);
    v.vt = plat::VT_INT;
    ASSERT_EQ(plat::S_OK, alloy->GetValue(u"NSigmaLOD", &v));
    EXPECT_EQ(plat::VT_INT, v.vt);
    EXPECT_EQ(3, v.intVal);
    plat::Variant missing = plat::Variant::FromInt(-5);
    EXPECT_TRUE(plat::Failed(alloy->GetValue(u"NoSuchValue", &missing)));
    EXPECT_EQ(-5, missing.lVal);

    // A float written as VT_R4 reads back as text or double, with '.' whatever the locale.
    plat::VARIANT f;
    f.vt = plat::VT_R4;
    f.fltVal = 1.5f;
    ASSERT_EQ(plat::S_OK, alloy->SetIndexedValue(27, f));
    plat::Variant text;
    ASSERT_EQ(plat::S_OK, alloy->GetIndexedValue(27, &text));
    EXPECT_EQ(u"1.5", plat::BstrView(text.bstrVal));
    plat::Variant d;
    d.vt = plat::VT_R8;
    ASSERT_EQ(plat::S_OK, alloy->GetIndexedValue(27, &d));
    EXPECT_DOUBLE_EQ(1.5, d.dblVal);

    // A text that is not a number does not convert to one, and leaves the default.
    alloy->SetSectionValue(u"res_test_info", u"Operator", plat::Variant::FromString(u"Петров"));
    plat::Variant n = plat::Variant::FromInt(11);
    EXPECT_EQ(plat::DISP_E_TYPEMISMATCH, alloy->GetSectionValue(u"res_test_info", u"Operator", &n));
    EXPECT_EQ(11, n.lVal);

    plat::Variant b = plat::Variant::FromBool(false);
    ASSERT_EQ(plat::S_OK, alloy->GetSectionValue(u"MiscSettings", u"DisplayAuKarat", &b));
    EXPECT_EQ(plat::VARIANT_TRUE, b.boolVal);
    EXPECT_EQ(9, alloy->GetSettingInt(u"user1", u"General", u"Missing", 9));
}

TEST_F(ModeManagerTest, SavedChangesAndMethodsSurviveARestart) {
    {
        auto modes = Modes();
        QelPtr<QelMode> soil;
        ASSERT_EQ(plat::S_OK, modes->GetModeEx(soil.Out(), kModeSoil, -1));
        soil->SetValue(u"AutoRepeatCount", plat::Variant::FromInt(4));
        soil->SetSectionValue(u"SmartBeam", u"setting", plat::Variant::FromInt(2));
        soil->SetSettingText(u"user1", u"TestEnd", u"Mode", u"a=b|c\\d\nnext"); // characters the file escapes
        soil->SetInfoField(3, u"Участок 7", u"Место", 0);
        soil->SetAutoIncrementStep(2, 5);
        ASSERT_EQ(plat::S_OK, soil->Save());

        QelPtr<QelMode> copy;
        ASSERT_EQ(plat::S_OK, modes->CreateMethod(copy.Out(), kModeSoil, u"  Мой метод  ", 1));
        EXPECT_EQ(u"Мой метод", copy->GetMethodName());
        EXPECT_EQ(QEL_E_ALREADY_EXISTS, modes->CreateMethod(nullptr, kModeSoil, u"мой МЕТОД", 1));
        EXPECT_EQ(plat::E_INVALIDARG, modes->CreateMethod(nullptr, kModeSoil, u"   ", 1));
        ASSERT_EQ(plat::S_OK, modes->SelectMethod(kModeSoil, copy->GetMethodHandle()));
        // Changes made without Save are not stored.
        soil->SetValue(u"AutoRepeatCount", plat::Variant::FromInt(99));
    }
    Reopen();
    auto modes = Modes();
    QelPtr<QelMode> current;
    ASSERT_EQ(plat::S_OK, modes->GetCurrentMode(current.Out()));
    EXPECT_EQ(kModeSoil, current->GetModeId());
    EXPECT_EQ(u"Мой метод", current->GetMethodName());
    // The new method started as a copy of the active one.
    plat::Variant v;
    ASSERT_EQ(plat::S_OK, current->GetValue(u"AutoRepeatCount", &v));
    EXPECT_EQ(u"4", plat::BstrView(v.bstrVal));
    EXPECT_EQ(u"a=b|c\\d\nnext", current->GetSettingText(u"user1", u"TestEnd", u"Mode", u""));
    std::u16string value, name;
    ASSERT_EQ(plat::S_OK, current->GetInfoField(3, value, name));
    EXPECT_EQ(u"Участок 7", value);
    EXPECT_EQ(u"Место", name);
    EXPECT_EQ(5, current->GetAutoIncrementStep(2));

    QelPtr<QelMethodList> methods;
    ASSERT_EQ(plat::S_OK, modes->GetModeList(kModeSoil, methods.Out()));
    int count = 0;
    methods->GetCount(&count);
    EXPECT_EQ(2, count);
}

TEST_F(ModeManagerTest, RenameAndDeleteKeepOneMethodAndUniqueNames) {
    // Each change of the methods, and no refused one, raises the mode-page event with the modes.
    struct ListLog {
        std::mutex mutex;
        std::vector<int> modeCounts;
        static void On(void* owner, QelObject* event) {
            auto* self = static_cast<ListLog*>(owner);
            QelPtr<QelModeCollection> collection;
            static_cast<QelModeListChangedEvent*>(event)->GetModeCollection(collection.Out());
            std::lock_guard lock(self->mutex);
            self->modeCounts.push_back(collection ? collection->GetCount() : -1);
        }
    } listLog;
    auto hub = Hub();
    hub->Subscribe(kModeListChangedEventId, &listLog, &ListLog::On, 1);
    auto modes = Modes();
    const QelMethodHandle original = modes->FindMethod(kModeAlloy, u"Сплавы стандарт");
    QelPtr<QelMode> second;
    ASSERT_EQ(plat::S_OK, modes->CreateMethod(second.Out(), kModeAlloy, u"Второй", 0));
    EXPECT_EQ(QEL_E_ALREADY_EXISTS,
              modes->RenameMethod(kModeAlloy, second->GetMethodHandle(), u"сплавы СТАНДАРТ"));
    EXPECT_EQ(plat::S_OK, modes->RenameMethod(kModeAlloy, second->GetMethodHandle(), u"Третий"));
    EXPECT_EQ(u"Третий", second->GetMethodName());

    ASSERT_EQ(plat::S_OK, modes->SelectMethod(kModeAlloy, second->GetMethodHandle()));
    ASSERT_EQ(plat::S_OK, modes->DeleteMethod(kModeAlloy, second->GetMethodHandle()));
    // The deleted method's object now fails; the first remaining method is active.
    plat::Variant v;
    EXPECT_EQ(QEL_E_GONE, second->GetValue(u"ShowLOD", &v));
    QelPtr<QelMode> active;
    ASSERT_EQ(plat::S_OK, modes->GetModeEx(active.Out(), kModeAlloy, -1));
    EXPECT_EQ(original, active->GetMethodHandle());
    EXPECT_EQ(plat::E_ACCESSDENIED, modes->DeleteMethod(kModeAlloy, original));
    EXPECT_EQ(plat::E_INVALIDARG, modes->DeleteMethod(kModeAlloy, 12345));

    ASSERT_EQ(plat::S_OK, hub->Flush(10000));
    hub->UnsubscribeAll(&listLog);
    std::vector<int> all;
    modes->GetAllModes(all);
    EXPECT_EQ(listLog.modeCounts, std::vector<int>(3, static_cast<int>(all.size())));
}

TEST_F(ModeManagerTest, ABrokenModeFileIsKeptAsideAndTheShippedModesAreUsed) {
    const auto file = profile::ModesFile(*context_);
    std::filesystem::create_directories(file.parent_path());
    {
        std::ofstream out(file);
        out << "[Modes]\nCurrent=5\n[Mode 5]\nTitle=x\nBeam 1=not|a|beam\n";
    }
    auto modes = Modes();
    const std::u16string problem = static_cast<ModeManagerService*>(modes.Get())->LoadProblem();
    EXPECT_NE(std::u16string::npos, problem.find(u"line 5")) << plat::ToUtf8(problem);
    std::vector<int> ids;
    modes->GetAllModes(ids);
    EXPECT_GT(ids.size(), 5u);
    auto aside = file;
    aside += ".bad";
    EXPECT_TRUE(std::filesystem::exists(aside));
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(ModeManagerTest, ConcurrentReadersAndWritersOfOneMode) {
    auto modes = Modes();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            QelPtr<QelMode> mode;
            modes->GetModeEx(mode.Out(), kModeRohs, -1);
            for (int i = 0; i < 200; ++i) {
                mode->SetIndexedValue(100 + t, plat::Variant::FromInt(i));
                plat::Variant v;
                v.vt = plat::VT_I4;
                mode->GetIndexedValue(100 + t, &v);
                EXPECT_EQ(i, v.lVal);
                if (i % 50 == 0) mode->Save();
            }
        });
    for (auto& t : threads)
        t.join();
}

TEST_F(ModeManagerTest, TheAlloyBeamOptionsAreCheckedAndKeptInTheModeFile) {
    {
        QelPtr<QelMode> plus;
        ASSERT_EQ(plat::S_OK, Modes()->GetModeEx(plus.Out(), kModeAlloyPlus, -1));
        int minMs = -1, maxMs = -1, type = -1;
        ASSERT_EQ(plat::S_OK, plus->GetBeamTimes(2, &minMs, &maxMs, &type));
        EXPECT_EQ(minMs, 10000);
        EXPECT_EQ(maxMs, 10000);
        EXPECT_EQ(type, 0);
        EXPECT_EQ(plat::E_INVALIDARG, plus->GetBeamTimes(plus->GetBeamCount() + 1, &minMs, &maxMs, &type))
            << "no beam past the last";
        EXPECT_EQ(plat::E_INVALIDARG, plus->GetBeamTimes(0, &minMs, &maxMs, &type));
        for (int bad : {-1, 2, 4}) EXPECT_EQ(plat::E_INVALIDARG, plus->SetSortMode(bad)) << bad;
        for (int bad : {-1, 3}) EXPECT_EQ(plat::E_INVALIDARG, plus->SetSecondBeamCondition(bad)) << bad;
        for (int bad : {-1, 7}) EXPECT_EQ(plat::E_INVALIDARG, plus->SetLeap(bad)) << bad;
        EXPECT_EQ(0, plus->GetSortMode());
        ASSERT_EQ(plat::S_OK, plus->SetSortMode(3));
        ASSERT_EQ(plat::S_OK, plus->SetSecondBeamCondition(2));
        ASSERT_EQ(plat::S_OK, plus->SetLeap(6));
        ASSERT_EQ(plat::S_OK, plus->Save());

        QelPtr<QelMode> soil;
        ASSERT_EQ(plat::S_OK, Modes()->GetModeEx(soil.Out(), kModeSoil, -1));
        EXPECT_TRUE(soil->GetAlMode(0)) << "a mode without an Al mode measures the light elements";
    }
    Reopen();
    QelPtr<QelMode> plus;
    ASSERT_EQ(plat::S_OK, Modes()->GetModeEx(plus.Out(), kModeAlloyPlus, -1));
    EXPECT_EQ(3, plus->GetSortMode());
    EXPECT_EQ(2, plus->GetSecondBeamCondition());
    plat::Variant leap = plat::Variant::FromInt(0);
    ASSERT_EQ(plat::S_OK, plus->GetSectionValue(u"Leap", u"setting", &leap));
    EXPECT_EQ(6, leap.lVal);
}

TEST_F(ModeManagerTest, TheFactoryListIsShippedWithItsNewModesOffAndEachBeamSaysWhetherItIsOn) {
    auto modes = Modes();
    auto system = Get<QelSystem>(kQelSystemId);
    // The factory pages' list: the modes not set up yet are not offered and measure nothing.
    for (int id : {1, 20, 14, 21, 4, 23, 11, 27, 25, 30, 31, 32, 33}) {
        QelPtr<QelMode> mode;
        ASSERT_EQ(plat::S_OK, modes->GetMode(mode.Out(), id)) << id;
        EXPECT_NE(mode->GetModeValue(32), 0) << id;
        EXPECT_FALSE(system->IsBeamEnabled(id, 1)) << id;
    }
    EXPECT_TRUE(system->IsBeamEnabled(kModeAlloyPlus, 1));
    EXPECT_TRUE(system->IsBeamEnabled(kModeAlloyPlus, 3));
    EXPECT_FALSE(system->IsBeamEnabled(kModeAlloyPlus, 4));
    EXPECT_FALSE(system->IsBeamEnabled(999, 1));

    QelPtr<QelMode> alloy;
    ASSERT_EQ(plat::S_OK, modes->GetMode(alloy.Out(), kModeAlloy));
    EXPECT_EQ(alloy->GetCaption(), alloy->GetTitle());
    EXPECT_EQ(alloy->GetName(), alloy->GetTitle());  // the mode's name, not its method's
    int type = -1, policy = -1;
    ASSERT_EQ(plat::S_OK, alloy->GetPeakLocationSettings(&type, &policy));
    EXPECT_EQ(type, 0);
    EXPECT_EQ(policy, 0);
    EXPECT_EQ(plat::E_POINTER, alloy->GetPeakLocationSettings(nullptr, &policy));
    ASSERT_EQ(plat::S_OK, alloy->SetPeakLocationSettings(6, 0x1000001F));
    ASSERT_EQ(plat::S_OK, alloy->GetPeakLocationSettings(&type, &policy));
    EXPECT_EQ(type, 6);
    EXPECT_EQ(policy, 0x1000001F);

    // Each method has its own calculation-settings file.
    auto engine = Get<QelEngine>(kQelEngineId);
    const std::u16string file = engine->GetMethodFileName(alloy.Get());
    EXPECT_NE(file.find(u"Mode5-"), std::u16string::npos);
    EXPECT_TRUE(engine->GetMethodFileName(nullptr).empty());
}

TEST_F(ModeManagerTest, BeamTimesAreCheckedAndKeptInTheModeFileWithTheMaximumAsTheBeamsTime) {
    {
        QelPtr<QelMode> soil;
        ASSERT_EQ(plat::S_OK, Modes()->GetModeEx(soil.Out(), kModeSoil, -1));
        EXPECT_EQ(3, soil->GetModeValue(22)) << "the repeat control with its area";
        EXPECT_EQ(1, soil->GetModeValue(35));
        for (const auto& [min, max] : {std::pair{-1, 10}, std::pair{2000, 1000}})
            EXPECT_EQ(plat::E_INVALIDARG, soil->SetBeamTimes(1, min, max, 0)) << min << " " << max;
        EXPECT_EQ(plat::E_INVALIDARG, soil->SetBeamTimes(soil->GetBeamCount() + 1, 0, 1000, 0));
        EXPECT_EQ(plat::E_INVALIDARG, soil->SetBeamTimes(0, 0, 1000, 0));
        ASSERT_EQ(plat::S_OK, soil->SetBeamTimes(2, 1500, 10500, 1));
        EXPECT_DOUBLE_EQ(10.5, soil->GetBeam(2)->seconds) << "the maximum is the beam's measuring time";
        ASSERT_EQ(plat::S_OK, soil->Save());
    }
    Reopen();
    QelPtr<QelMode> soil;
    ASSERT_EQ(plat::S_OK, Modes()->GetModeEx(soil.Out(), kModeSoil, -1));
    int minMs = 0, maxMs = 0, type = -1;
    ASSERT_EQ(plat::S_OK, soil->GetBeamTimes(2, &minMs, &maxMs, &type));
    EXPECT_EQ(1500, minMs);
    EXPECT_EQ(10500, maxMs);
    EXPECT_EQ(1, type);
    ASSERT_EQ(plat::S_OK, soil->GetBeamTimes(1, &minMs, &maxMs, &type));
    EXPECT_EQ(30000, minMs) << "a beam never set keeps its one time";
    EXPECT_EQ(30000, maxMs);
    EXPECT_EQ(0, type);
}

TEST_F(ModeManagerTest, BeamTimesThatDoNotReadAreRefusedWithTheirLine) {
    for (const char* bad : {"BeamTimes 1=abc|0\n", "BeamTimes 1=1000|2\n", "BeamTimes 2=1000|0\n", "BeamTimes 1=-5|0\n"}) {
        ModeStore store;
        std::u16string error;
        const std::string text = std::string("[Modes]\nCurrent=-1\n\n[Mode 28]\nTitle=T\nBeam 1=40|20|15|1|Cu\n") + bad +
                                 "\n[Method 28 1]\nName=M\n";
        EXPECT_FALSE(store.Parse(text, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

TEST_F(ModeManagerTest, ShippedModesReachTheirUserFactorTabs) {
    auto modes = Modes();
    struct Case {
        int id;
        int value;  // the mode value that offers the tab
    };
    // Alloys per sample, soils per beam, the precious metals base-specific.
    for (const Case c : {Case{5, 24}, Case{7, 28}, Case{34, 60}}) {
        QelPtr<QelMode> mode;
        ASSERT_EQ(plat::S_OK, modes->GetModeEx(mode.Out(), c.id, -1)) << c.id;
        EXPECT_NE(mode->GetModeValue(c.value), 0) << c.id;
    }
    auto system = Get<QelSystem>(kQelSystemId);
    ASSERT_TRUE(system);
    EXPECT_EQ(system->GetSystemValue(5013), 1) << "the base-specific factors are offered until set otherwise";
    ASSERT_EQ(plat::S_OK, system->SetSystemValue(5013, 0));
    EXPECT_EQ(system->GetSystemValue(5013), 0) << "a stored value wins";
}
