// Result header decisions: which blocks appear by mode and result, their texts, colours and
// positions, the colour a line leaves to the next, and the flags the element table reads.
#include "display/ResultHeader.h"
#include "platform/Text.h"
#include "platform/gui/StringTable.h"
#include "platform/gui/TestApplication.h"
#include <gtest/gtest.h>
#include <cstring>

using namespace plat::gui;

namespace {

// Feeds a filled-in ResultHeaderInput to ResultHeader::Layout and checks the ResultHeaderLayout
// that comes back, without painting anything. The layout lists texts with position, colour and
// format, and adds click regions, a height and flags. Many checks read a text by its index, so a
// block added or moved in the header shifts the indexes expected after it. Colour is a running
// state: a line with none of its own takes over what an earlier line left.
constexpr COLORREF kBlue = Rgb(0, 0, 255);
constexpr COLORREF kRed = Rgb(255, 0, 0);
constexpr COLORREF kGreen = Rgb(50, 150, 50);
constexpr COLORREF kBlack = 0;

// Each test gets a fresh fixture and so a default input, but within a test the fields stay set
// from one Run to the next. Loops that need a clean start assign an empty input first; the others
// build on the values already there.
class ResultHeaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        TestApplication();
        // Runs once before the first test, since the expected captions and LoadStringById depend
        // on this table.
        ASSERT_TRUE(StringTable::Instance().LoadFromFile(QStringLiteral(QUELVA_STRINGS_FILE)));
    }
    ResultHeaderInput in;
    // 400 is the width to lay out for; it comes back as the right edge of texts that wrap or are
    // cut.
    ResultHeaderLayout Run() { return ResultHeader::Layout(in, 400); }
    static std::vector<std::u16string> Texts(const ResultHeaderLayout& l) {
        std::vector<std::u16string> out;
        for (const auto& t : l.texts) out.push_back(t.text);
        return out;
    }
    // Gives the first exact match or null. The pointer goes into the layout's own list, so a
    // caller that reads its fields has to keep the layout in a variable.
    static const TableText* Find(const ResultHeaderLayout& l, std::u16string_view text) {
        for (const auto& t : l.texts)
            if (t.text == text) return &t;
        return nullptr;
    }
};

ElementResultRow Gold(double percent) {
    ElementResultRow row;
    // Clears the whole row, which also leaves a zero behind the two letters of the symbol.
    std::memset(&row, 0, sizeof row);
    row.symbol[0] = u'A';
    row.symbol[1] = u'u';
    row.atomicNumber = 79;
    row.concentration = percent;
    return row;
}

TEST_F(ResultHeaderTest, CalibrationCheckAndModeTwoEndAfterTheStatus) {
    for (const int mode : {1, 2}) {
        in = {};
        in.modeId = mode;
        in.detailFlag = true;
        in.testId = u"17";
        in.status = 3;
        in.statusText = u"5 counts";
        in.methodName = u"Metals";
        // Karat and grade match are switched on although neither may appear: both modes end after
        // the status line, and comparing the full list would show any extra text.
        in.goldKaratSupported = in.goldKaratOption = in.displayAuKarat = true;
        in.hasGradeMatch = true;
        in.matchNames = {u"304", u"", u""};
        const auto l = Run();
        EXPECT_TRUE(l.endsPass);
        // Mode 1 puts the verdict of the check where mode 2 puts the method name. The last entry
        // is a caption and the status text joined with no space between.
        const std::vector<std::u16string> expected = {
            u"ID теста:", u"17", u"0.0 sec",
            mode == 1 ? std::u16string(u"Cal Check - Неуд.") : std::u16string(u"Metals"),
            u"Спектр анализа ошибки5 counts"};
        EXPECT_EQ(Texts(l), expected) << mode;
    }
    // Status 1 turns the verdict from failed to passed. It is the fourth text, behind the id
    // caption, the id and the time.
    in.status = 1;
    in.modeId = 1;
    EXPECT_EQ(Texts(Run())[3], u"Cal Check - Успеш.");
}

TEST_F(ResultHeaderTest, TestIdAndStatusLines) {
    struct Case {
        std::u16string id;
        int flag;
        std::u16string shown;
    } cases[] = {{u"42", 1, u"42C"}, {u"42", 0, u"42"}, {u"", 1, u"НЕИЗВЕСТ."}};
    in.charWidth = 8;
    in.lineHeight = 10;
    in.modeId = 7;
    // A flag of 1 adds a C to the id, but an empty id gives the text for unknown even with the
    // flag set.
    for (const Case& c : cases) {
        in.detailed = true;
        in.testId = c.id;
        in.testIdFlag = c.flag;
        in.testTime = 12.34;
        const auto l = Run();
        // Values start two characters past the length of string 210, at 8 pixels a character. The
        // time stands in the same column, one line of 10 pixels lower.
        const int w = (static_cast<int>(LoadStringById(210).size()) + 2) * 8;
        EXPECT_EQ(l.texts[1], (TableText{c.shown, kGreen, w, 0}));
        EXPECT_EQ(l.texts[2], (TableText{u"12.3 sec", kBlack, w, 10}));
    }
    // Not detailed and no mining toggle: no id at all.
    in.detailed = false;
    in.status = 1;
    in.statusText = u"OK";
    auto l = Run();
    ASSERT_EQ(l.texts.size(), 2u);
    EXPECT_EQ(l.texts[0], (TableText{u"Статус:", kBlue, 0, 0}));
    EXPECT_EQ(l.texts[1], (TableText{u"OK", kGreen, 15 * 8, 0}));
    // Status 1 has a caption and puts its text at 15 * 8 = 120; status 3 drops the caption and
    // leaves the fault text alone.
    in.status = 3;
    in.statusText = u"Detector fault";
    EXPECT_EQ(Texts(Run()), std::vector<std::u16string>{u"Detector fault"});
}

TEST_F(ResultHeaderTest, PassFailScaleAndOutcome) {
    in.modeId = 5;
    in.passFailScaleGrade = u"316L";
    // 2.25 is exact in binary and lies halfway between two tenths, so formatting with one decimal
    // goes to the even digit, 2.2. The 1999 ms below are cut, not rounded, to 1 second.
    in.matchLimit = 2.25;
    in.analysisTimeMs = 1999;
    in.hasPassFail = true;
    in.passFailPassed = true;
    in.passFailValue = 1.24;
    in.passFailGradeName = u"316L";
    auto l = Run();
    const auto texts = Texts(l);
    ASSERT_GE(texts.size(), 6u);
    EXPECT_EQ(texts[0], u"Шкала Да/Нет 316L");
    EXPECT_EQ(texts[1], u"Огранич. совпад.: 2.2");
    EXPECT_EQ(texts[2], u"Время анализа: 1");
    EXPECT_EQ(texts[3], std::u16string(47, u'-'));
    EXPECT_EQ(texts[4], u"Успеш/Неуд рез-т:");
    // The five texts before it take one line each, so the outcome sits at 5 line heights.
    EXPECT_EQ(l.texts[5], (TableText{u"316L: УСПЕШ.:  Кол-во совпад.1.2", kGreen, 0, 5 * in.lineHeight}));
    in.passFailPassed = false;
    EXPECT_EQ(Run().texts[5].colour, kRed);

    // Certificate without a grade match.
    in = {};
    in.modeId = 5;
    in.hasCertificate = true;
    in.detailed = false;
    l = Run();
    ASSERT_EQ(l.texts.size(), 2u);
    EXPECT_EQ(l.texts[1].text, u"НЕУД.");
    EXPECT_EQ(l.texts[1].colour, kRed);
}

TEST_F(ResultHeaderTest, MatchLinesAreCountedOnEveryPass) {
    in.modeId = 5;
    in.hasGradeMatch = true;
    in.detailed = false;
    in.matchNames = {u"304", u"316", u""};
    in.matchValues = {0.0, 0.7, 0.0};
    in.selectedLine = 1;
    // The second pass gets the same input and must count 2 again; a count carried over would give
    // 4.
    for (int pass = 0; pass < 2; ++pass) {
        const auto l = Run();
        EXPECT_EQ(l.matchLineCount, 2);
        ASSERT_EQ(l.texts.size(), 2u);
        EXPECT_EQ(l.texts[0].colour, kBlack);
        EXPECT_EQ(l.texts[1], (TableText{u"316 - Кол-во совпад.: 0.7", kBlue, 0, in.lineHeight, 400, DT_WORDBREAK, true}));
        ASSERT_EQ(l.matchLineRegions.size(), 2u);
        EXPECT_EQ(l.matchLineRegions[1].rect, (Rect{0, in.lineHeight, 400, 2 * in.lineHeight}));
        EXPECT_EQ(l.matchLineRegions[1].argument, 1);
    }
    in.matchNames = {u"", u"316", u""};
    EXPECT_EQ(Run().matchLineCount, 0);  // an empty first line ends the lines

    // The composition of the selected line follows it, in the colour before the match lines.
    in.matchNames = {u"304", u"316", u""};
    in.compositionText = u"Cr 16.00-18.00";
    auto l = Run();
    ASSERT_EQ(l.texts.size(), 3u);
    // Black although the selected line right above is blue, so a match line must not leave its
    // colour to the composition.
    EXPECT_EQ(l.texts[2], (TableText{u"Cr 16.00-18.00", kBlack, 0, 2 * in.lineHeight, 400, DT_WORDBREAK, false}));
    // Either flag alone is enough to drop the composition, so each is tried with the other off.
    for (const auto& off : {std::make_pair(true, false), std::make_pair(false, true)}) {
        in.compositionShown = off.first;
        in.gradeAlerts = off.second;
        EXPECT_EQ(Run().texts.size(), 2u);
    }
}

TEST_F(ResultHeaderTest, GoldKaratLowKaratAndFollowingColours) {
    in.modeId = 15;
    in.goldKaratSupported = in.goldKaratOption = in.displayAuKarat = true;
    in.possibleGoldPlating = in.goldPlatingOption = true;
    in.area = 1.5;
    // Karat is percent * 24 / 100, rounded for display: 31.25 gives 7.5 and shows as 8. Fineness
    // is percent * 10, cut to a whole number and held to 999: 91.67 gives 916.7 and shows as 916,
    // while 100 shows as 999 instead of 1000.
    struct Case {
        std::vector<ElementResultRow> rows;
        bool fineness;
        std::u16string line;
        bool low;
    } cases[] = {
        {{Gold(31.25)}, false, u" 8 Карат", false},  // 7.5 karat exactly is not low
        {{}, false, u" 0 Карат", true},               // no Au row: karat 0
        {{Gold(100.0)}, true, u"999 Fineness", false},
        {{Gold(91.67)}, true, u"916 Fineness", false},
    };
    for (const Case& c : cases) {
        in.rows = c.rows;
        in.finenessOption = c.fineness;
        const auto l = Run();
        ASSERT_FALSE(l.texts.empty());
        EXPECT_EQ(l.texts[0], (TableText{c.line, kBlue, 0, 0}));
        EXPECT_EQ(l.lowKarat, c.low);
        // The area line has no colour of its own: it stays blue after the karat line.
        EXPECT_EQ(l.texts[1].text, u"Площадь = 1.50 cm2");
        EXPECT_EQ(l.texts[1].colour, kBlue);
        // String 779 goes along with the low flag, so it appears just in the case without gold.
        EXPECT_EQ(Find(l, LoadStringById(779)) != nullptr, c.low);
    }
}

TEST_F(ResultHeaderTest, LeadPaintLinesFollowTheKaratColour) {
    in.modeId = 28;
    in.goldKaratSupported = in.goldKaratOption = in.displayAuKarat = true;
    // Gold at 75 percent brings a karat line in front, whose blue the two paint lines then take
    // over.
    in.rows = {Gold(75.0)};
    in.hasLeadPaint = true;
    in.leadPaintClassText = u"Class II";
    in.leadPaintValue = 1.234;
    in.leadPaintError = 0.05;
    // The error needs both the option and showError. Class 7 turns the value into a lower bound
    // with > and leaves the error out even with both set.
    struct Case {
        int cls;
        bool errorOption;
        bool showError;
        std::u16string line;
    } cases[] = {
        {2, true, true, u"Pb 1.23 +/- 0.05 mg/cm²"},
        {2, false, true, u"Pb 1.23 mg/cm²"},
        {2, true, false, u"Pb 1.23 mg/cm²"},
        {7, true, true, u"Pb > 1.23 mg/cm²"},
    };
    for (const Case& c : cases) {
        in.leadPaintClass = c.cls;
        in.leadPaintErrorOption = c.errorOption;
        in.showError = c.showError;
        const auto l = Run();
        ASSERT_EQ(l.texts.size(), 3u);
        EXPECT_EQ(l.texts[1].text, u"Class II");
        EXPECT_EQ(l.texts[2].text, c.line);
        EXPECT_EQ(l.texts[1].colour, kBlue);
        EXPECT_EQ(l.texts[2].colour, kBlue);
    }
}

TEST_F(ResultHeaderTest, MaterialClassificationLine) {
    // The text joins class name and status, but the unknown class 9 shows no status. The percent
    // cap is off for class 1 and on for the other three classes tried.
    struct Case {
        int cls;
        int status;
        std::u16string text;
        COLORREF colour;
        bool cap;
    } cases[] = {
        {1, 0, u"Сплав - Успеш.", kGreen, false}, {3, 2, u"Полимер - Неуд.", kRed, true},
        {5, 3, u"ПВХ - Неопр.", kBlack, true},    {9, 7, u"Неизвест.", kBlack, true},
    };
    in.modeId = 22;
    in.hasMaterialClass = true;
    for (const Case& c : cases) {
        in.materialClass = c.cls;
        in.classificationStatus = c.status;
        const auto l = Run();
        ASSERT_EQ(l.texts.size(), 1u);
        EXPECT_EQ(l.texts[0].text, c.text);
        EXPECT_EQ(l.texts[0].colour, c.colour);
        EXPECT_EQ(l.allowPercentCap, c.cap);
    }
    in.hasMaterialClass = false;
    in.modeId = 19;
    EXPECT_FALSE(Run().allowPercentCap);
}

TEST_F(ResultHeaderTest, ScreeningLineByStatus) {
    struct Case {
        int status;
        std::u16string text;
        COLORREF colour;
    } cases[] = {{0, u"Успеш.", kGreen}, {1, u"Успеш.", kGreen}, {2, u"Неуд.", kRed}, {3, u"Неопр.", kBlack}};
    in.modeId = 22;
    in.hasScreening = true;
    for (const Case& c : cases) {
        in.classificationStatus = c.status;
        const auto l = Run();
        ASSERT_EQ(l.texts.size(), 1u);
        EXPECT_EQ(l.texts[0].text, c.text);
        EXPECT_EQ(l.texts[0].colour, c.colour);
    }
    // A status outside the four above writes no text but still takes up its line, so the height
    // grows by one line.
    in.classificationStatus = 9;
    const auto l = Run();
    EXPECT_TRUE(l.texts.empty());
    EXPECT_EQ(l.height, in.lineHeight);  // an empty line
}

TEST_F(ResultHeaderTest, TestInformationFields) {
    in.modeId = 7;
    in.showInfo = true;
    in.charWidth = 8;
    auto l = Run();
    // With no name or value filled in, the heading is followed by a placeholder.
    EXPECT_EQ(Texts(l), (std::vector<std::u16string>{u"ТестИнфо", u"<нет ТестИнфо>"}));
    in.infoNames[0] = u"Operator";
    in.infoValues[0] = u"Ivanov";
    in.infoValues[2] = u"Lot 7";
    in.infoValues[10] = u"x";
    in.infoNames[4] = u"Empty";
    // A slot is listed when it has a name or a value. Without a name it is labelled by its number
    // counted from 1, so index 2 reads as 3 and index 10 as 11. A name without a value still
    // brings an empty text, which keeps names and values in pairs.
    l = Run();
    EXPECT_EQ(Texts(l), (std::vector<std::u16string>{u"ТестИнфо", u"Operator:", u"Ivanov", u"Строка 3:", u"Lot 7",
                                                     u"Empty:", u"", u"Строка 11:", u"x"}));
    EXPECT_EQ(l.texts[2].x, 17 * 8);
}

TEST_F(ResultHeaderTest, MoistureTextFollowsTheMethodInTheMoistureModes) {
    // Modes 4 and 16 append the moisture to the method behind a slash; mode 5 gets the same input
    // and has to show the method alone.
    for (const int mode : {4, 16, 5}) {
        in = {};
        in.modeId = mode;
        in.detailFlag = true;
        in.methodName = u"Soil";
        in.moistureText = u"Влажн. 12.5%";
        ASSERT_NE(Find(Run(), mode == 5 ? u"Soil" : u"Soil/Влажн. 12.5%"), nullptr) << mode;
    }
}

TEST_F(ResultHeaderTest, PackagingDirectiveLineNeedsTheSwitchAndAValue) {
    // Neither condition is enough alone: the second and third case each lack one of the two and
    // must show no sum.
    struct Case {
        bool enabled;
        bool available;
        bool shown;
    } cases[] = {{true, true, true}, {true, false, false}, {false, true, false}};
    for (const Case& c : cases) {
        in = {};
        in.modeId = 22;
        in.packagingDirective = c.enabled;
        in.packagingValuesAvailable = c.available;
        in.packagingSumText = u"1150 ppm > 100";
        const TableText* t = Find(Run(), u"УД Сумма = 1150 ppm > 100");
        EXPECT_EQ(t != nullptr, c.shown) << c.enabled << c.available;
    }
}

// The coating row: the value when it stands clear of its error and the smallest reported value
// (or the sigma factor is 0), else the limit text of error x sigma with no error.
TEST_F(ResultHeaderTest, SurfaceLayerRowByValueErrorAndSigma) {
    // In the first case 1.0 is under 0.5 * 3 = 1.5, so the limit shows. A sigma of 0 lets the same
    // value through in the second, and in the third 2.0 is above 1.5. In the fourth 0.04 clears
    // 0.001 * 3 = 0.003 but not the smallest reported value of 0.05. The status cell follows the
    // paint class, and class 9 leaves it blank; a bulk state of 2 turns the other cells blue.
    struct Case {
        double value, error, sigma;
        int bulkState, paintClass;
        std::u16string valueCell, errorCell, statusCell;
        COLORREF cells, status;
    } cases[] = {
        {1.0, 0.5, 3.0, 0, 0, u"< 1.50", u"", u"Успеш.", kBlack, kGreen},
        {1.0, 0.5, 0.0, 0, 2, u"  1.00", u" 0.50", u"Неуд.", kBlack, kRed},
        {2.0, 0.5, 3.0, 2, 3, u"  2.00", u" 0.50", u"Неопр.", kBlue, kBlack},
        {0.04, 0.001, 3.0, 0, 9, u"< 0.05", u"", u"", kBlack, kBlack},
    };
    for (const Case& c : cases) {
        in = {};
        in.modeId = 28;
        in.x = 4;
        in.lineHeight = 10;
        // Column offsets count from x, so the value cell is expected at 4 + 40 = 44.
        in.columns = {0, 40, 90, 130, 230, 280};
        in.surfaceLayer = true;
        in.surfaceElement = u"Pb";
        in.leadPaintValue = c.value;
        in.leadPaintError = c.error;
        in.surfaceNSigma = c.sigma;
        in.surfaceMinLod = 0.05;
        // The header gets the limit text ready-made, so the test itself picks the larger of error
        // * sigma and the smallest reported value.
        in.surfaceLimitText = c.error * c.sigma < 0.05 ? u"< 0.05" : plat::Format(u"< %.2f", c.error * c.sigma);
        in.surfaceBulkState = c.bulkState;
        in.leadPaintClass = c.paintClass;
        in.surfaceOnly = true;
        const auto l = Run();
        // Four column titles, then the name, value, error and status cells at indexes 4 to 7. The
        // two rows of 10 pixels make up the height of 20.
        ASSERT_EQ(l.texts.size(), 8u);
        EXPECT_EQ(l.texts[1].text, u"ug/cm2");
        EXPECT_EQ(l.texts[2].text, u"+/-");
        const TableText& name = l.texts[4];
        EXPECT_EQ(name.text, u"Pb");
        EXPECT_EQ(name.x, 4);
        EXPECT_EQ(name.y, 10);
        EXPECT_EQ(name.colour, c.cells);
        EXPECT_EQ(l.texts[5].text, c.valueCell);
        EXPECT_EQ(l.texts[5].x, 44);
        EXPECT_EQ(l.texts[5].colour, c.cells);
        EXPECT_EQ(l.texts[6].text, c.errorCell);
        EXPECT_EQ(l.texts[7].text, c.statusCell);
        EXPECT_EQ(l.texts[7].colour, c.status);
        EXPECT_EQ(l.surfaceElementName, u"Pb");
        EXPECT_TRUE(l.surfaceOnly);
        EXPECT_EQ(l.height, 20);
    }
}

TEST_F(ResultHeaderTest, LongMatchLinesWrapAndPushTheNextLineDown) {
    in.modeId = 5;
    in.lineHeight = 10;
    in.hasGradeMatch = true;
    in.matchNames = {u"A very long grade name of a library", u"316", u""};
    in.matchValues = {0.0, 1.0, 0.0};
    in.compositionText = u"Cr 16.00-18.00";
    // Replaces real text measuring: more than 30 characters count as two lines of 10 pixels. The
    // first match line is longer than that, the composition and the second match line are not.
    in.wrappedHeight = [](const std::u16string& text, int, bool) { return text.size() > 30 ? 20 : 10; };
    const auto l = Run();
    const TableText* first = Find(l, u"A very long grade name of a library - Точное совпадение");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->format, DT_WORDBREAK);
    EXPECT_EQ(first->right, 400);
    EXPECT_TRUE(first->underlined);
    const TableText* composition = Find(l, u"Cr 16.00-18.00");
    ASSERT_NE(composition, nullptr);
    EXPECT_EQ(composition->y, first->y + 20);
    EXPECT_FALSE(composition->underlined);
    const TableText* second = Find(l, u"316 - Кол-во совпад.: 1.0");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->y, composition->y + 10);
    // The click region of a line is its first line.
    ASSERT_EQ(l.matchLineRegions.size(), 2u);
    EXPECT_EQ(l.matchLineRegions[0].rect.Height(), 10);
    EXPECT_EQ(l.matchLineRegions[1].rect.top, second->y);
}

TEST_F(ResultHeaderTest, TestInformationIsCutWithAnEllipsisAtItsColumns) {
    in.modeId = 5;
    in.charWidth = 8;
    in.showInfo = true;
    in.infoNames[0] = u"Оператор";
    in.infoValues[0] = u"Иванов";
    const auto l = Run();
    const TableText* name = Find(l, u"Оператор:");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->format, DT_END_ELLIPSIS);
    // The name has to end at 120 and the value starts at 17 * 8 = 136, so even a long name stays
    // two characters clear of the value.
    EXPECT_EQ(name->right, 15 * 8);
    const TableText* value = Find(l, u"Иванов");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->x, 17 * 8);
    EXPECT_EQ(value->right, 400);
}

} // namespace
