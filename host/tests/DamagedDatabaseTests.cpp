// The host over the measuring system's stand-in with a settings or results database that is no
// database: the start names the file and asks; "Да" keeps the file aside with its date and starts
// on a new one, "Нет" quits and leaves every file as it was.
#include "fakeui/FakeUiIds.h"
#include "host/HostServices.h"
#include "host/QuelvaApp.h"
#include "interfaces/QelSystem.h"
#include "interfaces/QelSystemControl.h"
#include "platform/Kernel.h"
#include "platform/Text.h"
#include "platform/gui/ScriptedPrompter.h"
#include "platform/gui/StringTable.h"
#include "platform/gui/TestApplication.h"
#include "shell/QuelvaUIInterface.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace fs = std::filesystem;

namespace {

constexpr int kWaitMs = 60000;
const std::string kGarbage(8192, '\x5A');

std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class HostDamagedDatabase : public ::testing::Test {
protected:
    void SetUp() override {
        plat::gui::TestApplication();
        ASSERT_TRUE(plat::gui::StringTable::Instance().LoadFromFile(QStringLiteral(QUELVA_STRINGS_FILE)));
        prompter_ = std::make_shared<plat::gui::ScriptedPrompter>(plat::gui::IDNO);
        plat::gui::SetPrompter(prompter_);
    }
    void TearDown() override {
        Stop();
        host::ReleaseCachedServices();
        plat::gui::SetPrompter(nullptr);
    }

    // A fresh data, settings and registry folder for one case.
    void UseFolders(const std::string& name) {
        const char* scratch = std::getenv("QUELVA_TEST_TMP");
        root_ = fs::path(scratch ? scratch : "/tmp/host_standin_tests") /
                ::testing::UnitTest::GetInstance()->current_test_info()->name() / name;
        fs::remove_all(root_);
        for (const char* sub : {"data", "settings", "registry"}) fs::create_directories(root_ / sub);
        setenv("QUELVA_DATA", (root_ / "data").c_str(), 1);
        setenv("QUELVA_SETTINGS", (root_ / "settings").c_str(), 1);
        setenv("QUELVA_REGISTRY", (root_ / "registry").c_str(), 1);
    }

    host::HostOptions Options() {
        host::HostOptions options;
        options.moduleFolder = plat::FromUtf8(HOST_TEST_MODULE_DIR);
        options.uiTable = {{5, kFakeUiId, u"K-73 UI", plat::FromUtf8(kFakeUiFile)}};
        options.endLoop = [](int) {};
        options.endProcess = [](int) {};
        return options;
    }

    // One run of the host up to its system start; true when it goes on to its message loop.
    bool Run() {
        // The stand-in keeps its stop event set from the last shut-down until a system start; a
        // new process begins without it, and so does this run's main thread.
        if (QelSystemControl* control = host::GetSystemControl(true)) {
            plat::ResetEvent(control->RegisterThread(0));
            control->UnregisterThread(0);
        }
        app_ = std::make_unique<host::CQuelvaApp>(Options());
        const bool loop = app_->InitInstance(u"QLVA73UI SIM", true);
        if (loop) {
            EXPECT_TRUE(app_->WaitSystemStartDone(kWaitMs)) << "the system start did not end";
        }
        return loop;
    }
    void Stop() {
        if (!app_) return;
        app_->ExitInstance(0);
        CQuelvaUIInterface* ui = app_->UiComponent();
        app_.reset();
        if (ui) ui->Delete();
    }

    // The two databases where the stand-in keeps them, made by one clean run with a setting stored.
    std::pair<fs::path, fs::path> MakeDatabases() {
        EXPECT_TRUE(Run());
        QelSystem* system = host::GetSystem(true);
        EXPECT_NE(system, nullptr);
        if (!system) return {};
        EXPECT_EQ(plat::S_OK, system->SetSettingInt(u"user", u"UI", u"LastMode", 7));
        Stop();
        fs::path settings, results;
        for (const auto& entry : fs::recursive_directory_iterator(root_)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("QuelvaData", 0) == 0 && entry.path().extension() == ".sdf") results = entry.path();
            else if (name.rfind("Quelva", 0) == 0 && entry.path().extension() == ".sdf") settings = entry.path();
        }
        EXPECT_FALSE(settings.empty());
        EXPECT_FALSE(results.empty());
        return {settings, results};
    }

    static void Damage(const fs::path& file) {
        for (const char* part : {"-wal", "-shm"}) fs::remove(fs::path(file.string() + part));
        std::ofstream(file, std::ios::binary | std::ios::trunc) << kGarbage;
    }

    std::vector<fs::path> AsideCopies(const fs::path& file) {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(file.parent_path()))
            if (entry.path().filename().string().rfind(file.filename().string() + "_damaged_", 0) == 0)
                found.push_back(entry.path());
        return found;
    }

    fs::path root_;
    std::shared_ptr<plat::gui::ScriptedPrompter> prompter_;
    std::unique_ptr<host::CQuelvaApp> app_;
};

TEST_F(HostDamagedDatabase, YesKeepsTheFileAsideWithItsDateAndStartsOnANewOne) {
    struct Case {
        const char* name;
        bool settings;
    };
    for (const Case& c : {Case{"settings", true}, Case{"results", false}}) {
        SCOPED_TRACE(c.name);
        UseFolders(c.name);
        const auto [settings, results] = MakeDatabases();
        const fs::path damaged = c.settings ? settings : results;
        Damage(damaged);
        const std::size_t boxesBefore = prompter_->Boxes().size();
        prompter_->Answer(plat::gui::IDYES);

        ASSERT_TRUE(Run()) << "the host quit though the user chose a new database";
        const auto boxes = prompter_->Boxes();
        ASSERT_EQ(boxes.size(), boxesBefore + 1);
        const std::string asked = plat::ToUtf8(boxes.back().text);
        EXPECT_NE(asked.find(damaged.string()), std::string::npos) << asked;
        EXPECT_NE(asked.find("file is not a database"), std::string::npos) << asked;
        EXPECT_NE(asked.find("Отложить повреждённый файл"), std::string::npos) << asked;

        const auto aside = AsideCopies(damaged);
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_TRUE(Read(aside.front()) == kGarbage);
        QelSystem* system = host::GetSystem(true);
        ASSERT_NE(system, nullptr);
        EXPECT_TRUE(system->IsDatabaseReady());
        // A damaged results database takes none of the settings with it.
        EXPECT_EQ(system->GetSettingInt(u"user", u"UI", u"LastMode", 0), c.settings ? 0 : 7);
        Stop();
    }
}

TEST_F(HostDamagedDatabase, NoQuitsAndLeavesTheFileAsItWas) {
    UseFolders("no");
    const auto [settings, results] = MakeDatabases();
    Damage(results);
    prompter_->Answer(plat::gui::IDNO);

    EXPECT_FALSE(Run());
    EXPECT_EQ(app_->StartFailureCode(), host::kExitStartFailed);
    ASSERT_FALSE(prompter_->Boxes().empty());
    EXPECT_NE(plat::ToUtf8(prompter_->Boxes().back().text).find(results.string()), std::string::npos);
    EXPECT_TRUE(Read(results) == kGarbage);
    EXPECT_TRUE(AsideCopies(results).empty());
}

} // namespace
