// A profile's way through the real host program: the handheld's analyser program (the build's host
// on the handheld's profile) stores a test, "Импорт. на ПК" takes the profile over, "Пуск" starts
// the build's host from the tool's folder as the tool starts it, an alloy test runs in it, and the
// result, matched to its grade, is found in the profile's results database beside the handheld's.
// A probe preloaded into the host starts each test from outside and ends the host as a stop
// signal does.
#include "DialogFixture.h"
#include "common/Folders.h"
#include "platform/Files.h"
#include "platform/Kernel.h"
#include "platform/Process.h"
#include <map>
#include <optional>
#include <sqlite3.h>

namespace app::test {
namespace {

// Each stored result's first match, by name, read straight from a results database.
std::map<std::string, std::string> StoredMatches(const fs::path& database) {
    std::map<std::string, std::string> matches;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT Name, Match1 FROM AnalysisResults", -1, &st, nullptr) == SQLITE_OK) {
            while (sqlite3_step(st) == SQLITE_ROW) {
                const auto* match = sqlite3_column_text(st, 1);
                matches[reinterpret_cast<const char*>(sqlite3_column_text(st, 0))] =
                    match ? reinterpret_cast<const char*>(match) : "";
            }
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return matches;
}

constexpr int kHostRunMs = 180000;

class RealHostTest : public DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        bin_ = plat::FromU16(plat::ProgramFolder());
        for (const char* file : {"Quelva", "QuelvaK73UI.ui", "QelServices.qsm", "host_test_probe.so"})
            if (!fs::exists(bin_ / file)) GTEST_SKIP() << file << " is not part of this build";
        // The tool's folder holds the build's host in place of the stand-in.
        fs::remove(tool_ / "Quelva");
        fs::create_symlink(bin_ / "Quelva", tool_ / "Quelva");
        // The host's instance lock in a folder of this case's own, private to the user.
        const fs::path runtime = folder_ / "runtime";
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
        Keep("XDG_RUNTIME_DIR", runtime.string());
        Keep("QT_QPA_PLATFORM", "offscreen");
        // A sanitized build's runtime would refuse to come after the probe.
        const char* asan = std::getenv("ASAN_OPTIONS");
        Keep("ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0");
    }
    void TearDown() override {
        DialogFixture::TearDown();
        for (const auto& [name, value] : kept_) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
    }

    // The host started next gets the probe, which runs one test of this sample under this name.
    void ProbeNextHost(const std::string& name, const std::string& sample) {
        report_ = folder_ / ("probe-" + std::to_string(++runs_) + ".txt");
        setenv("LD_PRELOAD", (bin_ / "host_test_probe.so").c_str(), 1);
        setenv("QUELVA_HOST_PROBE", report_.c_str(), 1);
        setenv("QUELVA_HOST_PROBE_NAME", name.c_str(), 1);
        setenv("QUELVA_HOST_PROBE_SAMPLE", sample.c_str(), 1);
    }
    // Nothing started after the host gets the probe.
    static void NoProbe() {
        for (const char* name : {"LD_PRELOAD", "QUELVA_HOST_PROBE", "QUELVA_HOST_PROBE_NAME", "QUELVA_HOST_PROBE_SAMPLE"})
            unsetenv(name);
    }
    std::string ProbeReport() const { return ReadText(report_); }
    bool ProbeDone() const { return ProbeReport().find("done\n") != std::string::npos; }

    // The handheld's own analyser program on its profile, as the handheld's registry names it:
    // the build's host there, with a test of its own.
    void MeasureOnTheHandheld(const std::string& name, const std::string& sample) {
        const std::u16string root = U(DeviceProfile());
        for (const auto& [value, folder] : {std::pair{u"RootDirectory", root}, std::pair{u"SettingsDirectory", root + u"/Settings"},
                                            std::pair{u"DataDirectory", root + u"/Data"}})
            ASSERT_TRUE(plat::RegSetString(plat::HKEY_CURRENT_USER, kInstallationKey, value, folder));
        ProbeNextHost(name, sample);
        plat::HANDLE host = plat::CreateProcess(plat::ToU16(bin_ / "Quelva"), {u"QLVA73UI", u"NSER"}, nullptr,
                                                plat::ToU16(folder_));
        NoProbe();
        ASSERT_NE(host, nullptr);
        EXPECT_EQ(plat::WaitForSingleObject(host, kHostRunMs), 0u) << "the host did not end: " << ProbeReport();
        plat::CloseHandle(host);
        ASSERT_TRUE(ProbeDone()) << ProbeReport();
    }

    void Keep(const std::string& name, const std::string& value) {
        const char* old = std::getenv(name.c_str());
        kept_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        setenv(name.c_str(), value.c_str(), 1);
    }

    fs::path PcResults() const { return profiles_ / "AB1234" / "Data" / "QuelvaDataAB1234.sdf"; }

    fs::path bin_, report_;
    int runs_ = 0;
    std::vector<std::pair<std::string, std::optional<std::string>>> kept_;
};

TEST_F(RealHostTest, AnAlloyTestInTheHostStartedByTheToolIsMatchedAndStoredInTheImportedProfile) {
    SetDeviceSerial("AB1234\r\n");
    MeasureOnTheHandheld("На приборе", "SS 316");
    const fs::path deviceResults = DeviceProfile() / "Data" / "QuelvaDataAB1234.sdf";
    ASSERT_EQ(StoredMatches(deviceResults), (std::map<std::string, std::string>{{"На приборе", "AISI 316"}}));

    Open();
    Connect();
    PressAndWait(IDC_IMPORT);
    ASSERT_EQ(dialog_->StatusText(), u"Import completed successfully");
    ASSERT_EQ(StoredMatches(PcResults()), (std::map<std::string, std::string>{{"На приборе", "AISI 316"}}));

    // "Пуск" starts the host from the tool's folder on the profile's folders.
    dialog_->OnTimer(kPollTimerId);
    ASSERT_TRUE(Button(IDC_START)->isEnabled());
    ProbeNextHost("На ПК", "Brass C360");
    Button(IDC_START)->click();
    NoProbe();
    ASSERT_TRUE(dialog_->IsHostRunning()) << plat::ToUtf8(dialog_->StatusText());
    ASSERT_TRUE(WaitFor([&] { return !dialog_->IsHostRunning(); }, kHostRunMs)) << "the host did not end: " << ProbeReport();
    ASSERT_TRUE(ProbeDone()) << ProbeReport();
    EXPECT_EQ(Registry(u"DataDirectory"), GetProfilesFolder() + u"AB1234\\Data");
    EXPECT_EQ(StoredMatches(PcResults()),
              (std::map<std::string, std::string>{{"На приборе", "AISI 316"}, {"На ПК", "C36000"}}));
    // The host shut its system down: the profile's databases are closed, no journal kept.
    for (const auto& entry : fs::directory_iterator(PcResults().parent_path())) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with(".sdf-wal")) {
            EXPECT_EQ(fs::file_size(entry.path()), 0u) << name;
        }
    }
    // The tool is back for the next transfer.
    EXPECT_TRUE(Button(IDC_EXPORT)->isEnabled());
}

} // namespace
} // namespace app::test
