// The report's layout in printer units on a recording context: the blocks of a full page, the
// scales of the logo and the camera image, its crop, flip and marks, and the compact columns of a
// multi-result page.
#include "platform/gui/RecordingDc.h"
#include "results/ReportLayout.h"
#include <gtest/gtest.h>

using plat::gui::Image;
using plat::gui::Rect;
using plat::gui::RecordingDc;
using plat::gui::Size;

namespace {

constexpr int L = 12;  // the recording context's default font: 12 high, 6 wide

// The values are matched to the fields by position, so their order is that of ReportTexts. The
// signature and date words carry no colon or line: the layout adds those, as the full-page test
// expects.
ReportTexts Texts() {
    return ReportTexts{u"Ваше название здесь", u"Рез-т анализа", u"ТестИнфо", u"Поле\tИнфо", u"Спектр", u"Подпись", u"Дата"};
}

PrintOptions AllOn() {
    PrintOptions o;
    o.title = o.logo = o.result = o.signature = o.testInfo = o.spectrum = o.image = true;
    return o;
}

// The pixels are one plain grey, since these tests look only at sizes and places. The width is
// widened before the multiplication so that the product is not formed in int.
Image Picture(int width, int height) {
    Image image{width, height, {}};
    image.pixels.resize(static_cast<std::size_t>(width) * height, 0x808080);
    return image;
}

// A result whose table is tableHeight units high and which has two test-information fields.
ReportContent Content(int tableHeight) {
    ReportContent c;
    // The height is captured by value because the function is called after Content has returned.
    // It draws one short text but reports the requested height, so a test sets the table's length
    // without building rows.
    c.drawTable = [tableHeight](plat::gui::DeviceContext& dc, int top, int left, bool) {
        dc.TextOut(left, top, u"Fe 70.00");
        return tableHeight;
    };
    c.modeLine = u"Режим анализатора: Сплавы";
    c.serialLine = u"Серийн.№ анализатора: 1234";
    c.fields = {{u"Партия", u"Лот 1"}, {u"Печь", u"2"}};
    c.hasDisplayName = true;
    // The same 800 x 100 picture is returned whatever argument is passed, so the chart's size in
    // the tests comes from the layout and not from the image.
    c.spectrum = [](int) { return std::optional<Image>(Picture(800, 100)); };
    return c;
}

// Gives the first text that matches exactly, or null. The pointer leads into the context's own
// list, so it must not be used after further drawing or a Clear.
const RecordingDc::Op* TextOp(const RecordingDc& dc, std::u16string_view text) {
    for (const RecordingDc::Op& op : dc.Ops())
        if (op.kind == RecordingDc::Kind::Text && op.text == text) return &op;
    return nullptr;
}

// The images come in drawing order, and the tests tell logo, camera image and chart apart by that
// order alone.
std::vector<RecordingDc::Op> Images(const RecordingDc& dc) { return dc.OpsOf(RecordingDc::Kind::Image); }

} // namespace

TEST(ReportLayoutTest, PicturesScaleByWholeFactorsAndOnesTooLargeAreScaledDown) {
    struct Case {
        int width, height, target;
        Size expected;
    };
    // In the last case the image is taller than its target, so no whole factor fits: the height
    // becomes 1200 and the width 1600 * 1200 / 1500 = 1280.
    const Case cases[] = {
        {100, 100, 400, {400, 400}},    // logo 100 high: factor 4
        {120, 150, 400, {240, 300}},    // 150 high: factor 2
        {300, 600, 400, {200, 400}},    // 600 high: no whole factor, scaled down to 400
        {3000, 100, 400, {3000, 100}},  // factor 4 too wide: 5000 / 3000 = 1
        {10000, 100, 400, {5000, 50}},  // wider than 5000: scaled down to 5000 wide
        {320, 240, 1200, {1600, 1200}}, // camera image: factor 5
        {1600, 1500, 1200, {1280, 1200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        EXPECT_EQ(report::ScaledSize(c.width, c.height, c.target), c.expected);
    }
}

TEST(ReportLayoutTest, AFullPagePlacesEveryBlock) {
    RecordingDc dc(Rect{0, 0, 4958, 7017});
    ReportContent content = Content(1000);
    content.logo = Picture(50, 100);
    content.image = Picture(320, 240);
    // A band from -100 to 100 both ways keeps the whole source, so the 320 x 240 picture is
    // enlarged by 5 to 1600 x 1200.
    content.geometry.crop[0] = content.geometry.crop[1] = -100;
    content.geometry.crop[2] = content.geometry.crop[3] = 100;
    PrintOptions options = AllOn();
    report::PrintFullPage(dc, options, content, Texts());

    const auto images = Images(dc);
    ASSERT_EQ(images.size(), 3u) << "logo, camera image, spectrum";
    EXPECT_EQ(images[0].rect, (Rect{200, 200, 400, 600})) << "a 100-pixel logo is 400 units high";
    const RecordingDc::Op* title = TextOp(dc, u"Ваше название здесь");
    ASSERT_TRUE(title) << "an empty title text prints the default title";
    // The logo ends at 600 and the title stands one line below it. The blocks follow two lines
    // after the title, at 600 + 36 = 636.
    EXPECT_EQ(title->from.y, 600 + L);
    const RecordingDc::Op* results = TextOp(dc, u"Рез-т анализа");
    const RecordingDc::Op* info = TextOp(dc, u"ТестИнфо");
    ASSERT_TRUE(results && info);
    EXPECT_EQ(results->from, (plat::gui::Point{200, 600 + 3 * L}));
    EXPECT_EQ(info->from, (plat::gui::Point{2500, results->from.y})) << "test information beside the results";
    ASSERT_TRUE(TextOp(dc, u"Партия\tЛот 1"));
    // The tab stop is 20 characters of 6 units and is measured from the column's left edge at
    // 2500, not from the page's.
    EXPECT_EQ(TextOp(dc, u"Партия\tЛот 1")->tabStop, 20 * 6);
    EXPECT_EQ(TextOp(dc, u"Партия\tЛот 1")->tabOrigin, 2500);
    // The results block ends lower than the test information: the image goes under the latter.
    const int infoEnd = info->from.y + (2 + 1 + 2 + 1 + 2) * L;
    // The test information starts at 636 and takes 8 lines, so it ends at 732 and the image starts
    // at 744. The 1000-unit table beside it reaches further down.
    EXPECT_EQ(images[1].rect, (Rect{2500, infoEnd + L, 2500 + 1600, infoEnd + L + 1200}));
    EXPECT_EQ(images[2].rect.bottom, 5820) << "the spectrum leaves room for the signature";
    EXPECT_EQ(images[2].rect.Width(), 90 * 6);
    const std::u16string signature = u"Подпись:______________________________Дата:_____________________________";
    ASSERT_TRUE(TextOp(dc, signature));
    // With the chart's bottom at 5820 the signature line stands at 5970.
    EXPECT_EQ(TextOp(dc, signature)->from.y, 5820 + 150);
}

// The callback stands for the print job: it is called when the chart needs another page, and its
// answer tells the layout whether there is one.
TEST(ReportLayoutTest, AChartWithoutRoomUnderTheTableGoesToTheNextPageWhole) {
    struct Case {
        const char* what;
        int tableHeight;
        bool pageToHave;  // what the job answers for a next page
        int pages;        // pages asked for
    };
    const Case cases[] = {
        {"room enough: one page", 1000, true, 0},
        {"a long table: the chart on page two", 5000, true, 1},
        {"a long table and no next page: the chart keeps what room there is", 4500, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingDc dc(Rect{0, 0, 4958, 7017});
        int pages = 0;
        int opsAtBreak = -1;
        const int last = report::PrintFullPage(dc, AllOn(), Content(c.tableHeight), Texts(), [&] {
            ++pages;
            // Both pages are recorded in one list, as nothing clears the context at the break. The
            // length at this moment marks where the second page begins.
            opsAtBreak = static_cast<int>(dc.Ops().size());
            return c.pageToHave;
        });
        EXPECT_EQ(pages, c.pages);
        const auto images = Images(dc);
        ASSERT_FALSE(images.empty());
        // Neither logo nor camera image is given here, so the last image drawn is the chart.
        const Rect chart = images.back().rect;
        if (c.pageToHave && c.pages > 0) {
            EXPECT_EQ(chart.Height(), report::kFlowedSpectrumHeight) << "the chart as a usual page has it";
            const RecordingDc::Op* heading = TextOp(dc, u"Спектр");
            // The first match is taken, so a heading already drawn at the foot of page one would
            // show up here with the wrong height.
            ASSERT_TRUE(heading);
            EXPECT_EQ(heading->from.y, 200) << "its heading heads the new page";
            // Nothing of the second page was drawn before the break.
            int headingIndex = -1;
            for (int i = 0; i < static_cast<int>(dc.Ops().size()); ++i)
                if (&dc.Ops()[static_cast<std::size_t>(i)] == heading) headingIndex = i;
            EXPECT_GE(headingIndex, opsAtBreak);
            // The returned position is two lines below the chart, on whichever page the chart
            // ended up.
            EXPECT_EQ(last, chart.bottom + 2 * L);
        } else {
            EXPECT_EQ(chart.bottom, 5820);
            // The minimum height holds only when no page was asked for. A chart refused a new page
            // may be lower than that.
            if (c.pages == 0) {
                EXPECT_GE(chart.Height(), report::kMinSpectrumHeight);
            }
            EXPECT_EQ(last, 5820 + 2 * L);
        }
    }
}

TEST(ReportLayoutTest, BlocksThatAreOffLeaveTheirPlaceToTheOthers) {
    struct Case {
        const char* what;
        bool result, testInfo, logoFile;
        plat::gui::Point image;  // where the camera image goes
    };
    // Logo on without a file: one line; title on: two lines.
    const int top = 200 + L + 2 * L;
    // The start height is 200 + 12 + 24 = 236 in each case. Only the column changes: the image
    // takes 2500 beside a single block and 200 when there is none.
    const Case cases[] = {
        {"results only: the image beside them", true, false, false, {2500, top}},
        {"test information only: beside it", false, true, false, {2500, top}},
        {"neither: where the blocks would start", false, false, false, {200, top}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingDc dc(Rect{0, 0, 4958, 7017});
        ReportContent content = Content(1000);
        content.image = Picture(320, 240);
        PrintOptions options = AllOn();
        options.result = c.result;
        options.testInfo = c.testInfo;
        // With the signature off its room goes to the chart, whose bottom moves from 5820 to 6000.
        options.signature = false;
        report::PrintFullPage(dc, options, content, Texts());
        const auto images = Images(dc);
        ASSERT_EQ(images.size(), 2u);
        EXPECT_EQ(images[0].from, c.image);
        EXPECT_EQ(images[1].rect.bottom, 6000) << "without the signature the chart reaches 6000";
        EXPECT_EQ(TextOp(dc, u"Рез-т анализа") != nullptr, c.result);
    }
}

TEST(ReportLayoutTest, TheSquareOfAFlaggedImageIsFlippedAcrossItsAntiDiagonal) {
    // A 5 x 3 image, its centred square columns 1..3; the columns outside it stay.
    Image image{5, 3, {}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) image.pixels.push_back(static_cast<std::uint32_t>(10 * y + x));
    // The rectangle's right and bottom edges are exclusive, so 1 to 4 means columns 1, 2 and 3.
    report::FlipAntiDiagonal(image, Rect{1, 0, 4, 3});
    // Each value is 10 * y + x of the pixel it came from. The square's top left corner gets 23,
    // the pixel of row 2, column 3, and that place gets 1 in return. The diagonal 3, 12, 21 stays
    // put.
    const std::uint32_t expected[3][5] = {
        {0, 23, 13, 3, 4},
        {10, 22, 12, 2, 14},
        {20, 21, 11, 1, 24},
    };
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(image.At(x, y), expected[y][x]) << x << "," << y;
}

TEST(ReportLayoutTest, TheCropBandAndTheCursorMarksFollowTheStoredGeometry) {
    struct CropCase {
        int crop[4];
        Rect expected;
    };
    // The values are left, top, right and bottom on a scale from -100 to 100 across the source.
    // With a source from 40 to 280, a left of -50 is 40 + 50 * 240 / 200 = 100 and a right of 50
    // is 220.
    const CropCase crops[] = {
        {{-100, -100, 100, 100}, {40, 0, 280, 240}},  // the whole source
        {{-50, -100, 50, 0}, {100, 0, 220, 120}},
        {{0, 0, 100, 100}, {160, 120, 280, 240}},
    };
    for (const CropCase& c : crops) {
        CameraImageGeometry g;
        std::copy(std::begin(c.crop), std::end(c.crop), g.crop);
        EXPECT_EQ(report::CropSource(Rect{40, 0, 280, 240}, g), c.expected);
    }
    CameraImageGeometry g;
    g.cursorKind = 3;
    g.cursorSize[0] = 10;
    g.cursorSize[1] = 20;
    g.cursorOffset[0] = 0;
    g.cursorOffset[1] = 0;
    g.crop[0] = -100;
    g.crop[2] = 100;
    // 1600 wide and 1200 high with its centre at (1800, 2600), where marks with a zero offset must
    // cross.
    const Rect dest{1000, 2000, 2600, 3200};
    const report::Marks marks = report::ImageMarks(dest, g);
    // Fatal, because the four lines are indexed below. The first two cross the whole image; the
    // other two are the short, thick strokes of the cursor.
    ASSERT_EQ(marks.lines.size(), 4u);
    EXPECT_EQ(marks.lines[0].from, (plat::gui::Point{1800, 2000}));
    EXPECT_EQ(marks.lines[0].to, (plat::gui::Point{1800, 3200}));
    EXPECT_EQ(marks.lines[1].from, (plat::gui::Point{1000, 2600}));
    // The strokes reach as far as the cursor size scaled to the image: 1200 * 20 / 200 = 120 up
    // and down, 1600 * 10 / 200 = 80 to the sides.
    EXPECT_EQ(marks.lines[2].from, (plat::gui::Point{1800, 2600 - 120}));
    EXPECT_EQ(marks.lines[2].width, 30);
    EXPECT_EQ(marks.lines[3].to, (plat::gui::Point{1800 + 80, 2600}));
    ASSERT_TRUE(marks.ellipse);
    // The ellipse spans the same size around the centre: 1720 to 1880 across and 2480 to 2720
    // down.
    EXPECT_EQ(*marks.ellipse, (Rect{1000 + 1600 * 90 / 200, 2000 + 1200 * 80 / 200, 1000 + 1600 * 110 / 200,
                                    2000 + 1200 * 120 / 200}));
    // Equal left and right values make the band's width zero, which leaves nothing to scale the
    // cursor by.
    g.crop[2] = g.crop[0];
    EXPECT_FALSE(report::ImageMarks(dest, g).ellipse) << "an empty crop band draws no ellipse";
}

TEST(ReportLayoutTest, CompactBlocksFillThreeColumnsAndThenReportAFullPage) {
    RecordingDc dc(Rect{0, 0, 4958, 7017});
    report::CompactLayout layout;
    // Puts the layout at the top of the first column. It is needed before the first block and
    // again for each new page, since the layout keeps its place between calls.
    layout.Start(dc.GetTextMetrics());
    PrintOptions options;
    options.result = true;
    const ReportContent content = Content(1000);
    std::vector<plat::gui::Point> starts;
    for (int block = 0; block < 12; ++block) {
        // Without this the lookup would find the first block's heading each time. Clearing the
        // recording does not move the layout's own place.
        dc.Clear();
        ASSERT_FALSE(layout.PrintBlock(dc, options, content, Texts())) << block;
        ASSERT_TRUE(TextOp(dc, u"Рез-т анализа"));
        starts.push_back(TextOp(dc, u"Рез-т анализа")->from);
    }
    // Here 1124, so the fourth block starts at 3572 and ends at 4596. A fifth would run from 4696
    // to 5720, past 5500, and so opens the next column.
    const int step = L + 1000 + L + 100;  // a block and the gap below it
    const std::vector<plat::gui::Point> expected = {
        {200, 200}, {200, 200 + step}, {200, 200 + 2 * step}, {200, 200 + 3 * step},
        {1800, 200}, {1800, 200 + step}, {1800, 200 + 2 * step}, {1800, 200 + 3 * step},
        {3400, 200}, {3400, 200 + step}, {3400, 200 + 2 * step}, {3400, 200 + 3 * step},
    };
    EXPECT_EQ(starts, expected) << "100 between blocks; one reaching 5500 starts the next column";
    dc.Clear();
    // True means the block was not printed, so the caller has to begin a new page, call Start and
    // pass the same block again.
    EXPECT_TRUE(layout.PrintBlock(dc, options, content, Texts())) << "after the third column the page is full";
    EXPECT_TRUE(dc.Ops().empty()) << "a full page prints nothing";
    layout.Start(dc.GetTextMetrics());
    EXPECT_FALSE(layout.PrintBlock(dc, options, content, Texts()));
    EXPECT_EQ(TextOp(dc, u"Рез-т анализа")->from, (plat::gui::Point{200, 200})) << "the result first on the next page";
}

TEST(ReportLayoutTest, ATallBlockNeverRunsPastTheColumnAndOneTallerThanAColumnStartsAnEmptyOne) {
    RecordingDc dc(Rect{0, 0, 4958, 7017});
    report::CompactLayout layout;
    layout.Start(dc.GetTextMetrics());
    PrintOptions options;
    options.result = true;
    // This block ends at 324, so the next would start at 424 in the same column.
    ASSERT_FALSE(layout.PrintBlock(dc, options, Content(100), Texts()));
    // 5400 high does not fit below the first block: it goes to the next column, not past 5500.
    dc.Clear();
    ASSERT_FALSE(layout.PrintBlock(dc, options, Content(5400), Texts()));
    EXPECT_EQ(TextOp(dc, u"Рез-т анализа")->from, (plat::gui::Point{1800, 200})) << "measured before it is placed";
    dc.Clear();
    // Taller than a column, in an empty column: printed there, not moved on page after page.
    layout.Start(dc.GetTextMetrics());
    // False here means that the block was printed. Were it refused in an empty column, the same
    // refusal would come on each new page and the print would never get past it.
    EXPECT_FALSE(layout.PrintBlock(dc, options, Content(6000), Texts()));
    EXPECT_EQ(TextOp(dc, u"Рез-т анализа")->from, (plat::gui::Point{200, 200}));
}
