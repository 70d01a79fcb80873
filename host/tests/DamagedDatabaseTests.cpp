// The host over the measuring system's stand-in with a settings or results database that is no
// database: the start names the file and asks; "Да" keeps the file aside with its date and starts
// on a new one, "Нет" quits and leaves every file as it was.
#include "StandInHostFixture.h"
#include "interfaces/QelSystem.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

const std::string kGarbage(8192, '\x5A');

std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class HostDamagedDatabase : public HostOverStandIn {
protected:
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
