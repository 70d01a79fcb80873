// What a printed report carries, read back from the PDF printer's files: multi-print puts each
// test's own table and test information under its own heading, a full report of a long alloy
// result still carries its spectrum chart and its camera picture, and "Печать" of the multi-print
// page is offered again once the print is done.
#include "PageHost.h"
#include "SetupFakes.h"
#include "framework/FactoryClient.h"
#include "interfaces/QelSpectrumData.h"
#include "pages/K73Button.h"
#include "platform/gui/Controls.h"
#include "platform/gui/PdfTesting.h"
#include "platform/gui/ScriptedPrompter.h"
#include "platform/gui/StringTable.h"
#include "results/DataManagement.h"
#include "results/MultiPrint.h"
#include "results/Results.h"
#include "testing/Wait.h"
#include <QImage>
#include <QListWidget>
#include <QPainter>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabBar>
#include <algorithm>
#include <map>

namespace {

using plat::gui::FindControl;

using uitest::Pump;

// Store copies exactly two characters of symbol, so a one-letter element such as V brings its
// terminating zero along as the second. The number in percent is in the mode's own unit: the soil
// fixture puts PPM there.
struct Level {
    const char16_t* symbol;
    int z;
    double percent;
};

// The lot is the only information field Store writes for a fixture, so finding it in a printed
// block shows whose test information the block carries.
struct Fixture {
    int mode;
    const char16_t* modeName;
    const char16_t* name;
    const char16_t* lot;
    std::vector<Level> levels;
};

QelPtr<QelSpectrumData> Spectrum(const plat::SYSTEMTIME& when, const char16_t* name) {
    QelObject* created = nullptr;
    CreateSpectrum(&created);
    // The created object arrives as a QelObject pointer and is cast down in two steps through
    // QelEvent. Adopt takes the raw pointer over, and nothing here releases it by hand.
    auto spectrum = QelPtr<QelSpectrumData>::Adopt(static_cast<QelSpectrumData*>(static_cast<QelEvent*>(created)));
    // A flat floor of 60 counts with two plateaus on it. The bounds are strict, so channels 631 to
    // 644 hold 5060 and channels 801 to 809 hold 2560.
    std::vector<std::uint32_t> counts(2048);
    for (std::size_t c = 0; c < counts.size(); ++c)
        counts[c] = static_cast<std::uint32_t>(60 + (c > 630 && c < 645 ? 5000 : 0) + (c > 800 && c < 810 ? 2500 : 0));
    spectrum->SetCounts(counts.data(), 2048, 0.0, 0.01);
    spectrum->SetTimes(10.0, 10.5, when);
    spectrum->SetNames(name, u"Основной");
    spectrum->SetBeam(0, 0);
    return spectrum;
}

// Fills a result in memory and stores it as the last step, so whatever is to be kept has to be set
// before that. The return value is the stored id, which the callers require to be above 0.
int Store(const Fixture& f, const plat::SYSTEMTIME& when, bool withSpectrum = false) {
    auto r = standin::NewResult();
    r->SetIdentity(f.mode, f.modeName, u"Основной", u"", 0, when);
    r->SetName(0, f.name);
    r->SetStatus(kResultStatusOk, u"");
    r->SetMeasurement(u"", 10.0f, 10000, true);
    std::vector<ElementResultRow> rows(f.levels.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i].symbol[0] = f.levels[i].symbol[0];
        rows[i].symbol[1] = f.levels[i].symbol[1];
        rows[i].atomicNumber = static_cast<std::int16_t>(f.levels[i].z);
        rows[i].concentration = f.levels[i].percent;
        rows[i].error = 0.01;
    }
    r->SetElements(rows.data(), static_cast<int>(rows.size()), nullptr);
    r->SetInfoField(0, f.lot, u"Партия");
    // The pointer returned by Spectrum is a temporary that lives until this statement ends, long
    // enough for AddSpectrum to receive the object.
    if (withSpectrum) r->AddSpectrum(Spectrum(when, f.name).Get());
    return standin::System()->StoreResult(r.Get());
}

// A word of the PDF text and where it stands on its page.
struct Word {
    // Counted from 0, unlike the page numbers of pdfimages, which start at 1.
    int page;
    double x;
    double y;
    QString text;
};

// Has pdftotext write its bounding-box markup and walks it with one expression that matches either
// a page tag or a word. The markup names no page inside a word, so the page is known only from the
// order of the tags. Entities in a word's text are left as they are written.
std::vector<Word> Words(const QString& file) {
    const QString html = plat::gui::pdf::Run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), file, QStringLiteral("-")});
    std::vector<Word> words;
    // The first page tag raises this to 0 before the first word is met.
    int page = -1;
    static const QRegularExpression token(
        QStringLiteral(R"re(<page |<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="[\d.]+" yMax="[\d.]+">([^<]*)</word>)re"));
    for (auto it = token.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(0).startsWith(QStringLiteral("<page"))) {
            ++page;
            continue;
        }
        words.push_back({page, m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3)});
    }
    return words;
}

// The text of each compact block, by its "Рез-т анализа" heading: a word belongs to the heading
// of its page and column (the nearest heading at or left of it) that stands nearest above it.
std::vector<QString> Blocks(const QString& file) {
    const std::vector<Word> words = Words(file);
    // These point into words, which is const and therefore never reallocates while they are in
    // use.
    std::vector<const Word*> headings;
    for (const Word& w : words)
        if (w.text == QStringLiteral("Рез-т")) headings.push_back(&w);
    // In print order: page by page, column by column, down each column.
    std::sort(headings.begin(), headings.end(), [](const Word* a, const Word* b) {
        if (a->page != b->page) return a->page < b->page;
        // Headings of one column may differ by a fraction in x, so up to 1 counts as the same
        // column and the height decides.
        if (std::abs(a->x - b->x) > 1) return a->x < b->x;
        return a->y < b->y;
    });
    // One block for each heading, in the sorted order, so a caller can compare block b with the
    // b-th test printed.
    std::vector<QString> blocks(headings.size());
    for (const Word& w : words) {
        int best = -1;
        for (int h = 0; h < static_cast<int>(headings.size()); ++h) {
            const Word& head = *headings[static_cast<std::size_t>(h)];
            // A heading can own a word only on the same page and when it stands neither right of
            // nor below it. The allowance of 1 also lets a heading's own words fall into its
            // block.
            if (head.page != w.page || head.x > w.x + 1 || head.y > w.y + 1) continue;
            if (best < 0) {
                best = h;
                continue;
            }
            const Word& current = *headings[static_cast<std::size_t>(best)];
            // The column is decided before the height. With headings at (50, 50), (50, 300) and
            // (230, 50), a word at (240, 320) goes to the third: it is further right, though the
            // second is nearer in height.
            if (head.x > current.x + 1 || (std::abs(head.x - current.x) <= 1 && head.y > current.y)) best = h;
        }
        // A word above or left of every heading on its page belongs to no block and is dropped.
        if (best >= 0) blocks[static_cast<std::size_t>(best)] += w.text + QLatin1Char(' ');
    }
    return blocks;
}

class ReportContentTest : public pagehost::PageTest {
protected:
    void SetUp() override {
        // The folder is requested under the running test's name, and the tests later look for the
        // printed PDF there.
        folder_ = plat::gui::pdf::UsePdfPrinter(::testing::UnitTest::GetInstance()->current_test_info()->name());
        Start(5);
        // Pictures are kept in a table of their own, so they are cleared separately; a leftover
        // one could otherwise stand in for the picture a test stores.
        ASSERT_TRUE(standin::Sql(u"DELETE FROM ResultImages"));
        pagehost::SearchEverything();
        pagehost::ForgetPrintOptions();
    }
    CResults& MakeDataPage() { return data_.Show(context_, link_); }
    // Only switches options on. Keys that are not listed keep their setting, which is why SetUp
    // forgets the print options first.
    void Options(std::initializer_list<const char16_t*> on) {
        for (const char16_t* key : on) standin::System()->SetSetting(u"PrintOption", u"User1", key, u"1", true);
    }

    std::filesystem::path folder_;
    // Owns the page that MakeDataPage returns by reference, so that reference is good for the
    // whole test body.
    pagehost::DataPageWindow data_;
};

} // namespace

TEST_F(ReportContentTest, MultiPrintPutsEachTestsOwnNumbersUnderItsOwnHeading) {
    // Tests of different modes and units on one day, each with numbers no other one has.
    const Fixture fixtures[] = {
        {5, u"Сплавы", u"Латунь", u"Лот-A", {{u"Cu", 29, 61.37}, {u"Zn", 30, 38.63}}},
        // The soil mode keeps its levels in PPM.
        {7, u"Почвы", u"Грунт", u"Лот-B", {{u"Pb", 82, 456.0}, {u"As", 33, 123.0}}},
        {19, u"Горные породы", u"Руда", u"Лот-C", {{u"Fe", 26, 12.34}, {u"Mn", 25, 3.21}}},
        {5, u"Сплавы", u"Золото", u"Лот-D", {{u"Au", 79, 75.22}, {u"Ag", 47, 24.78}}},
        {5, u"Сплавы", u"SS 316", u"Лот-E", {{u"Fe", 26, 68.11}, {u"Cr", 24, 17.45}, {u"Ni", 28, 11.62}}},
    };
    // What a block of each must show, and what no other block may.
    const std::vector<std::vector<QString>> own = {
        {QStringLiteral("61.37"), QStringLiteral("38.63")},
        {QStringLiteral("456"), QStringLiteral("123")},
        {QStringLiteral("12.34"), QStringLiteral("3.21")},
        {QStringLiteral("75.22"), QStringLiteral("24.78")},
        {QStringLiteral("68.11"), QStringLiteral("17.45"), QStringLiteral("11.62")},
    };
    // The tests are stored one minute apart, from 9:00 to 9:04 on the same day, so both time and
    // id rise in fixture order. Block b is later held against fixture b and relies on that order.
    int minute = 0;
    for (const Fixture& f : fixtures) ASSERT_GT(Store(f, standin::At(21, 9, minute++)), 0);
    // The result table brings the numbers and the test information brings the lot; the checks
    // below need both.
    Options({u"Result", u"TestInfo"});
    CResults& data = MakeDataPage();
    CDataManagement management(context_);
    management.SetDataPage(&data);
    management.resize(600, 420);
    management.show();
    // The second tab is the multi-print page. The events are pumped before its controls are looked
    // up and clicked.
    management.Tabs()->setCurrentIndex(1);
    Pump();
    CMultiPrint* multi = management.MultiPrint();
    FindControl<QRadioButton>(multi, CMultiPrint::kManyPerPage)->click();
    auto* print = FindControl<CK73Button>(multi, CMultiPrint::kPrint);
    ASSERT_TRUE(print->isEnabled());
    // The click runs its handler before it returns, so the button's state and the printed file can
    // be checked right after it.
    print->click();
    EXPECT_TRUE(print->isEnabled()) << "the print is done: the same days can be printed again";
    const QStringList files = plat::gui::pdf::Files(folder_);
    // All five tests belong in one document. Separate files would leave the later tests out of
    // files[0].
    ASSERT_EQ(files.size(), 1);
    const std::vector<QString> blocks = Blocks(files[0]);
    // Has to be fatal: the loop below indexes fixtures and own by block number.
    ASSERT_EQ(blocks.size(), std::size(fixtures)) << plat::gui::pdf::Text(files[0]).toStdString();
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        const QString lot = QString::fromStdU16String(fixtures[b].lot);
        EXPECT_TRUE(blocks[b].contains(lot)) << "block " << b << ": " << blocks[b].toStdString();
        for (const QString& number : own[b])
            EXPECT_TRUE(blocks[b].contains(number)) << "block " << b << " lacks " << number.toStdString() << ": "
                                                    << blocks[b].toStdString();
        // The opposite check. A word put under the wrong heading fails here even when the right
        // block also has it. Matching is by substring, so the fixture numbers must not be
        // contained in one another.
        for (std::size_t other = 0; other < blocks.size(); ++other) {
            if (other == b) continue;
            EXPECT_FALSE(blocks[b].contains(QString::fromStdU16String(fixtures[other].lot)))
                << "block " << b << " holds test " << other << "'s information: " << blocks[b].toStdString();
            for (const QString& number : own[other])
                EXPECT_FALSE(blocks[b].contains(number))
                    << "block " << b << " holds test " << other << "'s " << number.toStdString() << ": "
                    << blocks[b].toStdString();
        }
    }
}

namespace {

// A result's camera picture as the camera stores it: a JPEG file with a cross cursor, under the
// display name.
void StorePicture(const std::filesystem::path& folder, const std::u16string& displayName) {
    QImage picture(320, 240, QImage::Format_RGB32);
    picture.fill(QColor(40, 120, 200));
    QPainter painter(&picture);
    painter.fillRect(100, 60, 120, 120, QColor(230, 200, 40));
    // The painter has to let go of the image before it is saved.
    painter.end();
    // The picture lies in the folder the report is printed to, yet the test still expects a single
    // entry from pdf::Files, so that list must not include it.
    const std::filesystem::path file = folder / "picture.jpg";
    // A fatal failure in a helper leaves only the helper; the test would go on and fail later for
    // want of the picture.
    ASSERT_TRUE(picture.save(QString::fromStdString(file.string()), "JPG"));
    ASSERT_EQ(standin::System()->StoreCameraImage(displayName.c_str(), plat::FromUtf8(file.string()).c_str(), 0, 1, 20,
                                                  20, 0, 0, -100, -100, 100, 100, 0),
              plat::S_OK);
}

// pdfimages' list of a file: one line per image with its page, width and height.
struct PdfImage {
    int page;
    int width;
    int height;
};
std::vector<PdfImage> Images(const QString& file) {
    std::vector<PdfImage> images;
    const QStringList lines = plat::gui::pdf::Run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), file})
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The list begins with two header lines, the column titles and a rule. After them the cells
    // are page, number, type, width and height, hence the indexes 0, 3 and 4.
    for (int i = 2; i < lines.size(); ++i) {
        const QStringList cells = lines[i].simplified().split(QLatin1Char(' '));
        // A line too short to have a height is skipped, so the indexing stays within the cells.
        if (cells.size() > 4) images.push_back({cells[0].toInt(), cells[3].toInt(), cells[4].toInt()});
    }
    return images;
}

} // namespace

TEST_F(ReportContentTest, AFullReportOfALongAlloyResultCarriesItsSpectrumAndItsPicture) {
    // Thirty elements: the table alone reaches past the room the spectrum had on the first page.
    static const Level kAlloy[] = {
        {u"Ti", 22, 1.11}, {u"V", 23, 1.12},  {u"Cr", 24, 17.4}, {u"Mn", 25, 1.61}, {u"Fe", 26, 52.7},
        {u"Co", 27, 0.23}, {u"Ni", 28, 10.9}, {u"Cu", 29, 0.41}, {u"Zn", 30, 0.05}, {u"Ga", 31, 0.02},
        {u"As", 33, 0.03}, {u"Se", 34, 0.02}, {u"Zr", 40, 0.06}, {u"Nb", 41, 0.81}, {u"Mo", 42, 2.37},
        {u"Ru", 44, 0.02}, {u"Pd", 46, 0.02}, {u"Ag", 47, 0.03}, {u"Cd", 48, 0.02}, {u"Sn", 50, 0.04},
        {u"Sb", 51, 0.03}, {u"Hf", 72, 0.02}, {u"Ta", 73, 0.05}, {u"W", 74, 0.61},  {u"Re", 75, 0.02},
        {u"Pt", 78, 0.02}, {u"Au", 79, 0.02}, {u"Pb", 82, 0.04}, {u"Bi", 83, 0.03}, {u"Al", 13, 1.14},
    };
    const Fixture alloy{5, u"Сплавы", u"Жаропрочный", u"Лот-30", {std::begin(kAlloy), std::end(kAlloy)}};
    // The only fixture stored with a spectrum, without which there would be no chart to find.
    const int id = Store(alloy, standin::At(21, 9), true);
    ASSERT_GT(id, 0);
    Options({u"Title", u"Result", u"TestInfo", u"Spectrum", u"Image", u"Signature"});
    CResults& page = MakeDataPage();
    ASSERT_NE(page.ShownResult(), nullptr);
    // The picture is filed under the name the page shows, so the page must exist and have a result
    // first, and the picture must be there before the report is printed.
    StorePicture(folder_, page.DisplayName());
    ASSERT_TRUE(page.PrintResultReport(nullptr));
    const QStringList files = plat::gui::pdf::Files(folder_);
    ASSERT_EQ(files.size(), 1);
    const QString text = plat::gui::pdf::Text(files[0]);
    // 52.70 is the stored 52.7 with two decimals. Bi is next to last in the list above, so finding
    // it shows that the long table was not cut off early.
    for (const char* expected : {"Рез-т анализа", "52.70", "Bi", "Спектр", "Подпись:"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    const std::vector<PdfImage> images = Images(files[0]);
    // The chart is a picture of its own size, no strip; the camera's is 4:3.
    const auto isChart = [](const PdfImage& i) { return i.width >= 400 && i.height >= 200 && i.width != 320; };
    const bool chart = std::any_of(images.begin(), images.end(), isChart);
    // The ratio is compared by cross-multiplying, with 8 allowed for rounding: 320 x 240 gives 960
    // - 960 = 0. A picture enlarged in print passes too, as 1600 x 1200 gives 4800 - 4800.
    const bool picture = std::any_of(images.begin(), images.end(), [](const PdfImage& i) {
        return i.height > 0 && std::abs(i.width * 3 - i.height * 4) <= 8 && i.width >= 320;
    });
    EXPECT_TRUE(chart) << "no spectrum chart among " << images.size() << " images";
    EXPECT_TRUE(picture) << "no camera picture among " << images.size() << " images";
    // The spectrum heading stands over the chart on the same page.
    const std::vector<Word> words = Words(files[0]);
    // Stays -1 when the word is not found, which the check after the loop catches. If it occurs
    // more than once, the last one counts.
    int headingPage = -1;
    for (const Word& w : words)
        if (w.text == QStringLiteral("Спектр")) headingPage = w.page;
    ASSERT_GE(headingPage, 0);
    bool chartOnHeadingPage = false;
    // The heading's page counts from 0 and the image's from 1, hence the added 1.
    for (const PdfImage& i : images)
        if (i.page == headingPage + 1 && isChart(i)) chartOnHeadingPage = true;
    EXPECT_TRUE(chartOnHeadingPage) << "the chart is on the page of its heading";
    // Printing must not have stopped to ask or report anything.
    EXPECT_TRUE(prompter_.Boxes().empty());
}
