// The periodic table: cell origins, zoom steps, cell contents, clicks and narrow windows.
#include "display/PeriodicTableView.h"
#include "platform/gui/RecordingDc.h"
#include "platform/gui/TestApplication.h"
#include "platform/gui/LayoutAuditTesting.h"
#include <QMouseEvent>
#include <QApplication>
#include <gtest/gtest.h>

using plat::gui::Point;

namespace {

// Tests the table at two levels: the layout, which works out geometry, fonts and cell texts
// without a widget, and the view, which puts a button strip above the table and turns clicks into
// line switches. Layout coordinates leave out the strip, so the click test shifts a cell's origin
// down before using it. Element 0 stands for no element: it has no cell, and a hit test on a gap
// returns it.
TEST(PeriodicTableLayoutTest, CellsSitInTheirRowsAndColumns) {
    struct Case {
        int z;
        int s;
        Point origin;
    };
    // An origin is 5 + column * size across and 5 + row * size down, both counted from 0: element
    // 56 at size 25 is in column 1, row 5, so {30, 130}. Elements 57 and 103 sit in rows 7 and 8,
    // a further 12 pixels down, which leaves a hole at column 2 of row 5. Numbers outside the
    // table, 0 and 104, give {0, 0}.
    const Case cases[] = {
        {1, 25, {5, 5}},           {2, 25, {5 + 17 * 25, 5}},    {3, 25, {5, 30}},           {5, 25, {5 + 12 * 25, 30}},
        {19, 25, {5, 5 + 3 * 25}}, {36, 25, {5 + 17 * 25, 80}}, {56, 25, {5 + 25, 130}},    {72, 25, {5 + 3 * 25, 130}},
        {57, 25, {5 + 2 * 25, 5 + 7 * 25 + 12}},                 {103, 25, {5 + 16 * 25, 5 + 8 * 25 + 12}},
        {88, 50, {5 + 50, 5 + 6 * 50}},                          {0, 25, {0, 0}},            {104, 25, {0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(PeriodicTableLayout::CellOrigin(c.z, c.s), c.origin) << c.z;
    EXPECT_EQ(PeriodicTableLayout::HitTestCell(6, 6, 25), 1);
    EXPECT_EQ(PeriodicTableLayout::HitTestCell(5 + 2 * 25 + 3, 130 + 3, 25), 0) << "column 2 of row 5 is empty";
    EXPECT_EQ(PeriodicTableLayout::HitTestCell(5 + 2 * 25 + 3, 5 + 7 * 25 + 12 + 3, 25), 57);
}

TEST(PeriodicTableLayoutTest, ZoomStepsAndTheSmallestSize) {
    EXPECT_EQ(PeriodicTableLayout::ZoomIn(25), 37);
    EXPECT_EQ(PeriodicTableLayout::ZoomIn(37), 50);
    EXPECT_EQ(PeriodicTableLayout::ZoomIn(50), 50);
    EXPECT_EQ(PeriodicTableLayout::ZoomIn(1), 2) << "tiny cells still grow";
    std::vector<int> sizes;
    // The expected sizes are three quarters of the one before, cut to whole pixels: 50 gives 37.5
    // and so 37, then 27.75 and so 27.
    for (int s = 50; sizes.size() < 6; s = PeriodicTableLayout::ZoomOut(s, 10)) sizes.push_back(s);
    EXPECT_EQ(sizes, (std::vector<int>{50, 37, 27, 20, 15, 11}));
    EXPECT_EQ(PeriodicTableLayout::ZoomOut(11, 10), 10);
    EXPECT_EQ(PeriodicTableLayout::SmallestCellSize(10), 1) << "a narrow window never gives a size of 0";
}

TEST(PeriodicTableLayoutTest, CellsShowMoreAsTheyGrow) {
    CSpectraDisplayInfo lines;
    LoadEmissionLineTable(lines, 68);
    PeriodicTableLayout layout(&lines);
    struct Case {
        int z;
        int s;
        std::size_t texts;
    };
    // At size 45 a cell holds its energies, then symbol and number: 26 has four energies and so 6
    // texts, 12 has two and so 4, while 4 and 93 have none and keep 2.
    const Case cases[] = {{26, 25, 1}, {26, 35, 2}, {26, 45, 6}, {12, 45, 4}, {4, 45, 2}, {93, 45, 2}, {92, 45, 6}};
    for (const Case& c : cases) EXPECT_EQ(layout.CellTexts(c.z, 0, 0, c.s).size(), c.texts) << c.z << "@" << c.s;
    const auto fe = layout.CellTexts(26, 0, 0, 45);
    EXPECT_EQ(fe[0].text, u"6.40");
    EXPECT_EQ(fe[4].text, u"Fe");
    EXPECT_EQ(fe[5].text, u"26");
    EXPECT_EQ(layout.CellTexts(13, 0, 0, 25)[0].text, u"Al");
    EXPECT_EQ(layout.CellTexts(99, 0, 0, 25)[0].text, u"Es");
    EXPECT_TRUE(PeriodicTableLayout(nullptr).CellTexts(26, 0, 0, 45).empty());
}

TEST(PeriodicTableLayoutTest, FontsFitTheCell) {
    PeriodicTableLayout layout;
    layout.FitFonts(45, [](int h) { return h; });  // "11.11" as wide as its height
    EXPECT_EQ(layout.EnergyFontHeight(), 20);
    EXPECT_EQ(layout.SymbolFontHeight(), 22);
    layout.FitFonts(25, [](int) { return 1000; });  // nothing fits: the smallest font
    EXPECT_EQ(layout.EnergyFontHeight(), 4);
    EXPECT_EQ(layout.SymbolFontHeight(), 11);
}

TEST(PeriodicTableLayoutTest, AHighlightedCellIsFilledAndItsTextsCentredOnTheirAnchors) {
    CSpectraDisplayInfo lines;
    LoadEmissionLineTable(lines, 68);
    PeriodicTableLayout layout(&lines);
    plat::gui::RecordingDc dc;
    layout.DrawCell(dc, 100, 50, 26, 48, true, plat::gui::Font{u"", -8}, plat::gui::Font{u"", -12});
    const auto fills = dc.OpsOf(plat::gui::RecordingDc::Kind::Fill);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].color, PeriodicTableLayout::kHighlight);
    const auto texts = dc.OpsOf(plat::gui::RecordingDc::Kind::Text);
    // Stops on a wrong count, because the symbol is read by position, behind the four energies.
    ASSERT_EQ(texts.size(), 6u);
    const auto& symbol = texts[4];
    EXPECT_EQ(symbol.text, u"Fe");
    EXPECT_EQ((symbol.rect.left + symbol.rect.right) / 2, 100 + 24);
}

class PeriodicTableViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { plat::gui::TestApplication(); }
    void Click(CPeriodicTableView& view, QPoint at) {
        // Only a release is sent, with no press before it, so the view has to act on the release
        // alone. sendEvent delivers at once and takes no ownership, which lets the event live on
        // the stack.
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), QPointF(view.mapToGlobal(at)), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &release);
    }
};

TEST_F(PeriodicTableViewTest, AClickSwitchesAnElementsLinesAndTheButtonStripIgnoresClicks) {
    CSpectraDisplayInfo lines;
    LoadEmissionLineTable(lines, 68);
    QWidget chart;
    CPeriodicTableView view(&chart, &lines);
    view.resize(600, 400);
    view.RebuildLayout();
    const Point fe = PeriodicTableLayout::CellOrigin(26, view.CellSize());
    // The strip takes 5 + 25 = 30 pixels; the further 3 move the point off the cell's edge.
    const QPoint inFe(fe.x + 3, fe.y + 3 + 30);  // below the 25-px button strip at y 5
    EXPECT_EQ(view.ElementAt(inFe), 26);
    Click(view, inFe);
    EXPECT_TRUE(lines.IsElementShown(26));
    Click(view, inFe);
    EXPECT_FALSE(lines.IsElementShown(26));
    Click(view, QPoint(10, 10));
    EXPECT_EQ(view.ElementAt(QPoint(10, 10)), 0);
    lines.ShowElementLines(29, true);
    view.ResetRange();
    EXPECT_FALSE(lines.IsElementShown(29));
}

TEST_F(PeriodicTableViewTest, ZoomingOnANarrowWindowStopsAtTheSmallestSize) {
    CPeriodicTableView view(nullptr, nullptr);
    view.resize(10, 300);
    for (int i = 0; i < 10; ++i) view.ZoomOut();
    EXPECT_EQ(view.CellSize(), 1);
    view.ZoomIn();
    view.ZoomIn();
    EXPECT_GT(view.CellSize(), 1);
    view.resize(200, 100);
    // Growing by half, cut to whole pixels, leads from 2 to the limit in nine steps (3, 4, 6, 9,
    // 13, 19, 28, 42, 50), so fifteen are enough. Eighteen columns of 50 need 900 pixels, hence
    // the bar.
    for (int i = 0; i < 15; ++i) view.ZoomIn();
    EXPECT_EQ(view.CellSize(), 50);
    EXPECT_TRUE(view.HasHorizontalBar());
    QImage image(200, 100, QImage::Format_RGB32);
    view.render(&image);  // paints without a chart or lines
}

TEST_F(PeriodicTableViewTest, TheViewLaysOutCleanlyAtBothWindowSizes) {
    CSpectraDisplayInfo lines;
    LoadEmissionLineTable(lines, 68);
    QWidget chart;
    CPeriodicTableView view(&chart, &lines);
    for (QSize size : {plat::gui::kDesktopWindowSize, plat::gui::kTouchWindowSize}) {
        view.resize(size);
        // The view is never shown, and Qt holds back the resize event of a hidden widget, so the
        // new size is laid out by hand.
        view.RebuildLayout();
        EXPECT_TRUE(plat::gui::LaysOutCleanly(view, size));
    }
}

} // namespace
