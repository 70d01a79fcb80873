// The way an operator takes a handheld's profile to the PC and back: a handheld with a stored
// result, "Импорт. на ПК", "Пуск" and a new test on the PC (the measuring system of the host, run
// here on the folders the start names), "Экспорт. в прибор", then "Только импорт.данные". Every
// result is found in the databases on both sides, read straight from the files.
#include "DialogFixture.h"
#include "common/Folders.h"
#include "framework/FactoryClient.h"
#include "interfaces/QelAnalysisResult.h"
#include "interfaces/QelEventHub.h"
#include "interfaces/QelMeasurementEngine.h"
#include "interfaces/QelMessages.h"
#include "interfaces/QelModeManager.h"
#include "interfaces/QelPtr.h"
#include "interfaces/QelSystem.h"
#include "interfaces/QelSystemControl.h"
#include <set>
#include <sqlite3.h>

namespace app::test {
namespace {

constexpr int kModeAlloy = 5;

QelObject* Create(const std::u16string& id) {
    QelObject* out = nullptr;
    return plat::Succeeded(QelCreateObjectClient(id.c_str(), &out)) ? out : nullptr;
}

// The names of the stored results of a results database, read without the measuring system.
std::set<std::string> StoredNames(const fs::path& database) {
    std::set<std::string> names;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT Name FROM AnalysisResults", -1, &st, nullptr) == SQLITE_OK) {
            while (sqlite3_step(st) == SQLITE_ROW)
                names.insert(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return names;
}

class RoundTripTest : public DialogFixture {
protected:
    // What the host does on the folders the registry names: start the system, run one test of
    // the simulated instrument in the alloy mode, shut down (which closes the databases).
    void MeasureOnce(const char16_t* name) {
        auto system = QelPtr<QelSystem>::Adopt(static_cast<QelSystem*>(Create(kQelSystemId)));
        auto control = QelPtr<QelSystemControl>::Adopt(static_cast<QelSystemControl*>(Create(kQelSystemControlId)));
        auto modes = QelPtr<QelModeManager>::Adopt(static_cast<QelModeManager*>(Create(kQelModeManagerId)));
        auto hub = QelPtr<QelEventHub>::Adopt(static_cast<QelEventHub*>(Create(kQelEventHubId)));
        ASSERT_TRUE(system && control && modes && hub);
        for (const auto& [key, value] :
             {std::pair{u"TimeScale", u"0"}, std::pair{u"Seed", u"3"}, std::pair{u"Sample", u"SS 316"}})
            ASSERT_TRUE(plat::Succeeded(system->SetSetting(u"Simulation", u"User1", key, value, true)));
        ASSERT_TRUE(plat::Succeeded(control->StartSystem(0)));
        ASSERT_TRUE(plat::Succeeded(modes->SetCurrentMode(kModeAlloy, -1)));
        auto* message = static_cast<QelUserMessage*>(Create(kUserMessageId));
        ASSERT_NE(message, nullptr);
        message->SetCode(kTestCommandStart);
        message->SetText(name);
        hub->Post(message, 1, 0);
        message->Release();
        auto engine = QelPtr<QelMeasurementEngine>::Adopt(
            static_cast<QelMeasurementEngine*>(Create(std::u16string(kQelMeasurementEngineId) + kQelNoCreateSuffix)));
        ASSERT_TRUE(engine);
        EXPECT_EQ(hub->Flush(10000), plat::S_OK);
        EXPECT_EQ(engine->WaitIdle(60000), plat::S_OK);
        EXPECT_EQ(hub->Flush(10000), plat::S_OK);
        control->ShutdownSystem();
    }
    // The handheld's own analyser program on its profile, as the registry values name it.
    void PointAtHandheld() {
        const std::u16string root = U(DeviceProfile());
        for (const auto& [name, value] : {std::pair{u"RootDirectory", root}, std::pair{u"SettingsDirectory", root + u"/Settings"},
                                          std::pair{u"DataDirectory", root + u"/Data"}})
            ASSERT_TRUE(plat::RegSetString(plat::HKEY_CURRENT_USER, kInstallationKey, name, value));
    }
    fs::path PcProfile() const { return profiles_ / "AB1234"; }
    fs::path PcResults() const { return PcProfile() / "Data" / "QuelvaDataAB1234.sdf"; }
    fs::path DeviceResults() const { return DeviceProfile() / "Data" / "QuelvaDataAB1234.sdf"; }
};

TEST_F(RoundTripTest, EveryResultIsOnBothSidesAfterImportStartExportAndDataImport) {
    if (Create(std::u16string(kQelSystemId) + kQelNoCreateSuffix)) GTEST_SKIP() << "needs a process of its own";
    SetDeviceSerial("AB1234\r\n");
    PointAtHandheld();
    MeasureOnce(u"На приборе");
    ASSERT_EQ(StoredNames(DeviceResults()), std::set<std::string>{"На приборе"});
    EXPECT_TRUE(fs::is_regular_file(DeviceProfile() / "Settings" / "QuelvaAB1234.sdf"));

    Open();
    Connect();
    PressAndWait(IDC_IMPORT);
    ASSERT_EQ(dialog_->StatusText(), u"Import completed successfully");
    EXPECT_EQ(StoredNames(PcResults()), std::set<std::string>{"На приборе"});
    EXPECT_TRUE(fs::is_regular_file(PcProfile() / "Settings" / "QuelvaAB1234.sdf"));

    // "Пуск" names the profile's folders; the host measures there.
    dialog_->OnStart();
    ASSERT_TRUE(WaitFor([&] { return !dialog_->IsHostRunning(); }));
    EXPECT_EQ(Registry(u"DataDirectory"), GetProfilesFolder() + u"AB1234\\Data");
    MeasureOnce(u"На ПК");
    const std::set<std::string> both{"На приборе", "На ПК"};
    ASSERT_EQ(StoredNames(PcResults()), both);
    // Nothing the system wrote into the profile is left where no transfer takes it.
    for (const auto& entry : fs::directory_iterator(PcProfile() / "Data")) {
        const std::string name = entry.path().filename().string();
        // SQLite's own files, empty once the database is closed.
        if (name.ends_with(".sdf-shm")) continue;
        if (name.ends_with(".sdf-wal")) {
            EXPECT_EQ(fs::file_size(entry.path()), 0u) << name;
            continue;
        }
        EXPECT_TRUE(name == "QuelvaDataAB1234.sdf" || entry.path().extension() == ".sts" || name == "CalibrationSummary" ||
                    name == "ReRun")
            << name;
    }

    PressAndWait(IDC_EXPORT);
    ASSERT_EQ(dialog_->StatusText(), u"Export completed successfully");
    EXPECT_EQ(StoredNames(DeviceResults()), both);

    // A test on the handheld, then only its data comes over.
    PointAtHandheld();
    MeasureOnce(u"Снова на приборе");
    const std::set<std::string> all{"На приборе", "На ПК", "Снова на приборе"};
    ASSERT_EQ(StoredNames(DeviceResults()), all);
    PressAndWait(IDC_IMPORT_DATA);
    ASSERT_EQ(dialog_->StatusText(), u"Import completed successfully");
    EXPECT_EQ(StoredNames(PcResults()), all);
    EXPECT_EQ(StoredNames(DeviceResults()), all);
    EXPECT_FALSE(fs::exists(profiles_ / "StageAB1234"));
}

} // namespace
} // namespace app::test
