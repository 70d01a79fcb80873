// Results view decisions: click regions, sort header cycles, fonts by size name, column offsets,
// scroll sizes and the calibration-check and empty-view lines.
#include "display/ResultsHitRegions.h"
#include "display/ResultsViewLayout.h"
#include "platform/gui/StringTable.h"
#include "platform/gui/TestApplication.h"
#include <gtest/gtest.h>

using namespace plat::gui;

namespace {

class ResultsViewLayoutTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        TestApplication();
        ASSERT_TRUE(StringTable::Instance().LoadFromFile(QStringLiteral(QUELVA_STRINGS_FILE)));
    }
};

TEST_F(ResultsViewLayoutTest, HandlerRunsOnlyWhenDownAndUpHitTheSameRegion) {
    ResultsHitRegions regions;
    std::vector<int> calls;
    regions.Add(Rect{0, 0, 50, 10}, [&](int a) { calls.push_back(a); }, 7);
    regions.Add(Rect{0, 0, 100, 20}, [&](int a) { calls.push_back(a); }, 8);  // overlaps: first wins
    EXPECT_EQ(regions.HitTest({10, 5}), 0);
    EXPECT_EQ(regions.HitTest({60, 5}), 1);
    EXPECT_EQ(regions.HitTest({50, 20}), -1);  // right and bottom edges are outside

    EXPECT_EQ(regions.OnButtonUp({10, 5}), -1);  // nothing pressed
    regions.OnButtonDown({10, 5});
    EXPECT_EQ(regions.OnButtonUp({60, 5}), 1);  // released on another region
    EXPECT_TRUE(calls.empty());
    regions.OnButtonDown({60, 5});
    EXPECT_EQ(regions.OnButtonUp({70, 15}), 1);
    EXPECT_EQ(calls, std::vector<int>{8});
    EXPECT_EQ(regions.OnButtonUp({70, 15}), -1);  // the press is used up

    // A handler that clears the regions (a repaint) does not break the release.
    regions.Clear();
    regions.Add(Rect{0, 0, 10, 10}, [&](int) { regions.Clear(); }, 0);
    regions.OnButtonDown({1, 1});
    EXPECT_EQ(regions.OnButtonUp({1, 1}), 0);
    EXPECT_EQ(regions.Count(), 0);
}

TEST_F(ResultsViewLayoutTest, SortHeaderCycles) {
    using S = ResultsViewLayout::SortState;
    S s;
    s = ResultsViewLayout::OnSortHeader(s, 2);
    EXPECT_EQ(s, (S{2, false}));
    s = ResultsViewLayout::OnSortHeader(s, 2);
    EXPECT_EQ(s, (S{2, true}));
    s = ResultsViewLayout::OnSortHeader(s, 2);
    EXPECT_EQ(s, (S{0, false}));
    s = ResultsViewLayout::OnSortHeader(S{2, true}, 3);  // another header starts unreversed
    EXPECT_EQ(s, (S{3, false}));
}

TEST_F(ResultsViewLayoutTest, FontsAndColumnsBySizeName) {
    struct Case {
        const char16_t* name;
        int height;
        int step;
    } cases[] = {{u"Large", 24, 8},  {u"medium", 20, 4},          {u"SMALL", 16, 0},
                 {u"PrintTextFont", 90, 0}, {u"MultiPrintTextFont", 75, 0}, {u"Huge", 16, 4}};
    for (const Case& c : cases) {
        const auto f = ResultsViewLayout::FontForName(c.name, 4);
        EXPECT_EQ(f.height, c.height);
        EXPECT_EQ(f.step, c.step);
    }
    EXPECT_EQ(ResultsViewLayout::FontName(false, false, u""), u"Small");
    EXPECT_EQ(ResultsViewLayout::FontName(true, false, u"Large"), u"PrintTextFont");
    EXPECT_EQ(ResultsViewLayout::FontName(true, true, u"Large"), u"MultiPrintTextFont");
    EXPECT_EQ(ResultsViewLayout::FontName(false, true, u"Large"), u"MultiPrintTextFont");
    EXPECT_EQ(ResultsViewLayout::FontName(false, false, u"Large"), u"Large");  // after printing

    // Small to Large widens the element columns by 8, 16 and 24 pixels.
    const auto small = ResultsViewLayout::Columns(false, 0, 8);
    const auto large = ResultsViewLayout::Columns(false, 8, 8);
    EXPECT_EQ(large[1] - small[1], 8);
    EXPECT_EQ(large[2] - small[2], 16);
    EXPECT_EQ(large[3] - small[3], 24);
    EXPECT_EQ(large[4], small[4]);
    EXPECT_EQ(ResultsViewLayout::Columns(true, 8, 10), (std::array<int, 6>{0, 150, 250, 350, 550, 750}));
}

TEST_F(ResultsViewLayoutTest, ScrollSizeChangesOnlyOutsideItsSlack) {
    struct Case {
        Size current;
        Size expected;
    } cases[] = {
        {{300, 2000}, {308, 216}},  // the initial size is far too tall
        {{308, 216}, {308, 216}},   // fits
        {{308, 207}, {308, 216}},   // shorter than height + h/2
        {{308, 208}, {308, 208}},   // exactly height + h/2
        {{308, 232}, {308, 232}},   // exactly height + 2h
        {{303, 216}, {308, 216}},   // narrower than width + w/2
        {{316, 216}, {316, 216}},
        {{317, 216}, {308, 216}},
    };
    for (const Case& c : cases) EXPECT_EQ(ResultsViewLayout::ScrollSize(c.current, 200, 300, 16, 8), c.expected)
        << c.current.cx << "x" << c.current.cy;
}

TEST_F(ResultsViewLayoutTest, CalibrationCheckAndEmptyViewLines) {
    ResultsViewLayout::CalCheck c;
    c.testId = u"";
    c.status = 5;
    c.countRate = 12345.6;
    c.resolution = 182;
    int height = 0;
    const auto lines = ResultsViewLayout::CalCheckLines(c, 8, 8, 16, 8, &height);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[1].text, u"НЕИЗВЕСТ.");
    EXPECT_EQ(lines[2], (TableText{u"Cal Check - Неуд.", 0, 8, 24}));
    EXPECT_EQ(lines[4], (TableText{u"12346", Rgb(50, 150, 50), 8 + (19 + 2) * 8, 40}));
    EXPECT_EQ(lines[6].text, u"182");
    EXPECT_EQ(height, 64);
    c.status = 1;
    c.testId = u"9";
    EXPECT_EQ(ResultsViewLayout::CalCheckLines(c, 0, 0, 16, 8, nullptr)[2].text, u"Cal Check - Успеш.");
    EXPECT_EQ(ResultsViewLayout::NoResultLines(8, 8)[0], (TableText{u"Рез-тов нет", Rgb(0, 0, 255), 8, 8}));
}

} // namespace
