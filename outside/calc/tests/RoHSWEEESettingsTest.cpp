// The screening limits and classification tables of the restricted-substance modes, and how the
// calculation-settings file keeps them.
#include "CalcTestFolder.h"
#include "calc/CalculationModule.h"
#include "platform/Files.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using calctest::Folder;

// Copies the whole stream buffer, so blanks and line ends are kept and any rewriting of the file
// shows when two readings are compared.
std::string Text(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

// IEC 62321-3-1:2013, Table 1, typed from the standard as its cells read (limit - 3 sigma for a
// pass, limit + 3 sigma for a fail; "LOD" and "-" have no level): matrix, element, pass, fail.
TEST(RoHSWEEEScreeningTest, TheIecTablesHoldTheStandardsScreeningLimits) {
    struct Cell {
        int kind;  // 0 metals, 1 polymers, 2 composites
        const char* element;
        const char* pass;
        const char* fail;
    };
    const Cell standard[] = {
        {1, "Cd", "70", "130"},   {1, "Pb", "700", "1300"}, {1, "Hg", "700", "1300"}, {1, "Br", "300", "-"},
        {1, "Cr", "700", "-"},    {0, "Cd", "70", "130"},   {0, "Pb", "700", "1300"}, {0, "Hg", "700", "1300"},
        {0, "Cr", "700", "-"},    {2, "Cd", "LOD", "150"},  {2, "Pb", "500", "1500"}, {2, "Hg", "500", "1500"},
        {2, "Br", "250", "-"},    {2, "Cr", "500", "-"},
    };
    // A cell that starts with a digit is its number; "LOD" and "-" both become -1, the tables'
    // mark for no level. The cast matters because std::isdigit is undefined for a negative char.
    auto level = [](const char* cell) { return std::isdigit(static_cast<unsigned char>(cell[0])) ? std::atoi(cell) : -1; };
    // Counts the standard's rows for each matrix, so that the size check at the end also finds an
    // entry the tables have beyond them.
    std::size_t rows[3] = {0, 0, 0};
    const CCalcRCRoHSWEEEScreening screening;
    for (const Cell& cell : standard) {
        ++rows[cell.kind];
        const RoHSLimitTable& table = screening.GetTable(CCalcRCRoHSWEEEScreening::kIecAlloy + cell.kind);
        ASSERT_TRUE(table.count(cell.element)) << cell.kind << " " << cell.element;
        // The tables store the fail level first and the pass level second, the reverse of the rows
        // above: cadmium in metals is {130, 70}, and in composites {150, -1}.
        EXPECT_EQ(table.at(cell.element), std::make_pair(level(cell.fail), level(cell.pass)))
            << cell.kind << " " << cell.element;
    }
    for (int kind = 0; kind < 3; ++kind)  // Br has no metals row; nothing beyond the standard
        EXPECT_EQ(screening.GetTable(CCalcRCRoHSWEEEScreening::kIecAlloy + kind).size(), rows[kind]) << kind;
}

TEST(RoHSWEEEScreeningTest, OnlyTheUserTablesChangeAndTheyStartEmpty) {
    CCalcRCRoHSWEEEScreening screening;
    EXPECT_TRUE(screening.GetUseIEC());
    for (int t = 0; t < CCalcRCRoHSWEEEScreening::kTableCount; ++t) {
        // The user's tables come after the IEC ones, so this one flag is the expected answer to
        // all three checks: empty at the start, accepts a new table, holds it afterwards.
        const bool user = t >= CCalcRCRoHSWEEEScreening::kUserAlloy;
        EXPECT_EQ(screening.GetTable(t).empty(), user) << t;
        EXPECT_EQ(screening.SetTable(t, {{"Pb", {1, 2}}}), user) << t;
        // Finding "Pb" is not enough, since the IEC tables have it too; the levels must be the
        // ones just set. The count comes first because at() throws on a missing key.
        EXPECT_EQ(screening.GetTable(t).count("Pb") && screening.GetTable(t).at("Pb") == std::make_pair(1, 2), user) << t;
    }
    // Indices outside the tables are harmless: setting one is refused and reading one gives an
    // empty table.
    EXPECT_FALSE(screening.SetTable(6, {}));
    EXPECT_TRUE(screening.GetTable(-1).empty());
}

TEST(RegionTableTest, ElementEnergyOrderNamesEachElementOnceAtItsLowestLine) {
    // The regions are given out of energy order and lead comes twice. It is placed by its La at
    // 10.55 keV, after copper at 8.05, and its Lb at 12.61 adds no second name.
    const CRegionTable table({{"82Lb", "Pb", 12.61}, {"29Ka", "Cu", 8.05}, {"82La", "Pb", 10.55}, {"26Ka", "Fe", 6.40}});
    EXPECT_EQ(table.GetRegionElEnergyOrder(), (std::vector<std::string>{"Fe", "Cu", "Pb"}));
    EXPECT_EQ(table.GetRegionEnergyOrder(), (std::vector<std::string>{"26Ka", "29Ka", "82La", "82Lb"}));
}

TEST(RoHSWEEEClassificationTest, IsRoutine16OfTheFirstBeamAndOutlivesAReload) {
    CCalculationModule calc;
    ASSERT_TRUE(calc.LoadActiveMethod({{40, "Cu", 50}, {15, "Al", 100}}));
    auto* routine = calc.GetBeamConfig()[0].GetCalcRoutine<CCalcRCRoHSWEEEClassification>();
    ASSERT_NE(routine, nullptr);
    // The beam and the module hand out the same object, so a change made through the one is seen
    // through the other.
    EXPECT_EQ(routine, calc.GetRoHSWEEEClassification());
    EXPECT_EQ(calc.GetBeamConfig()[1].GetCalcRoutineConfig(CCalcRCRoHSWEEEClassification::kRoutineId), nullptr);
    routine->SetPVCCutoff({{"Cl", {2.5, 0.0}}});
    ASSERT_TRUE(calc.LoadActiveMethod({{50, "Mo", 50}}));
    // Fetched anew because loading a method sets up the beams again; the cutoff has to be carried
    // over to whatever routine the new first beam has.
    auto* again = calc.GetBeamConfig()[0].GetCalcRoutine<CCalcRCRoHSWEEEClassification>();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetPVCCutoff().at("Cl").first, 2.5);
}

TEST(RoHSWEEESettingsFileTest, TablesAndNSigmaSurviveAReload) {
    const auto file = Folder("RoHSWEEESettingsFileTest") / "method.cfg";
    CCalcRCRoHSWEEEScreening screening;
    screening.SetUseIEC(false);
    screening.SetUserNSigma(2.5f);
    // A level of -1 stands for none, and it is tried on each side of the pair so that neither
    // position loses it in the file.
    screening.SetTable(CCalcRCRoHSWEEEScreening::kUserPlastics, {{"Pb", {1000, -1}}, {"Cd", {-1, 40}}});
    screening.SetTable(CCalcRCRoHSWEEEScreening::kUserMixed, {{"Hg", {900, 450}}});
    CCalcRCRoHSWEEEClassification rules;
    rules.SetGeneralCutoff({{"Pb", {0.5, 0.0}}, {"Br", {12, 3}}});
    // Copper's pair is all zeros but still an entry, and must not be dropped as if it were unset.
    rules.SetAlloySum({{"Fe", {1, 0}}, {"Cu", {0, 0}}});
    // Written with a fixed six decimals, 1e-7 would come back as 0, so this value checks that the
    // file keeps small numbers.
    rules.SetMixedCutoff({{"Sn", {1e-7, 0}}});
    {
        CCalculationModule calc;
        ASSERT_TRUE(calc.LoadActiveMethod({{40, "Cu", 50}}));
        calc.SetSettingsFile(file);
        calc.SetRoHSWEEEScreening(screening);
        // Both sets are handed to the module before the save; the block then ends, and the reload
        // below works with a new module.
        calc.SetRoHSWEEEClassificationCutoff(rules);
        ASSERT_TRUE(calc.SaveFile());
    }
    CCalculationModule fresh;
    ASSERT_TRUE(fresh.LoadActiveMethod({{40, "Cu", 50}}));
    fresh.SetSettingsFile(file);
    EXPECT_TRUE(fresh.GetRoHSWEEEScreening().GetUseIEC());  // the defaults before the load
    ASSERT_TRUE(fresh.LoadFile());
    EXPECT_EQ(fresh.GetRoHSWEEEScreening(), screening);
    EXPECT_EQ(*fresh.GetRoHSWEEEClassification(), rules);

    // An emptied rule stays empty after the next save and load.
    rules.SetAlloySum({});
    // A rule that is empty in the file must be told apart from the entries set before: the third
    // module has to come up without the alloy sums saved the first time.
    fresh.SetRoHSWEEEClassificationCutoff(rules);
    ASSERT_TRUE(fresh.SaveFile());
    CCalculationModule third;
    third.SetSettingsFile(file);
    ASSERT_TRUE(third.LoadFile());
    EXPECT_EQ(*third.GetRoHSWEEEClassification(), rules);
}

TEST(RoHSWEEESettingsFileTest, AFileWithABadScreeningLineChangesNothing) {
    const auto folder = Folder("RoHSWEEEBadLine");
    // Each line is wrong in its own way; the last gives lead twice within one rule, which is
    // refused and not settled by taking either value.
    const char* lines[] = {
        "RoHS.Limits.0=Pb:1:2",       // an IEC table is not the file's
        "RoHS.Limits.4=Pb:1.5:2",     // levels are whole numbers
        "RoHS.Limits.4=Pb:1",         // a level missing
        "RoHS.IEC=2",
        "RoHS.UserNSigma=abc",
        "RoHS.Cutoff.6=Pb:1:0",       // there are six rules
        "RoHS.Cutoff.1=Pb:1:0;Pb:2:0",
    };
    for (const char* line : lines) {
        const auto file = folder / "method.cfg";
        {
            std::ofstream out(file);
            // A valid setting stands before the bad line. A loader that applied lines as it read
            // them would leave the 4 behind, and the comparison with a default-constructed object
            // would show it.
            out << "# Calculation settings of one method\nRoHS.UserNSigma=4\n" << line << "\n";
        }
        const std::string before = Text(file);
        CCalculationModule calc;
        calc.SetSettingsFile(file);
        EXPECT_FALSE(calc.LoadFile()) << line;
        EXPECT_EQ(calc.GetRoHSWEEEScreening(), CCalcRCRoHSWEEEScreening()) << line;
        EXPECT_EQ(*calc.GetRoHSWEEEClassification(), CCalcRCRoHSWEEEClassification()) << line;
        // A refused load must not write either, so the user's file stays as it was for correcting
        // by hand.
        EXPECT_EQ(Text(file), before) << line;
    }
}
