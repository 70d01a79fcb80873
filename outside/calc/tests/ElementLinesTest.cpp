// Element symbols and the lines the calculations rely on.
#include "calc/ElementLines.h"
#include <gtest/gtest.h>

// Unknown symbols give 0 and numbers outside the table give an empty string; Lr, 103, is the last
// element with a symbol.
TEST(ElementLines, SymbolsAndNumbersRoundTripWithAnyLetterCase) {
    struct Case {
        const char* symbol;
        int z;
    } cases[] = {{"Fe", 26}, {"fe", 26}, {"FE", 26}, {"Al", 13}, {"H", 1}, {"Lr", 103}, {"Xx", 0}, {"", 0}, {"Fee", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(CElementLines::AtomicNumber(c.symbol), c.z) << c.symbol;
    EXPECT_EQ(CElementLines::Symbol(26), "Fe");
    EXPECT_EQ(CElementLines::Symbol(0), "");
    EXPECT_EQ(CElementLines::Symbol(104), "");
}

// The switch lies between 50 and 51, so both neighbours are in the table.
TEST(ElementLines, ElementsUpToTinAreMeasuredByKaAndHeavierOnesByLa) {
    struct Case {
        int z;
        const char* line;
        double energy;
    } cases[] = {{26, "Ka1", 6.404}, {42, "Ka1", 17.479}, {47, "Ka1", 22.163}, {48, "Ka1", 23.174},
                 {50, "Ka1", 25.271}, {51, "La1", 3.605}, {82, "La1", 10.551}, {79, "La1", 9.713}};
    for (const Case& c : cases) {
        EmissionLine l = CElementLines::AnalysisLine(c.z);
        EXPECT_STREQ(l.name, c.line) << c.z;
        EXPECT_NEAR(l.energyKeV, c.energy, 0.005) << c.z;
        // The doublet's weighted energy lies just below the stronger line.
        EXPECT_LE(CElementLines::AnalysisEnergy(c.z), l.energyKeV) << c.z;
        // The gap grows with the doublet's splitting: for Sn, Ka2 at 25.044 keV with about half of
        // Ka1's strength pulls the mean some 0.08 keV below 25.271.
        EXPECT_GT(CElementLines::AnalysisEnergy(c.z), l.energyKeV - 0.12) << c.z;
    }
}

TEST(ElementLines, LinesOfASeriesAreRelativeToTheirStrongest) {
    // The second argument is a lower energy bound; at 1 keV it leaves out copper's L lines near
    // 0.93 keV, so the strongest line left is Ka1.
    std::vector<EmissionLine> lines = CElementLines::Lines(29, 1.0);
    ASSERT_FALSE(lines.empty());
    EXPECT_STREQ(lines.front().name, "Ka1");
    EXPECT_DOUBLE_EQ(lines.front().relative, 1.0);
    bool sawKb = false;
    for (const EmissionLine& l : lines) {
        EXPECT_GE(l.energyKeV, 1.0);
        EXPECT_LE(l.relative, 1.0);
        // The name is a C string, so it is wrapped to compare the text and not the pointers.
        if (std::string(l.name) == "Kb1") {
            sawKb = true;
            EXPECT_NEAR(l.relative, 0.2, 0.1);
        }
    }
    EXPECT_TRUE(sawKb);
    EXPECT_TRUE(CElementLines::Lines(0).empty());
}
