// Pixel probes: QPainter drawing follows the Windows device-context rules.
#include "platform/gui/PainterDc.h"
#include "platform/gui/RecordingDc.h"
#include "platform/gui/TestApplication.h"
#include <QFontInfo>
#include <QImage>
#include <gtest/gtest.h>

using namespace plat::gui;

namespace {

// A COLORREF keeps red in its lowest byte, then green, then blue, so 0x0000FF below is red, not
// blue.
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kRed = 0x0000FF;

// The tests draw on a small white image and read its pixels back. Each drawing block has its own
// scope because the painter must be finished, which its destructor does, before the image is read.
class PainterDcTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestApplication();
        image_ = QImage(40, 30, QImage::Format_RGB32);
        image_.fill(Qt::white);
    }
    // Converts to COLORREF so that a pixel compares directly with the pen or fill colour it was
    // drawn with.
    COLORREF At(int x, int y) const { return FromQColor(QColor(image_.pixel(x, y))); }
    // Counts over the whole image. Together with a few single-pixel checks, an exact count also
    // rules out stray pixels elsewhere.
    int CountNonWhite() const {
        int n = 0;
        for (int y = 0; y < image_.height(); ++y)
            for (int x = 0; x < image_.width(); ++x)
                if (At(x, y) != kWhite) ++n;
        return n;
    }
    QImage image_;
};

TEST_F(PainterDcTest, ADotIsOnePixel) {
    {
        QPainter painter(&image_);
        PainterDc dc(painter, Rect{0, 0, 40, 30});
        dc.SelectPen(Pen{PS_SOLID, 1, kRed});
        dc.MoveTo(10, 10);
        // The end point is left out, so a line to the neighbouring pixel above paints just its
        // start. That is how a single dot is drawn with line calls.
        dc.LineTo(10, 9);
    }
    EXPECT_EQ(At(10, 10), kRed);
    EXPECT_EQ(CountNonWhite(), 1);
}

TEST_F(PainterDcTest, ALineLeavesOutItsEndPixel) {
    struct Case {
        Point from, to;
    };
    // The second line is the first one reversed: the pixel left out moves with the direction, (12,
    // 5) for the first and (2, 5) for the second. The last line is neither straight nor diagonal.
    const Case cases[] = {{{2, 5}, {12, 5}}, {{12, 5}, {2, 5}}, {{5, 2}, {5, 20}}, {{3, 3}, {13, 13}}, {{2, 4}, {20, 9}}};
    for (const Case& c : cases) {
        // All cases share one image, so the pixels of the previous line must go before this one is
        // counted.
        image_.fill(Qt::white);
        {
            QPainter painter(&image_);
            PainterDc dc(painter, Rect{0, 0, 40, 30});
            dc.SelectPen(Pen{PS_SOLID, 1, kRed});
            dc.MoveTo(c.from.x, c.from.y);
            dc.LineTo(c.to.x, c.to.y);
        }
        // The longer of the two distances is the pixel count without the end point. From (2, 4) to
        // (20, 9) that is max(18, 5) = 18.
        const int steps = std::max(std::abs(c.to.x - c.from.x), std::abs(c.to.y - c.from.y));
        EXPECT_EQ(At(c.from.x, c.from.y), kRed) << c.from.x << "," << c.from.y;
        EXPECT_EQ(At(c.to.x, c.to.y), kWhite) << c.to.x << "," << c.to.y;
        EXPECT_EQ(CountNonWhite(), steps);
    }
}

TEST_F(PainterDcTest, APolylineCoversEveryJointAndLeavesOutTheLastPoint) {
    const Point points[] = {{2, 2}, {10, 2}, {10, 10}, {2, 10}};
    {
        QPainter painter(&image_);
        PainterDc dc(painter, Rect{0, 0, 40, 30});
        dc.SelectPen(Pen{PS_SOLID, 1, kRed});
        dc.Polyline(points, 4);
    }
    EXPECT_EQ(At(10, 2), kRed);
    EXPECT_EQ(At(10, 10), kRed);
    EXPECT_EQ(At(3, 10), kRed);
    EXPECT_EQ(At(2, 10), kWhite);
    // Three sides of 8 steps each. A joint is painted once, as the start of the next side, and the
    // last point (2, 10) is missing, which gives 3 × 8 = 24.
    EXPECT_EQ(CountNonWhite(), 24);
}

TEST_F(PainterDcTest, FilledRectanglesExcludeRightAndBottom) {
    {
        QPainter painter(&image_);
        PainterDc dc(painter, Rect{0, 0, 40, 30});
        dc.FillSolidRect(Rect{5, 5, 10, 8}, kRed);
    }
    EXPECT_EQ(At(5, 5), kRed);
    EXPECT_EQ(At(9, 7), kRed);
    EXPECT_EQ(At(10, 7), kWhite);
    EXPECT_EQ(At(9, 8), kWhite);
    // The sides are right minus left and bottom minus top: (10 - 5) × (8 - 5) = 15 pixels.
    EXPECT_EQ(CountNonWhite(), 15);
}

TEST_F(PainterDcTest, ClippingKeepsDrawingInsideTheClipRectangle) {
    {
        QPainter painter(&image_);
        PainterDc dc(painter, Rect{0, 0, 40, 30});
        const Rect clip{5, 5, 15, 15};
        dc.SelectClipRect(&clip);
        // The clip box is read back while the clip is active. Like other rectangles here it
        // excludes its right edge, so the line from x 0 to 39 leaves pixels 5 to 14 alone.
        EXPECT_EQ(dc.GetClipBox(), clip);
        dc.SelectPen(Pen{PS_SOLID, 1, kRed});
        dc.MoveTo(0, 10);
        dc.LineTo(39, 10);
        // A null pointer removes the clip, and the clip box becomes the full area given to the
        // constructor again.
        dc.SelectClipRect(nullptr);
        EXPECT_EQ(dc.GetClipBox(), (Rect{0, 0, 40, 30}));
    }
    EXPECT_EQ(At(4, 10), kWhite);
    EXPECT_EQ(At(5, 10), kRed);
    EXPECT_EQ(At(14, 10), kRed);
    EXPECT_EQ(At(15, 10), kWhite);
}

TEST_F(PainterDcTest, OpaqueTextFillsItsBoxWithTheBackgroundColour) {
    QImage image(80, 30, QImage::Format_RGB32);
    image.fill(Qt::white);
    Size extent;
    {
        QPainter painter(&image);
        PainterDc dc(painter, Rect{0, 0, 80, 30});
        dc.SelectFont(Font{u"", -12});
        // No background mode is set in this test, so the filled box below relies on opaque text
        // being the default of a fresh context.
        dc.SetBkColor(0x00FF00);
        dc.SetTextColor(0);
        extent = dc.GetTextExtent(u"-");
        dc.TextOut(2, 2, u"-");
    }
    // With a zero width, the pixel checks below would say nothing about a text box.
    ASSERT_GT(extent.cx, 0);
    // The corner of the text box at (2, 2) is background: the dash itself is drawn lower down.
    EXPECT_EQ(FromQColor(QColor(image.pixel(2, 2))), 0x00FF00u);
    // The box ends before x = 2 + cx, so this pixel lies just to the right of it and must be
    // untouched.
    EXPECT_EQ(FromQColor(QColor(image.pixel(2 + extent.cx + 1, 2))), kWhite);
}

// A font without a face draws in the system's default face, as a fresh device context does.
TEST_F(PainterDcTest, AFontWithoutAFaceTakesTheDefaultFace) {
    // QFontInfo gives the face really used, which is what has to agree; the requested family is
    // compared only for the named face below.
    EXPECT_EQ(QFontInfo(plat::gui::ToQFont(plat::gui::Font{})).family(), QFontInfo(QFont()).family());
    EXPECT_EQ(plat::gui::ToQFont(plat::gui::Font{u"Tahoma", 12, 400}).family(), QStringLiteral("Tahoma"));
}

TEST(RecordingDcTest, MeasuresWithAFixedCellAndRecordsTexts) {
    RecordingDc dc;
    dc.SelectFont(Font{u"", -10});
    Rect r{10, 20, 10, 20};
    // Four characters of 5 pixels make 20, so the right edge becomes 10 + 20 = 30 and the bottom
    // 20 + 10 = 30. The height is returned, and measuring records no operation.
    EXPECT_EQ(dc.DrawText(u"abcd", &r, DT_CALCRECT), 10);
    EXPECT_EQ(r, (Rect{10, 20, 30, 30}));
    EXPECT_TRUE(dc.Ops().empty());
    dc.SetTextColor(0x123456);
    // The rectangle just measured is passed on, so it fits the text exactly.
    dc.DrawText(u"abcd", &r, DT_RIGHT);
    ASSERT_EQ(dc.Texts().size(), 1u);
    EXPECT_EQ(dc.Ops()[0].color, 0x123456u);
    EXPECT_EQ(dc.Ops()[0].rect, r);
}

// Characters are 5 pixels wide at height 10, so a 50-pixel rectangle holds 10 of them.
TEST(RecordingDcTest, WordBreakEndEllipsisAndLineBreaks) {
    // "one two three" has 13 characters and breaks after "one two", while "three four" has exactly
    // 10 and fits. A word longer than the line, like the 17-character one, stays whole.
    // "elevenchars" has 11, so 7 are kept to leave room for the three dots. DT_SINGLELINE beats
    // DT_WORDBREAK and keeps a line feed in the text.
    struct Case {
        const char16_t* text;
        unsigned format;
        std::vector<std::u16string> lines;
    } cases[] = {
        {u"one two three four", DT_WORDBREAK, {u"one two", u"three four"}},
        {u"short", DT_WORDBREAK, {u"short"}},
        {u"averyverylongword x", DT_WORDBREAK, {u"averyverylongword", u"x"}},
        {u"a\nb c", DT_WORDBREAK, {u"a", u"b c"}},
        {u"", DT_WORDBREAK, {u""}},
        {u"exactly10!", DT_END_ELLIPSIS, {u"exactly10!"}},
        {u"elevenchars", DT_END_ELLIPSIS, {u"elevenc..."}},
        {u"one two three four", DT_WORDBREAK | DT_SINGLELINE, {u"one two three four"}},
        // Without DT_SINGLELINE a CR, an LF or a CR-LF / LF-CR pair ends a line (a two-line
        // button caption); a CR is never drawn as a character.
        {u"Camera\n\rCollimator", DT_CENTER, {u"Camera", u"Collimator"}},
        {u"a\r\nb", 0, {u"a", u"b"}},
        {u"a\rb", 0, {u"a", u"b"}},
        {u"a\nb", 0, {u"a", u"b"}},
        {u"a\n\nb", 0, {u"a", u"", u"b"}},
        {u"a\n\rb c", DT_WORDBREAK, {u"a", u"b c"}},
        {u"a\nb", DT_SINGLELINE, {u"a\nb"}},
    };
    for (const Case& c : cases) {
        RecordingDc dc;
        dc.SelectFont(Font{u"", -10});
        // Measuring starts with no height but a real width, since the width decides where the
        // lines break.
        Rect measure{0, 0, 50, 0};
        const int height = dc.DrawText(c.text, &measure, c.format | DT_CALCRECT);
        // The empty text counts as one empty line and so has a height of 10, not 0.
        EXPECT_EQ(height, 10 * static_cast<int>(c.lines.size()));
        Rect r{0, 0, 50, 100};
        dc.DrawText(c.text, &r, c.format);
        EXPECT_EQ(dc.Texts(), c.lines);
        // For texts of several lines each operation holds one line, and line i starts 10 × i below
        // the top. Texts of one line skip this check.
        for (std::size_t i = 0; i < dc.Ops().size() && c.lines.size() > 1; ++i)
            EXPECT_EQ(dc.Ops()[i].rect.top, 10 * static_cast<int>(i));
    }
}

} // namespace
