// The shipped reference samples and the checks on the sample data file.
#include "simulator/ReferenceSampleSet.h"
#include <gtest/gtest.h>
#include <set>

// Parses the shipped text and small hand-written ones, then checks the samples or the error text
// that come back. Parse returns false and fills error on bad input; Samples and Find read what the
// set holds afterwards. The texts show the format: name, kind and element percentages, and for a
// paint also a layer mass and a second composition.
TEST(ReferenceSampleSet, TheShippedFileHoldsAlloysSoilPolymerAndGold) {
    sim::ReferenceSampleSet set;
    std::string error;
    ASSERT_TRUE(set.Parse(sim::ShippedSampleText(), error)) << error;
    std::set<std::string> kinds;
    for (const sim::ReferenceSample& s : set.Samples()) {
        kinds.insert(s.kind);
        double sum = 0.0;
        for (const sim::ElementFraction& e : s.elements)
            sum += e.massFraction;
        EXPECT_NEAR(sum, 1.0, 1e-4) << s.name;
    }
    EXPECT_EQ(kinds, (std::set<std::string>{"alloy", "gold", "paint", "plated", "polymer", "soil"}));
    EXPECT_EQ(sim::ReferenceSampleSet::Shipped().Samples().size(), set.Samples().size());
    // The lookup ignores case: the sample's own spelling is "PE RoHS".
    const sim::ReferenceSample* polymer = set.Find("pe rohs");
    ASSERT_NE(polymer, nullptr);
    for (int z : {24, 35, 48, 80, 82})  // Cr, Br, Cd, Hg, Pb
        EXPECT_GT(polymer->FractionOf(z), 0.0) << z;
    EXPECT_EQ(set.Find("no such sample"), nullptr);
}

TEST(ReferenceSampleSet, ABadLineIsNamedAndKeepsTheSamplesLoadedBefore) {
    sim::ReferenceSampleSet set;
    std::string error;
    ASSERT_TRUE(set.Parse("A; alloy; Fe 100\n", error));
    struct Case {
        const char* text;
        const char* why;
    } cases[] = {
        {"B; alloy; Fe 60, Qq 40\n", "unknown element"},
        {"B; alloy; Fe 60, Ni 30\n", "add up"},
        {"B; alloy\n", "expected"},
        {"B; alloy; Fe 50, Fe 50\n", "twice"},
        {"B; alloy; Fe 100\nb; alloy; Fe 100\n", "twice"},
        {"B; alloy; Fe sixty, Ni 40\n", "bad element"},
        {"B; alloy; Fe 160, Ni -60\n", "out of range"},
        {"B; paint; C 100; 0; Pb 100\n", "layer mass"},
        {"B; paint; C 100; 5 mg; Pb 100\n", "layer mass"},
        {"B; paint; C 100; 5; Pb 60\n", "add up"},
        {"B; paint; C 100; 5\n", "expected"},
        {"# only a comment\n", "no samples"},
    };
    // Fe 160 with Ni -60 still adds up to 100, so only the range check can reject it; b after B
    // counts as a repeat because names ignore case.
    for (const Case& c : cases) {
        EXPECT_FALSE(set.Parse(c.text, error)) << c.text;
        EXPECT_NE(error.find(c.why), std::string::npos) << c.text << " -> " << error;
        // In the text with B and b the first line is valid, yet B must not appear: a failed parse
        // keeps nothing of its own text.
        ASSERT_EQ(set.Samples().size(), 1u);
        EXPECT_EQ(set.Samples()[0].name, "A");
    }
    EXPECT_FALSE(set.Parse("B; alloy; Fe 100\n\nC; gold; Au\n", error));
    EXPECT_EQ(error.substr(0, 7), "line 3:");
}

TEST(ReferenceSampleSet, APureElementIsASampleOfOneElement) {
    sim::ReferenceSample fe = sim::ReferenceSampleSet::PureElement(26);
    EXPECT_EQ(fe.name, "Fe");
    ASSERT_EQ(fe.elements.size(), 1u);
    EXPECT_DOUBLE_EQ(fe.FractionOf(26), 1.0);
    EXPECT_DOUBLE_EQ(fe.FractionOf(28), 0.0);
}
