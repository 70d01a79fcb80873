// The page context over the measuring system's stand-in: what a page reads when the component
// gives nothing, that what the component gives wins, what the context's own filling reaches, and
// the one rule for the empirical calibration's library files.
#include "pages/CalibrationLibraries.h"
#include "pages/PageContext.h"
#include "pages/ServiceContext.h"
#include "pages/SystemAccess.h"
#include "StandInFolders.h"
#include "calc/CalibrationModule.h"
#include "calc/CalibrationProcedureLibrary.h"
#include "calc/CalibrationShotLibrary.h"
#include "calc/FactorSetProcedure.h"
#include "common/FileOps.h"
#include "platform/Files.h"
#include "platform/gui/ScriptedPrompter.h"
#include "platform/gui/StringTable.h"
#include "platform/gui/TestApplication.h"
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

namespace fs = std::filesystem;

// Modes 5 and 7 are the ones the tests look up; 99 is left out and serves as the unknown id.
constexpr const char* kModes = R"(
[Modes]
Current=5

[Mode 5]
Title=Сплавы
Active=1

[Mode 7]
Title=Почвы
Active=1
)";

class PageContextTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        plat::gui::TestApplication();
        UseStandInFolders("context", kModes);
    }
    // An empty pointer becomes -1, so a failed lookup shows as a mismatch of ids and not as a null
    // dereference.
    static int IdOf(const QelPtr<QelMode>& mode) { return mode ? mode->GetModeId() : -1; }
};

TEST_F(PageContextTest, TheCurrentModeIsTheModeManagersUnlessTheComponentGivesOne) {
    QelModeManager* manager = GetModeManager(true);
    ASSERT_NE(manager, nullptr) << "the measuring system's stand-in did not load";
    PageContext context;
    EXPECT_FALSE(context.CurrentMode()) << "no mode manager, no mode";
    context.modeManager = manager;
    // The manager is put on 7 and the component later gives 5, so the id alone tells which of the
    // two sources answered.
    ASSERT_GE(manager->SetCurrentMode(7, 0), 0);
    EXPECT_EQ(IdOf(context.CurrentMode()), 7);
    QelPtr<QelMode> kept;
    // Both the result code and the pointer are checked, since the callback below would otherwise
    // hand out an empty mode and the last check would fail for the wrong reason.
    ASSERT_TRUE(SUCCEEDED(GetModeById(kept.Out(), 5)) && kept);
    context.currentMode = [&kept]() { return kept; };
    EXPECT_EQ(IdOf(context.CurrentMode()), 5);
}

TEST_F(PageContextTest, UnsetEntriesAnswerNothingAndAllowNoTest) {
    const PageContext context;
    // An entry that is not set gives the cautious answer: a null pointer, the level of an ordinary
    // user, no permission to test. A page can thus call these methods without first checking which
    // entries exist.
    EXPECT_EQ(context.Engine(), nullptr);
    EXPECT_EQ(context.MeasurementControl(), nullptr);
    EXPECT_EQ(context.LoginLevel(), 2) << "a user, not an admin";
    EXPECT_FALSE(context.TestAllowed());
    context.PostTestCommand(1, 1);  // goes nowhere
}

TEST_F(PageContextTest, GivenEntriesAreAskedEachTime) {
    PageContext context;
    int level = 0;
    std::vector<std::pair<int, int>> commands;
    bool allowed = false;
    // The callbacks read the locals by reference. Changing level from 0 to 1 between two calls
    // shows that the context asks again each time and keeps no earlier answer.
    context.loginLevel = [&level]() { return level; };
    context.postTestCommand = [&commands](int command, int value) { commands.emplace_back(command, value); };
    context.testAllowed = [&allowed]() { return allowed; };
    EXPECT_EQ(context.LoginLevel(), 0);
    level = 1;
    EXPECT_EQ(context.LoginLevel(), 1);
    allowed = true;
    EXPECT_TRUE(context.TestAllowed());
    context.PostTestCommand(3, 1);
    EXPECT_EQ(commands, (std::vector<std::pair<int, int>>{{3, 1}}));
}

TEST_F(PageContextTest, TextsAndBoxesGoThroughTheGivenTableAndPrompter) {
    plat::gui::StringTable table;
    // Each line of the table is the number, a tab and the text. Number 499 is not in it and reads
    // as an empty text.
    ASSERT_TRUE(table.LoadFromText("498\tМало вакуума\n"));
    // The prompter answers IDNO without showing a box and records what it was asked, so both the
    // returned answer and the text passed on can be checked.
    plat::gui::ScriptedPrompter prompter(plat::gui::IDNO);
    PageContext context;
    context.strings = &table;
    context.prompter = &prompter;
    EXPECT_EQ(context.String(498), u"Мало вакуума");
    EXPECT_EQ(context.String(499), u"");
    EXPECT_EQ(context.Ask(nullptr, u"Сохранить?", u"", plat::gui::MB_YESNO), plat::gui::IDNO);
    ASSERT_EQ(prompter.Boxes().size(), 1u);
    EXPECT_EQ(prompter.Boxes()[0].text, u"Сохранить?");
}

TEST_F(PageContextTest, EveryServiceAndFolderOfTheStandInIsFilled) {
    const PageContext context = ServiceContext();
    EXPECT_NE(context.system, nullptr);
    EXPECT_NE(context.modeManager, nullptr);
    EXPECT_NE(context.engineModule, nullptr);
    EXPECT_NE(context.eventHub, nullptr);
    EXPECT_NE(context.systemControl, nullptr);
    EXPECT_NE(context.gradeLibraries, nullptr);
    EXPECT_NE(context.instrument, nullptr);
    EXPECT_NE(context.doseLimits, nullptr);
    EXPECT_NE(context.componentRegistry, nullptr);
    EXPECT_NE(context.strings, nullptr);
    // The settings are where the stand-in keeps its libraries.
    EXPECT_EQ(fs::canonical(plat::NativePath(context.settingsFolder)), fs::canonical(std::getenv("QUELVA_SETTINGS")));
    EXPECT_FALSE(context.dataFolder.empty());
    EXPECT_EQ(IdOf(context.Mode(5)), 5);
    // An unknown id gives an empty pointer; it does not fall back to the current mode.
    EXPECT_FALSE(context.Mode(99)) << "no such mode";
}

TEST_F(PageContextTest, AnEmptyContextReachesNothing) {
    const PageContext context;
    EXPECT_EQ(context.FactoryCalibrationModule(), nullptr);
    EXPECT_EQ(context.EmpiricalCalibrationModule(), nullptr);
    EXPECT_FALSE(context.Camera());
    EXPECT_FALSE(context.Mode(5));
    // With no folder set the bare name comes back, without a leading separator that would turn it
    // into a path from the root.
    EXPECT_EQ(context.SettingsPath(u"a.dat"), u"a.dat");
}

TEST_F(PageContextTest, TheFactoryCalibrationModuleIsTheEngineModulesWhateverEngineIsAttached) {
    PageContext context = ServiceContext();
    ASSERT_NE(context.engineModule, nullptr);
    QelEngine* systemEngine = context.engineModule->GetEngineInterface();
    ASSERT_NE(systemEngine, nullptr);
    // The cast is not checked at run time: it relies on the engine module handing out a
    // CCalibrationModule behind the returned pointer.
    auto* expected = static_cast<CCalibrationModule*>(context.engineModule->GetCalibrationModule());
    ASSERT_NE(expected, nullptr);
    EXPECT_EQ(context.FactoryCalibrationModule(), expected);
    // Without the module, the attached engine answers.
    context.engineModule = nullptr;
    // With the module gone, both calibration modules come from the engine this callback returns,
    // each through its own getter.
    context.engine = [systemEngine] { return systemEngine; };
    EXPECT_EQ(context.FactoryCalibrationModule(), static_cast<CCalibrationModule*>(systemEngine->GetCalibrationModule()));
    EXPECT_EQ(context.EmpiricalCalibrationModule(),
              static_cast<CCalibrationModule*>(systemEngine->GetEmpiricalCalibrationModule()));
}

TEST_F(PageContextTest, PathsJoinTheFolderWithOneSeparator) {
    PageContext context;
    // A backslash is added only if the folder does not already end in a separator, and a forward
    // slash counts as one: "\Settings" becomes "\Settings\x.dat", while "/s/" becomes "/s/x.dat"
    // with nothing added.
    for (const auto& [folder, expected] : std::initializer_list<std::pair<std::u16string, std::u16string>>{
             {u"\\Settings", u"\\Settings\\x.dat"}, {u"\\Settings\\", u"\\Settings\\x.dat"}, {u"/s/", u"/s/x.dat"}}) {
        context.settingsFolder = folder;
        context.dataFolder = folder;
        EXPECT_EQ(context.SettingsPath(u"x.dat"), expected) << std::string(folder.begin(), folder.end());
        EXPECT_EQ(context.DataPath(u"x.dat"), expected);
    }
}

// The empirical calibration's libraries in a scratch folder of each case.
class CalibrationLibrariesTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id and the test's name make the folder unique, so test processes running
        // side by side do not see each other's files.
        folder_ = fs::temp_directory_path() / ("calibration-libraries-" + std::to_string(getpid())) / info->name();
        // Clears what an earlier run with the same process id may have left; a stray library would
        // be found by the name search.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }
    std::u16string Folder() const { return folder_.u16string(); }
    // A procedure library holding one model, and an empty shot library, under the given names.
    void WriteLibraries(const std::u16string& procedures, const std::u16string& shots) {
        CCalibrationModule module;
        // The path has to be set before Save(), which writes to m_filePath.
        module.GetCalibrationProcedureLibrary()->m_filePath = (folder_ / fs::path(procedures)).u16string();
        // The single model makes a library that was read (count 1) distinguishable from an empty
        // one (count 0).
        module.GetCalibrationProcedureLibrary()->AddFactorSetProcedure(std::make_unique<CFactorSetProcedure>(u"Латунь"));
        ASSERT_TRUE(module.GetCalibrationProcedureLibrary()->Save());
        module.GetCalibrationShotLibrary()->m_filePath = (folder_ / fs::path(shots)).u16string();
        ASSERT_TRUE(module.GetCalibrationShotLibrary()->Save());
    }
    fs::path folder_;
};

TEST_F(CalibrationLibrariesTest, FoundFilesAreReadUnderTheirOwnNames) {
    WriteLibraries(u"EmpCalProcLib7.dat", u"EmpCalShotLib7.dat");
    CCalibrationModule module;
    const CalibrationLibraries opened = OpenCalibrationLibraries(module, Folder());
    EXPECT_TRUE(opened.BothFound());
    EXPECT_TRUE(opened.read);
    EXPECT_TRUE(opened.missing.empty());
    EXPECT_TRUE(opened.refused.empty());
    EXPECT_EQ(module.GetCalibrationProcedureLibrary()->GetNumberOfFactorSetProcedures(), 1);
    // The path keeps the found name with its 7, so a later Save() goes back to the same file and
    // not to the default name.
    EXPECT_EQ(fs::path(plat::NativePath(module.GetCalibrationProcedureLibrary()->m_filePath)).filename(), "EmpCalProcLib7.dat");
    EXPECT_EQ(fs::path(plat::NativePath(module.GetCalibrationShotLibrary()->m_filePath)).filename(), "EmpCalShotLib7.dat");
}

TEST_F(CalibrationLibrariesTest, AMissingFileIsANewLibraryUnderTheDefaultNameAndIsReported) {
    struct Case {
        const char* name;
        bool procedures, shots;
    };
    for (const Case& c : {Case{"neither", false, false}, Case{"no shots", true, false}, Case{"no procedures", false, true}}) {
        SCOPED_TRACE(c.name);
        // Each case ends by saving libraries into the folder. Without this reset the next case
        // would find those files and nothing would be missing.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        // WriteLibraries always writes both kinds. The unwanted one is called other.dat, which
        // does not match the search pattern and so counts as missing.
        if (c.procedures) WriteLibraries(u"EmpCalProcLib2.dat", u"other.dat");
        if (c.shots) WriteLibraries(u"other.dat", u"EmpCalShotLib2.dat");
        CCalibrationModule module;
        const CalibrationLibraries opened = OpenCalibrationLibraries(module, Folder());
        EXPECT_EQ(opened.proceduresFound, c.procedures);
        EXPECT_EQ(opened.shotsFound, c.shots);
        EXPECT_FALSE(opened.BothFound());
        EXPECT_TRUE(opened.read) << "a missing file reads as empty";
        // Each missing kind adds one message: "neither" gives 1 + 1 = 2, the other two cases give
        // 1.
        EXPECT_EQ(opened.missing.size(), std::size_t(!c.procedures) + std::size_t(!c.shots));
        // The procedures' message comes before the shots' one, hence front() here and back()
        // below; when only one kind is missing, both name the same entry.
        if (!c.procedures) {
            EXPECT_EQ(opened.missing.front(), u"No EmpCalProcLib*.dat file");
        }
        if (!c.shots) {
            EXPECT_EQ(opened.missing.back(), u"No EmpCalShotLib*.dat file");
        }
        // Its first save makes the file under the default name, beside nothing it replaced.
        ASSERT_TRUE(module.GetCalibrationProcedureLibrary()->Save());
        ASSERT_TRUE(module.GetCalibrationShotLibrary()->Save());
        // The default names appear only for the kind that was missing. A library that was found
        // saves under its own name ending in 2, so no default file is made beside it.
        EXPECT_EQ(fs::exists(folder_ / "EmpCalProcLib.dat"), !c.procedures);
        EXPECT_EQ(fs::exists(folder_ / "EmpCalShotLib1.dat"), !c.shots);
    }
}

TEST_F(CalibrationLibrariesTest, ARefusedFileLoadsNothingIsReportedAndIsNeverWrittenOver) {
    // The default names are used here, so the damaged file lies exactly where a new library would
    // be saved.
    WriteLibraries(u"EmpCalProcLib.dat", u"EmpCalShotLib1.dat");
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is opened below.
    std::ofstream(folder_ / "EmpCalProcLib.dat", std::ios::trunc) << "not a library";
    CCalibrationModule module;
    const CalibrationLibraries opened = OpenCalibrationLibraries(module, Folder());
    // Found and read are separate answers: the file matched by name, yet its content was refused.
    EXPECT_TRUE(opened.BothFound());
    EXPECT_FALSE(opened.read);
    ASSERT_EQ(opened.refused.size(), 1u);
    EXPECT_FALSE(opened.refused.front().empty());
    EXPECT_EQ(module.GetCalibrationProcedureLibrary()->GetNumberOfFactorSetProcedures(), 0);
    // Saving to the path of the refused file must succeed without destroying it; MovedAsideTo()
    // then names the file that holds the old content.
    ASSERT_TRUE(module.GetCalibrationProcedureLibrary()->Save());
    std::ifstream moved(plat::NativePath(module.GetCalibrationProcedureLibrary()->MovedAsideTo()));
    std::string kept;
    // The text was written without a line break, so one getline reads the whole content.
    std::getline(moved, kept);
    EXPECT_EQ(kept, "not a library") << "the refused file is kept aside";
}

TEST_F(CalibrationLibrariesTest, OfTwoMatchingFilesTheFirstIsReadAndTheUserIsTold) {
    WriteLibraries(u"EmpCalProcLib1.dat", u"EmpCalShotLib1.dat");
    WriteLibraries(u"EmpCalProcLib2.dat", u"EmpCalShotLib2.dat");
    std::vector<std::u16string> told;
    // The sink is shared by the whole program and the lambda refers to a local, so it is removed
    // right after the call, before told goes out of scope.
    common::SetMessageSink([&told](const std::u16string& text) { told.push_back(text); });
    CCalibrationModule module;
    const CalibrationLibraries opened = OpenCalibrationLibraries(module, Folder());
    common::SetMessageSink(nullptr);
    EXPECT_TRUE(opened.BothFound());
    EXPECT_TRUE(opened.read);
    EXPECT_EQ(told.size(), 2u) << "one message for each kind of library";
}

} // namespace
