// Rule matching and destination templates: first match wins, wildcards cover only the folder
// written before them, unmatched items fall to the catch-all, names never bring in placeholders.
#include "transfer/TransferRules.h"
#include "transfer/TransferStrategies.h"
#include <gtest/gtest.h>

namespace transfer::test {
namespace {

const TemplateValues kValues{u"\\Src", u"\\Stage", u"ABC123"};

const TransferRule kTable[] = {
    {u"<SourceRoot>\\Settings\\Quelva<SN>.sdf", u"<DestRoot>\\Settings\\*"},
    {u"<SourceRoot>\\Settings\\*.dat", u"*"},
    {u"<SourceRoot>\\Settings\\special.dat", u"<DestRoot>\\never"},
    {u"<SourceRoot>\\Settings\\*", u""},
    {u"<SourceRoot>\\*.ini", u"<DestRoot>\\*"},
    {nullptr, nullptr},
};

struct RuleCase {
    const char16_t* path;
    const char16_t* name;
    const char16_t* destination;  // "" when left out
};

class RuleTableTest : public ::testing::TestWithParam<RuleCase> {};

TEST_P(RuleTableTest, MapsThePathByTheFirstMatchingRule) {
    const RuleCase& c = GetParam();
    std::u16string destination;
    ASSERT_EQ(MapPath(kTable, c.path, u"\\Stage\\Current", c.name, kValues, destination), 0);
    EXPECT_EQ(destination, c.destination);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RuleTableTest,
    ::testing::Values(
        // The serial number is part of the rule; another serial number falls through.
        RuleCase{u"\\Src\\Settings\\QuelvaABC123.sdf", u"QuelvaABC123.sdf", u"\\Stage\\Settings\\QuelvaABC123.sdf"},
        RuleCase{u"\\Src\\Settings\\QuelvaXYZ999.sdf", u"QuelvaXYZ999.sdf", u""},
        // Letter case is ignored.
        RuleCase{u"\\SRC\\settings\\questa.DAT", u"questa.DAT", u"\\Stage\\Current\\questa.DAT"},
        // An earlier, wider rule wins over a later, more specific one.
        RuleCase{u"\\Src\\Settings\\special.dat", u"special.dat", u"\\Stage\\Current\\special.dat"},
        // A wildcard rule covers only items directly in its folder.
        RuleCase{u"\\Src\\Settings\\Lib\\deep.dat", u"deep.dat", u"\\Stage\\Current\\deep.dat"},
        RuleCase{u"\\Src\\Settings\\other.txt", u"other.txt", u""},
        RuleCase{u"\\Src\\a.ini", u"a.ini", u"\\Stage\\a.ini"},
        RuleCase{u"\\Src\\Sub\\a.ini", u"a.ini", u"\\Stage\\Current\\a.ini"},
        // Nothing matches: the catch-all keeps the name below the current destination.
        RuleCase{u"\\Elsewhere\\x.bin", u"x.bin", u"\\Stage\\Current\\x.bin"}));

TEST(TransferRulesTest, ANullTableKeepsEveryName) {
    std::u16string destination;
    ASSERT_EQ(MapPath(nullptr, u"\\Src\\Any\\f", u"\\Dest\\Any", u"f", kValues, destination), 0);
    EXPECT_EQ(destination, u"\\Dest\\Any\\f");
    const TransferRule* rule = FindRule(nullptr, u"\\Src\\f", kValues);
    EXPECT_EQ(std::u16string(rule->source), u"*");
    EXPECT_EQ(std::u16string(rule->destination), u"*");
}

TEST(TransferRulesTest, AnEmptyTableFallsToTheCatchAll) {
    const TransferRule empty[] = {{u"", u"x"}, {u"<SourceRoot>\\*", u""}};
    std::u16string destination;
    ASSERT_EQ(MapPath(empty, u"\\Src\\f", u"\\Dest", u"f", kValues, destination), 0);
    EXPECT_EQ(destination, u"\\Dest\\f");
}

TEST(TransferRulesTest, ANameNeverBringsInAPlaceholder) {
    std::u16string destination;
    ASSERT_EQ(MapPath(kTable, u"\\Src\\<SourceRoot>.ini", u"\\Stage", u"<SourceRoot>.ini", kValues, destination), 0);
    EXPECT_EQ(destination, u"\\Stage\\<SourceRoot>.ini");
    EXPECT_EQ(ExpandTemplate(u"<DestRoot>\\*\\<SN>", kValues, nullptr), u"\\Stage\\*\\ABC123");
}

TEST(TransferRulesTest, ADestinationThatDoesNotFitFailsInsteadOfBeingCut) {
    std::u16string destination;
    const std::u16string longName(250, u'n');
    EXPECT_EQ(MapPath(nullptr, u"\\Src\\" + longName, u"\\Stage\\Current", longName, kValues, destination),
              kResultPathTooLong);
    EXPECT_TRUE(destination.empty());
    EXPECT_EQ(MapPath(kTable, u"\\Src\\" + longName + u".ini", u"\\Stage", longName + u".ini", kValues, destination),
              kResultPathTooLong);
}

TEST(TransferRulesTest, TwoMatchingRulesOfTheEmpiricalExportTakeTheFirst) {
    const TemplateValues values{u"C:\\P", u"\\Q", u"ABC123"};
    std::u16string destination;
    ASSERT_EQ(MapPath(ExportEmpiricalFiles, u"C:\\P\\Settings\\empirical-1.dat", u"\\Q\\Settings", u"empirical-1.dat",
                      values, destination),
              0);
    EXPECT_EQ(destination, u"\\Q\\Settings\\empirical-1.dat");
}

} // namespace
} // namespace transfer::test
