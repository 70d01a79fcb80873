// The alloy grade libraries: the shipped library put in place once, which folders count as
// libraries, the libraries left out of use by the setting, and the shipped grade table.
#include "GradeTestContext.h"
#include "ShippedGradeLibrary.h"
#include "calc/GradeMatch.h"
#include <fstream>

namespace {

using GradeLibraryManagerTest = GradeServicesTest;

// Names gives a library as "lib/" and its folder name, so the expected lists use that form and not
// a path on disk.
const std::u16string kShipped = u"lib/Standard";

// Sorted, because a directory iterator promises no order.
std::vector<std::u16string> FileNames(const std::filesystem::path& folder) {
    std::vector<std::u16string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(plat::FromUtf8(entry.path().filename().string()));
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST_F(GradeLibraryManagerTest, TheShippedLibraryIsPutInPlaceOnceAndNeverOverwritten) {
    // Nothing is on disk yet, so whatever is found below was installed by the Names call that
    // follows.
    ASSERT_FALSE(std::filesystem::exists(settings_));
    EXPECT_EQ(Names(kLibrariesInUse), std::vector<std::u16string>{kShipped});
    // Nothing but the library folders (grades, and the calibration standards installed beside
    // them) is left in the settings folder (no staging folder).
    EXPECT_EQ(FileNames(settings_), (std::vector<std::u16string>{u"CalStdlib", u"lib"}));

    // Every grade of the table is a record the matcher reads, with the table's ranges.
    std::vector<ShippedGradeLibrary::Grade> table;
    std::string error;
    // The expected values are parsed from the built-in table, while the matcher below reads the
    // installed files. A record written wrongly therefore shows as a difference between the two.
    ASSERT_TRUE(ShippedGradeLibrary::Parse(ShippedGradeLibrary::Table(), table, error)) << error;
    CGradeMatch match(plat::ToU16(settings_), {kShipped}, false, u"", u"", false);
    // An equal count means that no grade of the table was lost on the way to disk or refused by
    // the matcher.
    ASSERT_EQ(match.Grades().size(), table.size());
    std::vector<std::u16string> names;
    match.GetGradeNames(names);
    for (const char16_t* grade : {u"AISI 304", u"AISI 316", u"AISI 321", u"2205", u"N06625", u"Ti-6Al-4V",
                                  u"C36000", u"C26000"})
        EXPECT_NE(std::find(names.begin(), names.end(), grade), names.end()) << plat::ToUtf8(grade);
    const auto& g316 = *std::find_if(match.Grades().begin(), match.Grades().end(),
                                     [](const auto& g) { return g.name == u"AISI 316"; });
    // Gives -1 and -1 for an element the grade does not list, which cannot be mistaken for a range
    // of the table.
    auto range = [&](int z) {
        for (const GradeElementRange& r : g316.ranges)
            if (r.atomicNumber == z) return std::make_pair(r.minimum, r.maximum);
        return std::make_pair(-1.0, -1.0);
    };
    // Whole numbers are stored exactly, so plain equality works here.
    EXPECT_EQ(range(24), std::make_pair(16.0, 18.0));
    EXPECT_EQ(range(28), std::make_pair(10.0, 14.0));
    EXPECT_EQ(range(42), std::make_pair(2.0, 3.0));
    // Iron is the balance: up to 100, at least what the other maxima leave.
    EXPECT_DOUBLE_EQ(range(26).second, 100.0);
    // The other maxima add up to 38.325, which leaves 61.675 for iron. Parts such as 0.045 have no
    // exact binary form, hence the tolerance.
    EXPECT_NEAR(range(26).first, 100.0 - (18 + 14 + 3 + 2 + 0.75 + 0.045 + 0.03 + 0.5), 1e-4);

    // The shipped records carry their main elements: iron, up to 100, and nothing within a quarter of it.
    CDataFile record(CDataFile::kGrade, 1, plat::ToU16(libraries_ / plat::ToUtf8(ShippedGradeLibrary::kFolderName) / "AISI 316.grd"));
    record.OpenRead();
    record.Load();
    record.Close();
    ASSERT_FALSE(record.HasError());
    // With no second element close enough to iron, both places name it.
    EXPECT_EQ(record.GetMainElement(0), u"Fe");
    EXPECT_EQ(record.GetMainElement(1), u"Fe");

    // A record the user removed stays removed, for this manager and for the next one.
    const auto removed = libraries_ / plat::ToUtf8(ShippedGradeLibrary::kFolderName) / "AISI 304.grd";
    // The removal itself is asserted, since a file that was never there would make the check after
    // the restart pass for nothing.
    ASSERT_TRUE(std::filesystem::remove(removed));
    RestartGradeServices();
    // Names is asked before the file is checked, so the new manager has had its chance to install.
    EXPECT_EQ(Names(kLibrariesAll), std::vector<std::u16string>{kShipped});
    EXPECT_FALSE(std::filesystem::exists(removed));
    // So does a grade-library folder the user emptied.
    std::filesystem::remove_all(removed.parent_path());
    // The libraries' folder is still there, though empty, and its presence alone keeps the shipped
    // library from being installed again.
    RestartGradeServices();
    EXPECT_TRUE(Names(kLibrariesAll).empty());
    EXPECT_TRUE(std::filesystem::is_empty(libraries_));
}

TEST_F(GradeLibraryManagerTest, OnlyPlainFoldersWithRecordsAreLibrariesAndOnlyForTheAlloyKind) {
    // Two proper libraries, then one folder for each reason to be left out: no files, a folder
    // named like a record, a file of another type, a backslash in the name, and two dots in the
    // name. The last record lies directly in the libraries' folder and belongs to no library.
    WriteGrade(libraries_ / "Steels" / "S1.grd", {{26, 60, 100}});
    WriteGrade(libraries_ / "Brasses" / "B1.grd", {{29, 60, 70}});
    std::filesystem::create_directories(libraries_ / "Empty");
    std::filesystem::create_directories(libraries_ / "Folder only" / "inner.grd");
    std::filesystem::create_directories(libraries_ / "Notes");
    std::ofstream(libraries_ / "Notes" / "readme.txt") << "not a record";
    WriteGrade(libraries_ / "back\\slash" / "X.grd", {{26, 1, 2}});
    WriteGrade(libraries_ / "x..y" / "X.grd", {{26, 1, 2}});
    WriteGrade(libraries_ / "Loose.grd", {{26, 1, 2}});

    const std::vector<std::u16string> expected{u"lib/Brasses", u"lib/Steels"};
    EXPECT_EQ(Names(kLibrariesAll), expected);
    // With no library disabled, the ones in use are the same as all of them.
    EXPECT_EQ(Names(kLibrariesInUse), expected);
    // The shipped library is not added to an existing grade-library folder.
    EXPECT_FALSE(std::filesystem::exists(libraries_ / plat::ToUtf8(ShippedGradeLibrary::kFolderName)));
    struct Case {
        int selection, kind;
    } none[] = {{kLibrariesInUse, 0}, {kLibrariesInUse, 1}, {kLibrariesAll, 2}, {kLibrariesInUse, 4}, {2, kAlloyGradeLibraries}};
    // A kind other than the alloy one gives an empty list with either selection, and so does an
    // unknown selection with the right kind.
    for (const Case& c : none)
        EXPECT_TRUE(Names(c.selection, c.kind).empty()) << c.selection << " " << c.kind;
}

TEST_F(GradeLibraryManagerTest, TheDisabledSettingLeavesNamedLibrariesOutOfUse) {
    for (const char* library : {"A", "B", "C"})
        WriteGrade(libraries_ / library / "G.grd", {{26, 60, 100}});
    const std::vector<std::u16string> all{u"lib/A", u"lib/B", u"lib/C"};
    // Names are separated by semicolons. "b; C ;" leaves out B and C, so letter case, spaces and
    // an empty last part do not matter. Empty parts and names of no library are passed over, and
    // disabling all of them gives an empty list.
    struct Case {
        const char16_t* disabled;
        std::vector<std::u16string> inUse;
    } cases[] = {
        {u"", all},
        {u"b; C ;", {u"lib/A"}},
        {u"A;;Unknown", {u"lib/B", u"lib/C"}},
        {u"lib/A", all},  // folder names, not library names
        {u"A;B;C", {}},
    };
    for (const Case& c : cases) {
        // The setting is changed without a restart, so Names has to read it on each call.
        Disable(c.disabled);
        EXPECT_EQ(Names(kLibrariesInUse), c.inUse) << plat::ToUtf8(c.disabled);
        // The full list ignores the setting; otherwise a disabled library could not be offered for
        // turning on again.
        EXPECT_EQ(Names(kLibrariesAll), all) << plat::ToUtf8(c.disabled);
    }
}

TEST(ShippedGradeTable, BadLinesAreRefusedWithTheirLineNumber) {
    std::vector<ShippedGradeLibrary::Grade> grades;
    std::string error;
    // "bal" marks the balance element, which may reach 100. Ni takes the minimum given after it,
    // 58; Zn has none and gets what the other maximum leaves, 100 - 63 = 37.
    ASSERT_TRUE(ShippedGradeLibrary::Parse("# grades\nG1; Cr 16-18, Ni bal 58\nG2; Cu 60-63, Zn bal\n", grades, error));
    ASSERT_EQ(grades.size(), 2u);
    EXPECT_DOUBLE_EQ(grades[0].ranges[1].minimum, 58.0);
    EXPECT_DOUBLE_EQ(grades[1].ranges[1].minimum, 37.0);
    EXPECT_DOUBLE_EQ(grades[1].ranges[1].maximum, 100.0);
    const struct {
        const char* text;
        const char* reason;
        const char* line;
    } bad[] = {
        {"G1; Cr 18-16", "out of order", "line 2"},
        {"G1; Cr 16-101", "beyond", "line 2"},
        {"G1; Xx 1-2", "unknown element", "line 2"},
        {"G1; Cr 1-2, Cr 2-3", "twice", "line 2"},
        {"G1; Fe bal, Ni bal", "two balance", "line 2"},
        {"G1; Cr 16", "bad range", "line 2"},
        {"../G1; Cr 1-2", "cannot name", "line 2"},
        {"G1; Cr 1-2\ng1; Ni 1-2", "twice", "line 3"},
        {"G1", "expected", "line 2"},
    };
    for (const auto& b : bad) {
        grades = {{u"kept", {}}};
        EXPECT_FALSE(ShippedGradeLibrary::Parse(std::string("# head\n") + b.text, grades, error)) << b.text;
        EXPECT_NE(error.find(b.line), std::string::npos) << error;
        EXPECT_NE(error.find(b.reason), std::string::npos) << error;
        EXPECT_EQ(grades.size(), 1u);
    }
}

TEST_F(GradeLibraryManagerTest, AlertTextsAreKeptByRecordPathAndSurviveARestart) {
    auto manager = Grades<QelGradeLibraryManager>(kQelGradeLibraryManagerId);
    // This folder lies outside the settings, and the text is kept all the same: the key needs only
    // the last three parts of the path, and no file has to exist.
    ASSERT_EQ(manager->SetGradeAlertText(u"D:\\Libs\\Сплавы\\SS 316.grd", u"Проверьте Mo"), plat::S_OK);
    std::u16string text;
    // Separators and letter case name the same record.
    ASSERT_EQ(manager->GetGradeAlertText(u"d:/libs//сплавы/ss 316.GRD", text), plat::S_OK);
    EXPECT_EQ(text, u"Проверьте Mo");
    ASSERT_EQ(manager->GetGradeAlertText(u"D:/Libs/Сплавы/SS 304.grd", text), plat::S_OK);
    EXPECT_EQ(text, u"");
    // An empty path names no record, so it is refused instead of being answered with an empty
    // text.
    EXPECT_EQ(manager->GetGradeAlertText(u"", text), plat::E_INVALIDARG);

    // A renamed record takes its text along.
    ASSERT_EQ(manager->MoveGradeAlertText(u"D:/Libs/Сплавы/SS 316.grd", u"D:/Libs/Сплавы/SS 316L.grd"), plat::S_OK);
    manager->GetGradeAlertText(u"D:/Libs/Сплавы/SS 316.grd", text);
    EXPECT_EQ(text, u"");
    // The test lets go of its own reference before the services are released, so the manager
    // fetched afterwards is a new one and the text has to come from the stored settings.
    manager.Reset();
    grades_->ReleaseOwn();
    Reopen();
    StartGradeServices();
    manager = Grades<QelGradeLibraryManager>(kQelGradeLibraryManagerId);
    manager->GetGradeAlertText(u"d:\\libs\\сплавы\\ss 316l.grd", text);
    EXPECT_EQ(text, u"Проверьте Mo");

    // Clearing a text stores nothing.
    ASSERT_EQ(manager->SetGradeAlertText(u"D:/Libs/Сплавы/SS 316L.grd", u""), plat::S_OK);
    manager->GetGradeAlertText(u"D:/Libs/Сплавы/SS 316L.grd", text);
    EXPECT_EQ(text, u"");
    auto system = Get<QelSystem>(kQelSystemId);
    plat::VARIANT stored{};
    // GetSetting is used because it reports whether the entry exists; a read as text could not
    // tell a removed entry from one stored empty.
    EXPECT_FALSE(system->GetSetting(GradeLibraryManager::kAlertSection, GradeLibraryManager::kAlertProfile,
                                    GradeLibraryManager::AlertKey(u"D:/Libs/Сплавы/SS 316L.grd").c_str(), &stored));
}
