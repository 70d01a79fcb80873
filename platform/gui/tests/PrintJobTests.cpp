// Printing: the PDF printer's jobs as poppler reads them back, the page in printer units, the
// order of a job's steps, and what the device context draws for a report beyond lines and text.
#include "platform/gui/PainterDc.h"
#include "platform/gui/PdfTesting.h"
#include "platform/gui/PrintJob.h"
#include "platform/gui/RecordingDc.h"
#include "platform/gui/TestApplication.h"
#include "platform/Text.h"
#include <QImage>
#include <gtest/gtest.h>

using namespace plat::gui;

TEST(PrintJobTest, ThePdfPrinterWritesOneA4FilePerJobTitledByTheDocument) {
    TestApplication();
    const auto folder = pdf::UsePdfPrinter("job");
    EXPECT_EQ(PrintJob::DefaultPrinterName(), PrintJob::kPdfPrinterName);
    // Both jobs have the same title and go to the same folder, which is what the file count at the
    // end relies on.
    for (int pages : {1, 2}) {
        auto job = PrintJob::Create(PrintJob::DefaultPrinterName());
        ASSERT_TRUE(job);
        EXPECT_FALSE(job->StartPage()) << "no page before the document";
        ASSERT_TRUE(job->StartDoc(u"Отчёт об анализе"));
        // A4 in whole points is 595 by 842; at 72 points per inch, 595 / 72 × 600 is 4958.3 and
        // 842 / 72 × 600 is 7016.7. Computing from 210 by 297 millimetres would give 4961 by 7016
        // instead, so the rounding to points matters.
        EXPECT_EQ(job->PageSize(), (Size{4958, 7017})) << "A4 at 600 units per inch";
        for (int page = 1; page <= pages; ++page) {
            ASSERT_TRUE(job->StartPage());
            EXPECT_FALSE(job->StartPage()) << "one page at a time";
            // Each page has its own number and height on the sheet, y 500 and then 800, so the
            // text read back shows that both pages were printed.
            job->Dc().TextOut(200, 200 + page * 300, plat::Format(u"Страница %d", page));
            ASSERT_TRUE(job->EndPage());
        }
        EXPECT_FALSE(job->EndPage()) << "no page is open";
        ASSERT_TRUE(job->EndDoc());
        // Read after EndDoc, when the job is complete and the file can be opened by the PDF tools.
        const QString file = QString::fromStdU16String(job->OutputFile());
        EXPECT_TRUE(file.contains(QStringLiteral("Отчёт об анализе"))) << file.toStdString();
        EXPECT_EQ(pdf::Info(file, QStringLiteral("Title")), QStringLiteral("Отчёт об анализе"));
        EXPECT_EQ(pdf::Info(file, QStringLiteral("Pages")), QString::number(pages));
        EXPECT_TRUE(pdf::Info(file, QStringLiteral("Page size")).contains(QStringLiteral("(A4)")));
        const QString text = pdf::Text(file);
        for (int page = 1; page <= pages; ++page)
            EXPECT_TRUE(text.contains(QStringLiteral("Страница %1").arg(page))) << text.toStdString();
    }
    EXPECT_EQ(pdf::Files(folder).size(), 2) << "one file per job, none overwritten";
}

TEST(PrintJobTest, APrinterThatIsNotThereGivesNoJob) {
    TestApplication();
    const auto folder = pdf::UsePdfPrinter("missing");
    EXPECT_FALSE(PrintJob::Create(u""));
    EXPECT_FALSE(PrintJob::Create(u"Нет такого принтера"));
    // The printer's name is still the right one, but without its folder there is nowhere to write,
    // so creating the job has to fail up front.
    std::filesystem::remove_all(folder);
    EXPECT_FALSE(PrintJob::Create(PrintJob::kPdfPrinterName)) << "the PDF folder is gone";
}

// The last two arguments are the distance between tab stops and the x they are counted from. The
// text is recorded as one operation with the tab still in it, and its right edge shows where the
// part after the tab went.
TEST(ReportDrawingTest, TabbedTextStopsAtMultiplesFromTheOrigin) {
    RecordingDc dc;
    dc.SelectFont(Font{{}, -20});  // 10 units a character
    dc.TabbedTextOut(300, 40, u"Поле\tИнфо", 200, 300);
    dc.TabbedTextOut(300, 60, u"Длинная метка поля\tX", 100, 300);  // 180 wide: the next stop is 400 from the origin
    ASSERT_EQ(dc.OpsOf(RecordingDc::Kind::Text).size(), 2u);
    EXPECT_EQ(dc.Ops()[0].text, u"Поле\tИнфо");
    EXPECT_EQ(dc.Ops()[0].tabStop, 200);
    // The first word is 40 wide, so the tab goes to the stop 200 past the origin at 300, and the
    // second word adds 40 more: 540.
    EXPECT_EQ(dc.Ops()[0].rect.right, 300 + 200 + 40);
    // The label ends at 300 + 180 = 480. Stops lie at 400, 500, 600 and so on, so the tab goes to
    // 500 and the single character ends at 510.
    EXPECT_EQ(dc.Ops()[1].rect.right, 300 + 200 + 10);
    EXPECT_EQ(dc.GetTextMetrics().height, 20);
    EXPECT_EQ(dc.GetTextMetrics().aveCharWidth, 10);
}

TEST(ReportDrawingTest, AnImageStretchesItsSourceAndAnEllipseIsOutlinedOnly) {
    TestApplication();
    QImage target(60, 40, QImage::Format_RGB32);
    target.fill(Qt::white);
    // Image pixels keep blue in the lowest byte, the reverse of a COLORREF. The same 0x0000FF is
    // blue here and red in the pen below.
    Image picture{2, 1, {0x0000FF, 0x00FF00}};  // blue, green
    {
        QPainter painter(&target);
        PainterDc dc(painter, Rect{0, 0, 60, 40});
        // The source rectangle is given by its edges, so {1, 0, 2, 1} is the one pixel at x 1.
        dc.StretchImage(Rect{0, 0, 20, 10}, picture, Rect{1, 0, 2, 1});  // the green pixel only
        dc.SelectPen(Pen{PS_SOLID, 1, 0x0000FF});
        dc.Ellipse(Rect{20, 10, 60, 40});
    }
    EXPECT_EQ(FromQColor(QColor(target.pixel(2, 2))), 0x00FF00u);
    // Near the far corner of the target, the colour is still pure green: nothing of the blue
    // neighbour is blended in by the stretching.
    EXPECT_EQ(FromQColor(QColor(target.pixel(18, 8))), 0x00FF00u);
    EXPECT_EQ(FromQColor(QColor(target.pixel(25, 5))), 0xFFFFFFu);
    // The centre of the bounds, x (20 + 60) / 2 = 40 and y (10 + 40) / 2 = 25.
    EXPECT_EQ(FromQColor(QColor(target.pixel(40, 25))), 0xFFFFFFu) << "not filled";
    EXPECT_EQ(FromQColor(QColor(target.pixel(40, 10))), 0x0000FFu) << "the outline's top";
    // The round trip through QImage has to return the same pixels, so neither conversion may swap
    // red and blue on its own.
    const Image back = FromQImage(ToQImage(picture));
    EXPECT_EQ(back.pixels, picture.pixels);
}
