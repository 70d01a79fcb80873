// A settings or results database that is no database: the start fails naming the file and the
// reason in the log; kept aside with its date, the next start makes a new one, and a damaged
// results database takes none of the settings with it.
#include "LoggerService.h"
#include "ProfileFiles.h"
#include "TestContext.h"
#include "interfaces/QelLogger.h"
#include <fstream>

namespace {

class DamagedDatabaseTest : public ServicesTest {
protected:
    std::string Log() {
        std::ifstream in(folder_ / LoggerService::kLogFileName);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(DamagedDatabaseTest, TheFileIsNamedAndCanBeKeptAsideForANewOne) {
    struct Case {
        const char* name;
        bool settings;
    };
    for (const Case& c : {Case{"settings", true}, Case{"results", false}}) {
        SCOPED_TRACE(c.name);
        Reopen();
        // A setting stored while both databases were sound.
        ASSERT_EQ(plat::S_OK, Get<QelSystem>(kQelSystemId)->SetSettingInt(u"user", u"UI", u"LastMode", 7));
        Reopen();
        const std::filesystem::path file =
            c.settings ? profile::SettingsDatabase(*context_) : profile::ResultsDatabase(*context_);
        std::filesystem::remove(std::filesystem::path(file.string() + "-wal"));
        std::filesystem::remove(std::filesystem::path(file.string() + "-shm"));
        const std::string garbage(8192, '\x5A');
        std::ofstream(file, std::ios::binary | std::ios::trunc) << garbage;

        Get<QelSystemControl>(kQelSystemControlId)->StartLogger(0);
        EXPECT_TRUE(plat::Failed(Get<QelSystemControl>(kQelSystemControlId)->StartSystem(0)));
        auto system = Get<QelSystem>(kQelSystemId);
        std::u16string named, reason;
        ASSERT_TRUE(system->GetDatabaseProblem(named, reason));
        EXPECT_EQ(std::filesystem::path(plat::ToUtf8(named)), file);
        EXPECT_NE(reason.find(u"not a database"), std::u16string::npos) << plat::ToUtf8(reason);
        EXPECT_NE(Log().find(file.string() + " cannot be opened: file is not a database"), std::string::npos) << Log();

        std::u16string aside;
        ASSERT_EQ(plat::S_OK, system->SetDamagedDatabaseAside(aside));
        EXPECT_NE(plat::ToUtf8(aside).find(file.filename().string() + "_damaged_"), std::string::npos);
        std::ifstream kept(std::filesystem::path(plat::ToUtf8(aside)), std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), garbage);
        EXPECT_EQ(plat::S_OK, Get<QelSystemControl>(kQelSystemControlId)->StartSystem(0));
        // The settings go only with a damaged settings database.
        EXPECT_EQ(system->GetSettingInt(u"user", u"UI", u"LastMode", 0), c.settings ? 0 : 7);
        Get<QelSystemControl>(kQelSystemControlId)->ShutdownSystem();
    }
}

} // namespace
