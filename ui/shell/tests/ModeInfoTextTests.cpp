// The mode page's beam information: which beam reports which element, and the text with its
// headings, voltages and line wrapping.
#include "shell/ModeInfoText.h"
#include "platform/Text.h"
#include "platform/gui/StringTable.h"
#include <gtest/gtest.h>
#include <sstream>

namespace {

using Names = std::vector<std::u16string>;

// Takes the regions by value and moves them into the table, so callers can pass a braced list. A
// call with 0 kV and no regions makes the extra beam that the combining tests append.
CCalcBeamConfig Beam(double kV, std::vector<CalcRegion> regions) {
    return CCalcBeamConfig(kV, "", CRegionTable(std::move(regions)));
}

// Low-voltage beam for the light elements, high-voltage beam for the heavy ones; iron in both.
// Regions are given out of energy order on purpose.
std::vector<CCalcBeamConfig> TwoBeams() {
    // Sorted by the energy in the third column, these give Al, Si, Fe (1.49, 1.74, 6.40) and Fe,
    // Cu, Mo (6.40, 8.05, 17.48), the order the tests expect in the records.
    return {Beam(15, {{"Fe Ka1", "Fe", 6.40}, {"Al Ka1", "Al", 1.49}, {"Si Ka1", "Si", 1.74}}),
            Beam(40, {{"Mo Ka1", "Mo", 17.48}, {"Fe Ka1", "Fe", 6.40}, {"Cu Ka1", "Cu", 8.05}})};
}

// Loads the string table once for the suite, because the headings in the built text are looked up
// there by id. Tests that compare headings need this fixture; the number format test does without
// it.
class BeamInfoTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(plat::gui::StringTable::Instance().LoadFromFile(QStringLiteral(QUELVA_STRINGS_FILE)));
    }
};

TEST_F(BeamInfoTest, TheCombineRoutineDecidesWhichBeamReportsAnElement) {
    auto beams = TwoBeams();
    CCalcBeamConfig combining = Beam(0, {});
    // The routine maps each line to the index of the beam that reports it. Iron is measured by
    // both beams but given to index 0, so it is a source element at 15 kV and only an "also"
    // element at 40 kV.
    combining.SetCombineRoutine(CCalcRCCombineConcentration(
        {{"Al Ka1", {0}}, {"Si Ka1", {0}}, {"Fe Ka1", {0}}, {"Cu Ka1", {1}}, {"Mo Ka1", {1}}}));
    beams.push_back(combining);
    CCalculationModule calc;
    calc.SetMethod(beams, true);

    const auto records = BuildBeamInfo({15, 40}, calc);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].kV, 15);
    EXPECT_EQ(records[0].source, (Names{u"Al", u"Si", u"Fe"}));
    EXPECT_TRUE(records[0].also.empty());
    EXPECT_EQ(records[1].kV, 40);
    EXPECT_EQ(records[1].source, (Names{u"Cu", u"Mo"}));
    EXPECT_EQ(records[1].also, (Names{u"Fe"}));
}

// With no routine set, iron goes to the later beam: 40 kV has it as a source, and 15 kV keeps Al
// and Si and lists iron under also.
TEST_F(BeamInfoTest, WithoutARoutineTheLaterBeamReportsWhatItSeesFirst) {
    auto beams = TwoBeams();
    beams.push_back(Beam(0, {}));
    CCalculationModule calc;
    calc.SetMethod(beams, true);

    const auto records = BuildBeamInfo({15, 40}, calc);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].source, (Names{u"Fe", u"Cu", u"Mo"}));
    EXPECT_TRUE(records[1].also.empty());
    EXPECT_EQ(records[0].source, (Names{u"Al", u"Si"}));
    EXPECT_EQ(records[0].also, (Names{u"Fe"}));
}

// With the combining flag false, nothing is assigned to a beam: source stays empty and iron
// appears in the also list of both records.
TEST_F(BeamInfoTest, WithoutACombiningBeamEveryElementIsAPlainListEntry) {
    CCalculationModule calc;
    calc.SetMethod(TwoBeams(), false);
    const auto records = BuildBeamInfo({15, 40}, calc);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_TRUE(records[0].source.empty());
    EXPECT_EQ(records[0].also, (Names{u"Al", u"Si", u"Fe"}));
    EXPECT_EQ(records[1].also, (Names{u"Fe", u"Cu", u"Mo"}));
}

TEST_F(BeamInfoTest, OnlyAsManyBeamsAsTheModeHasEnabledVoltagesAreListed) {
    CCalculationModule calc;
    auto beams = TwoBeams();
    // A third beam with only two voltages passed must not produce a third record.
    beams.push_back(Beam(50, {{"Pb La1", "Pb", 10.55}}));
    calc.SetMethod(beams, false);
    const auto records = BuildBeamInfo({15, 40}, calc);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].kV, 40);

    // Either side being empty, no voltages or no beams, gives no records.
    EXPECT_TRUE(BuildBeamInfo({}, calc).empty());
    CCalculationModule empty;
    EXPECT_TRUE(BuildBeamInfo({15, 40}, empty).empty());
}

TEST(KilovoltFormatTest, WritesSixSignificantDigitsWithoutTrailingZeros) {
    // 100000 still fits six digits, while 1234567 needs seven and switches to an exponent. The
    // float 12.3 widens to a double slightly off 12.3, and rounding to six digits hides the
    // difference.
    const std::pair<double, const char16_t*> cases[] = {
        {40, u"40"}, {12.5, u"12.5"}, {7.123456, u"7.12346"}, {0.5, u"0.5"}, {100000, u"100000"},
        {1234567, u"1.23457e+06"}, {static_cast<float>(12.3), u"12.3"}};
    for (const auto& [kV, text] : cases) EXPECT_EQ(FormatKilovolts(kV), text) << kV;
}

TEST_F(BeamInfoTest, TheTextHasOneBlockPerBeamWithItsHeadings) {
    // The initializer order is voltage, also, source, so the second list is printed first, under
    // its own heading.
    const std::vector<BeamInfoRecord> beams = {
        {40, {u"Ni"}, {u"Fe", u"Cu"}},   // source and also: both headings
        {15, {}, {u"Al"}},               // source only: no "Также"
        {8.5, {u"Mg", u"Si"}, {}},       // also only: a plain list
    };
    // Beams are numbered from 1 by position. Each item is followed by two spaces, even the last,
    // and each block ends with an empty line.
    EXPECT_EQ(BuildModeInfoText(u"Сплавы стандарт", beams),
              u"\n Сплавы стандарт\n"
              u" Анализируемые эл-ты луча 1---40KV\n Исходн.: Fe  Cu  \n Также: Ni  \n\n"
              u" Анализируемые эл-ты луча 2---15KV\n Исходн.: Al  \n\n"
              u" Анализируемые эл-ты луча 3---8.5KV\n Mg  Si  \n\n");
    EXPECT_EQ(BuildModeInfoText(u"M", {}), u"\n M\n");
}

// Items per line of one list in the text (lines split at "\n ").
std::vector<int> ItemsPerLine(const std::u16string& list) {
    std::vector<int> counts;
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find(u"\n ", start);
        if (end == std::u16string::npos) end = list.size();
        int items = 0;
        // Counts the two-space separators, one per item, and steps past both characters so that
        // none is counted twice.
        for (std::size_t p = list.find(u"  ", start); p != std::u16string::npos && p < end; p = list.find(u"  ", p + 2))
            ++items;
        // A line without items is counted too, so a list that ends in a break yields a final 0, as
        // in {16, 0}.
        counts.push_back(items);
        start = end + 2;
    }
    return counts;
}

Names Items(int n) {
    Names names;
    for (int i = 1; i <= n; ++i) names.push_back(plat::FromUtf8("E" + std::to_string(i)));
    return names;
}

TEST_F(BeamInfoTest, ListsWrapAfterLimitPlusOneItems) {
    struct Case {
        int source;
        int also;
        std::vector<int> sourceLines;  // items per line of the source list
        std::vector<int> alsoLines;
    };
    // A line holds 16 items in a plain list, 13 in a source list and 14 in an also list below a
    // source list. Thus 27 sources split into 13, 13 and 1, and 13 sources fill one line and leave
    // an empty one.
    const Case cases[] = {
        {0, 33, {}, {16, 16, 1}},    // plain list: 16 to a line
        {0, 16, {}, {16, 0}},        // a full line is followed by a break
        {27, 30, {13, 13, 1}, {14, 14, 2}},
        {13, 0, {13, 0}, {}},
        {12, 1, {12}, {1}},
    };
    const std::u16string heading = plat::gui::LoadStringById(500);
    for (const Case& c : cases) {
        BeamInfoRecord beam{40, Items(c.also), Items(c.source)};
        if (c.source == 0) beam.source.clear();
        const std::u16string text = BuildModeInfoText(u"M", {beam});
        const std::u16string head = u"\n M\n " + heading + u" 1---40KV\n ";
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // check. It must hold before the head is cut off by length.
        ASSERT_EQ(text.rfind(head, 0), 0u);
        std::u16string body = text.substr(head.size(), text.size() - head.size() - 2);  // without "\n\n"
        std::u16string sourcePart, alsoPart = body;
        if (c.source > 0) {
            const std::u16string sourceHead = plat::gui::LoadStringById(501) + u": ";
            ASSERT_EQ(body.rfind(sourceHead, 0), 0u);
            body = body.substr(sourceHead.size());
            // This heading begins with the same "\n " that separates wrapped lines, so cutting
            // there keeps that break out of the source part and its counts.
            const std::u16string alsoHead = u"\n " + plat::gui::LoadStringById(504) + u": ";
            const std::size_t at = body.find(alsoHead);
            EXPECT_EQ(at != std::u16string::npos, c.also > 0);
            // When the also heading is absent, the position is npos and the whole remaining body
            // is the source part.
            sourcePart = body.substr(0, at);
            alsoPart = at == std::u16string::npos ? u"" : body.substr(at + alsoHead.size());
            EXPECT_EQ(ItemsPerLine(sourcePart), c.sourceLines) << c.source << "/" << c.also;
        }
        if (c.also > 0) {
            EXPECT_EQ(ItemsPerLine(alsoPart), c.alsoLines) << c.source << "/" << c.also;
        }
    }
}

} // namespace
