// The region-table library over a fixture folder: tables made, edited, renamed and deleted and
// read back from the file; damaged files refused and left as they were; the line type of an
// energy window checked against the physics tables' line energies.
#include "calc/CalRegionsTableLibrary.h"
#include "calc/CalibrationModule.h"
#include "FixtureFiles.h"
#include "platform/Text.h"
#include <xraylib.h>
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The leading :: is needed: inside this namespace the plain name finds this one-argument function,
// which hides the shared helper of the same name.
fs::path FixtureFolder(const char* name) { return ::FixtureFolder("regions", name); }

std::vector<std::u16string> Names(const CCalRegionsTableLibrary& library) {
    std::vector<std::u16string> names;
    library.GetAllRegionsTables(names);
    return names;
}

std::vector<std::u16string> Choices(const CCalRegionsTableLibrary& library, int mode, int beam) {
    std::vector<std::u16string> names;
    library.GetPotentialRegionsTables(mode, beam, names);
    return names;
}

// Three rows at indices 0 to 2, so index 3 is the first one out of range. They mix line types, and
// the last has a non-zero value in a field the others leave at 0, so a field lost or swapped in
// the file shows up in the comparison.
QelRegionsTableData SteelRows() {
    QelRegionsTableData rows;
    rows.AddRegion(26, 6.2f, 6.62f, kLineKa, 0, 0, 0);
    rows.AddRegion(24, 5.3f, 5.5f, kLineKa, 0, 0, 0);
    rows.AddRegion(99, 1.0f, 2.5f, kLineXx, 0.5f, 0, 0);
    return rows;
}

}  // namespace

TEST(RegionsTableLibrary, TablesAndChoicesSurviveASaveAndReload) {
    const fs::path folder = FixtureFolder("lifecycle");
    CCalibrationModule module;
    ASSERT_TRUE(module.OpenSettingsFolder(folder));  // no file yet: an empty library
    CCalRegionsTableLibrary& lib = *module.GetRegionsTableLibrary();
    EXPECT_TRUE(Names(lib).empty());
    ASSERT_TRUE(lib.AddRegionsTable(u"Сталь"));
    ASSERT_TRUE(lib.AddRegionsTable(u"Soil"));
    ASSERT_TRUE(lib.UpdateRegionTableData(u"Сталь", SteelRows()));
    ASSERT_TRUE(lib.AddPotentialRegionsTable(u"Soil", 5, 2));
    ASSERT_TRUE(lib.AddPotentialRegionsTable(u"Сталь", 5, 2));
    EXPECT_TRUE(lib.AddPotentialRegionsTable(u"Сталь", 5, 2));  // already offered: stays once
    // A choice has to name a table that exists; otherwise the library could save a choice that its
    // own loader refuses.
    EXPECT_FALSE(lib.AddPotentialRegionsTable(u"Nothing", 5, 2));
    // The choices are expected in the order they were offered, Soil first, although the table of
    // steel rows was made first. The repeated offer adds no second entry.
    EXPECT_EQ(Choices(lib, 5, 2), (std::vector<std::u16string>{u"Soil", u"Сталь"}));
    // Nothing has been selected explicitly, and the expected name is the first one offered for
    // this mode and beam. A pair without choices gives an empty name, not an error.
    EXPECT_EQ(lib.GetSelectedRegionsTableName(5, 2), u"Soil");
    EXPECT_EQ(lib.GetSelectedRegionsTableName(5, 1), u"");
    ASSERT_TRUE(lib.Save()) << plat::ToUtf8(lib.LastError());

    // A second module on the same folder has only the file to go by, so what it returns has been
    // through the save and the load.
    CCalibrationModule again;
    ASSERT_TRUE(again.OpenSettingsFolder(folder));
    CCalRegionsTableLibrary& read = *again.GetRegionsTableLibrary();
    EXPECT_EQ(Names(read), (std::vector<std::u16string>{u"Сталь", u"Soil"}));
    QelRegionsTableData rows;
    ASSERT_TRUE(read.GetRegionTableData(u"Сталь", rows));
    EXPECT_EQ(rows, SteelRows());
    EXPECT_EQ(rows.GetRegionElement(2), 99);
    EXPECT_FLOAT_EQ(rows.GetRegionMax(0), 6.62f);
    EXPECT_EQ(rows.GetRegionLineType(1), kLineKa);
    EXPECT_EQ(rows.GetRegionElement(3), 0);  // out of range
    EXPECT_EQ(Choices(read, 5, 2), (std::vector<std::u16string>{u"Soil", u"Сталь"}));
    EXPECT_FALSE(read.GetRegionTableData(u"сталь", rows));  // names are exact here
    // A failed lookup also empties the rows passed in. They still held the three rows of the
    // earlier successful read, so a caller that ignores the result cannot take those for the rows
    // of the table it asked for.
    EXPECT_EQ(rows.GetRegionCount(), 0);
}

TEST(RegionsTableLibrary, ADeletedTableStaysDeletedAndItsChoicesGo) {
    const fs::path folder = FixtureFolder("delete");
    CCalibrationModule module;
    module.OpenSettingsFolder(folder);
    CCalRegionsTableLibrary& lib = *module.GetRegionsTableLibrary();
    lib.AddRegionsTable(u"A");
    lib.AddRegionsTable(u"B");
    // Both tables are offered for the same mode and beam, so the delete has to pick out the choice
    // naming A and leave B's in place.
    lib.AddPotentialRegionsTable(u"A", 1, 1);
    lib.AddPotentialRegionsTable(u"B", 1, 1);
    ASSERT_TRUE(lib.DeleteRegionsTable(u"A"));
    EXPECT_FALSE(lib.DeleteRegionsTable(u"A"));
    // The page saves its rows under the old name after a delete: nothing is made again.
    EXPECT_FALSE(lib.UpdateRegionTableData(u"A", SteelRows()));
    ASSERT_TRUE(lib.Save());
    CCalibrationModule again;
    // The reload would fail if A's choice had stayed behind, as a file whose choice names no table
    // in it is refused.
    ASSERT_TRUE(again.OpenSettingsFolder(folder));
    EXPECT_EQ(Names(*again.GetRegionsTableLibrary()), (std::vector<std::u16string>{u"B"}));
    EXPECT_EQ(Choices(*again.GetRegionsTableLibrary(), 1, 1), (std::vector<std::u16string>{u"B"}));
}

TEST(RegionsTableLibrary, NamesAreNeverSharedNorEmpty) {
    // No module or folder is involved: the names are checked in memory, when a table is added or
    // renamed and not first at the save.
    CCalRegionsTableLibrary lib;
    lib.AddRegionsTable(u"Steel");
    lib.AddRegionsTable(u"Soil");
    lib.AddPotentialRegionsTable(u"Steel", 20, 1);
    // Two names that differ only in letter case count as the same when a table is added, although
    // a lookup needs the exact spelling.
    EXPECT_FALSE(lib.AddRegionsTable(u"STEEL"));
    EXPECT_FALSE(lib.AddRegionsTable(u""));
    // The file keeps one record a line with tabs between its fields, so a line break or a tab
    // inside a name would split the record.
    EXPECT_FALSE(lib.AddRegionsTable(u"two\nlines"));
    struct Case {
        const char16_t* from;
        const char16_t* to;
        bool done;
    } cases[] = {
        {u"Steel", u"Steel", true},    // the same name again
        {u"Steel", u"steel", true},    // its own name in other letters
        {u"steel", u"Stahl", true},
        {u"Stahl", u"SOIL", false},    // another table's, any letter case
        {u"Stahl", u"", false},
        {u"Stahl", u"a\tb", false},
        {u"Missing", u"Other", false},
    };
    // The renames run in order on one library, each on what the last one left. After the second
    // the table is called "steel", so the third must ask for it in that spelling; the refused ones
    // leave "Stahl" as it is.
    for (const Case& c : cases) EXPECT_EQ(lib.RenameRegionsTable(c.from, c.to), c.done) << plat::ToUtf8(c.to);
    EXPECT_EQ(Names(lib), (std::vector<std::u16string>{u"Stahl", u"Soil"}));
    // The choice was made under the name "Steel" and has followed both renames, so a rename must
    // change the choices along with the table.
    EXPECT_EQ(Choices(lib, 20, 1), (std::vector<std::u16string>{u"Stahl"}));
}

TEST(RegionsTableLibrary, ADamagedFileIsRefusedAndLeftAsItWas) {
    // One record a line: the header with the format version, a table, the regions belonging to it,
    // a choice as mode, beam and table name, and an end line counting tables, regions and choices.
    const char* good = "Quelva region tables\t1\ntable\tA\nregion\t26\t6.2\t6.6\t4\t0\t0\t0\nchoice\t1\t1\tA\nend\t1\t1\t1\n";
    // Each text has one thing wrong. The cut at 50 characters stops inside the region row, after
    // its line type, and loses the end line. "counts" announces two tables where there is one. In
    // "twice the name" and "region first" the end line's counts are right, so the refusal has to
    // come from the clash of "A" with "a" and from the region that has no table before it.
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"cut off", std::string(good).substr(0, 50)},
        {"empty", ""},
        {"other format", "something else\n"},
        {"newer version", "Quelva region tables\t2\nend\t0\t0\t0\n"},
        {"bad number", "Quelva region tables\t1\ntable\tA\nregion\t26\tx\t6.6\t4\t0\t0\t0\nend\t1\t1\t0\n"},
        {"counts", "Quelva region tables\t1\ntable\tA\nend\t2\t0\t0\n"},
        {"twice the name", "Quelva region tables\t1\ntable\tA\ntable\ta\nend\t2\t0\t0\n"},
        {"unknown choice", "Quelva region tables\t1\ntable\tA\nchoice\t1\t1\tB\nend\t1\t0\t1\n"},
        {"region first", "Quelva region tables\t1\nregion\t26\t6.2\t6.6\t4\t0\t0\t0\nend\t0\t1\t0\n"},
    };
    const fs::path folder = FixtureFolder("damaged");
    const fs::path file = folder / CCalRegionsTableLibrary::kFileName;
    {
        // The stream is a temporary, closed at the end of this statement, so the whole text is on
        // disk before the module opens the folder. Binary mode keeps the bytes exactly as given,
        // which the comparison further down relies on.
        std::ofstream(file, std::ios::binary) << good;
        CCalibrationModule module;
        // The good file has to load first; without this, a loader that refused everything would
        // pass all the cases below.
        ASSERT_TRUE(module.OpenSettingsFolder(folder)) << "the good file itself";
        EXPECT_EQ(Names(*module.GetRegionsTableLibrary()).size(), 1u);
    }
    for (const Case& c : cases) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.text;
        CCalibrationModule module;
        EXPECT_FALSE(module.OpenSettingsFolder(folder)) << c.what;
        CCalRegionsTableLibrary& lib = *module.GetRegionsTableLibrary();
        EXPECT_TRUE(lib.IsRefused()) << c.what;
        EXPECT_NE(lib.LastError().find(u"is damaged"), std::u16string::npos) << c.what;
        // Nothing read before the damage was found is kept: several of these texts hold a valid
        // table A ahead of the bad record.
        EXPECT_TRUE(Names(lib).empty()) << c.what;
        // A page that goes on editing cannot write the damaged file over.
        lib.AddRegionsTable(u"New");
        EXPECT_FALSE(lib.Save()) << c.what;
        EXPECT_EQ(Bytes(file), c.text) << c.what;
    }
}

TEST(RegionsTableLibrary, TheLineTypeOfAWindowFollowsThePhysicsTables) {
    // K lines are named by the shell the electron comes from: KL3 is Ka1 and KM3 is Kb1. Among the
    // L lines L3M5 is La1, L2M4 is Lb1 and L2N4 is Lg1.
    struct Case {
        int z;
        int line;          // the physics tables' line the window is centred on
        ERegionLineType type;
    } cases[] = {
        {26, KL3_LINE, kLineKa}, {26, KM3_LINE, kLineKb}, {42, KL3_LINE, kLineKa},
        {82, L3M5_LINE, kLineLa}, {82, L2M4_LINE, kLineLb}, {82, L2N4_LINE, kLineLg},
        {79, M5N7_LINE, kLineMx}, {47, L3M5_LINE, kLineLa},
    };
    CCalibrationModule module;
    for (const Case& c : cases) {
        // xraylib returns 0 for a line it does not have, and the null pointer declines its error
        // details, so the assertion below catches a bad row before a window is built around zero.
        const double energy = LineEnergy(c.z, c.line, nullptr);
        ASSERT_GT(energy, 0.0) << c.z;
        // The window is 60 eV wide and centred on the line.
        EXPECT_EQ(module.GetLineType(c.z, energy - 0.03, energy + 0.03), c.type) << c.z << " " << energy;
    }
    // Hand-checked: iron's Ka1 at 6.404 keV, and a window holding both Ka and Kb is a Ka window.
    EXPECT_EQ(module.GetLineType(26, 6.38, 6.42), kLineKa);
    EXPECT_EQ(module.GetLineType(26, 6.0, 7.2), kLineKa);
    EXPECT_EQ(module.GetLineType(26, 8.0, 9.0), kLineXx);   // no iron line there
    EXPECT_EQ(module.GetLineType(99, 1.0, 20.0), kLineXx);  // the light elements, not einsteinium
    EXPECT_EQ(module.GetLineType(0, 1.0, 20.0), kLineXx);
    EXPECT_EQ(module.GetLineType(-1, 1.0, 20.0), kLineXx);
    EXPECT_EQ(module.GetLineType(26, 6.6, 6.2), kLineXx);   // an upside-down window holds nothing
}
