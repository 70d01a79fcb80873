// Element table decisions: value and error formats, not-detected texts, unit header, layout of
// rows (status and grade columns, wrapping, the not-detected section) and the display sorts.
#include "display/ElementTable.h"
#include "display/GoldKarat.h"
#include "display/GradeUIHelper.h"
#include "platform/Text.h"
#include "platform/gui/PainterDc.h"
#include "platform/gui/RecordingDc.h"
#include "platform/gui/StringTable.h"
#include "platform/gui/TestApplication.h"
#include <QDir>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>
#include <cstring>
#include <functional>

using namespace plat::gui;

namespace {

// The colours the tests expect for headers, failed and passed rows and plain cells, written out
// here so that a change in the display code shows up.
constexpr COLORREF kBlue = Rgb(0, 0, 255);
constexpr COLORREF kRed = Rgb(255, 0, 0);
constexpr COLORREF kGreen = Rgb(50, 150, 50);
constexpr COLORREF kBlack = 0;

// Loads the string table once before the first test, since the expected Russian headers and status
// words are looked up there. If loading fails, the suite's setup fails with it.
class ElementTableTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        TestApplication();
        ASSERT_TRUE(StringTable::Instance().LoadFromFile(QStringLiteral(QUELVA_STRINGS_FILE)));
    }
};

// Zeroing the row first leaves the copied symbol and name terminated by zeros. Nothing checks the
// length, so both texts must be shorter than their arrays. Without a name the symbol is used for
// both.
ElementResultRow Row(const char16_t* symbol, int z, double conc, double err, const char16_t* name = nullptr) {
    ElementResultRow row;
    std::memset(&row, 0, sizeof row);
    std::u16string_view s(symbol);
    std::copy(s.begin(), s.end(), row.symbol);
    std::u16string_view n(name ? name : symbol);
    std::copy(n.begin(), n.end(), row.name);
    row.atomicNumber = static_cast<std::int16_t>(z);
    row.concentration = conc;
    row.error = err;
    return row;
}

// Sets just these three fields; visibility, status, limits and ready texts keep the defaults of
// the record.
ResultRowRecord Record(const char16_t* name, double conc, double err) {
    ResultRowRecord r;
    r.name = name;
    r.concentration = conc;
    r.error = err;
    return r;
}

// Joins the names and not the symbols, because the summed Cl+Br row has an empty symbol. Each name
// is followed by a space, so the expected strings end in one.
std::u16string Symbols(const std::vector<ElementResultRow>& rows) {
    std::u16string out;
    for (const auto& r : rows) out += std::u16string(r.name) + u" ";
    return out;
}

// Texts drawn on one line (by y), in drawing order.
std::vector<TableText> AtY(const ElementTableLayout& layout, int y) {
    // The header and the rows each have their own y, and cells come out in column order, so an
    // index into the result picks a column as long as no earlier cell was left out.
    std::vector<TableText> out;
    for (const auto& t : layout.texts)
        if (t.y == y) out.push_back(t);
    return out;
}

using Tweak = std::function<void(ElementTableSettings&, ResultRowRecord&)>;
// The tweak adjusts the settings or the record before formatting, so one table can cover rules
// that depend on either.
struct ValueCase {
    const char* what;
    Tweak tweak;
    double conc;
    double err;
    std::u16string value;
    std::u16string error;
};

// The error normally picks the decimals of the value: 0.005 gives three, so 1.23456 becomes 1.235,
// while 0.05 leaves two. Some rules come earlier, such as ready texts, which pass through
// unchanged, and an error of 0, which wins even over magnitude scaling.
TEST_F(ElementTableTest, ValueAndErrorFollowTheFirstRuleThatApplies) {
    const auto none = [](ElementTableSettings&, ResultRowRecord&) {};
    const auto mag = [](ElementTableSettings& s, ResultRowRecord&) { s.magnitudeScaledPrecision = true; };
    // The threshold is in percent while the value is in ppm: 1 % is 10000 ppm, so 25000 turns into
    // 2.50% and 9999 stays as it is. An error of 30 ppm would be 0.003 %, which is shown as .01,
    // while 600 ppm gives 0.06.
    const auto ppmLarge = [](ElementTableSettings& s, ResultRowRecord&) {
        s.unitIndex = 1;
        s.percentThreshold = 1;
    };
    const ValueCase cases[] = {
        {"error 0 gives one decimal", none, 12.345, 0.0, u"12.3", u"0.0"},
        {"error 0.0005 gives four", none, 1.23456, 0.0005, u"1.2346", u"0.0005"},
        {"error 0.005 gives three", none, 1.23456, 0.005, u"1.235", u"0.005"},
        {"error 0.05 keeps the default", none, 1.23456, 0.05, u"1.23", u"0.05"},
        {"negative error counts as tiny", none, 3.14159, -1.0, u"3.1416", u"-1.0000"},
        {"negative concentration is not clamped", none, -0.456, 0.05, u"-0.46", u"0.05"},
        {"magnitude: |conc| below 1", mag, -0.5, 0.05, u"-0.5000", u"0.0500"},
        {"magnitude: error 150", mag, 5000.0, 150.0, u"5000.0", u"150.00"},
        {"magnitude: error 0 still wins", mag, 5000.0, 0.0, u"5000.0", u"0.0"},
        {"error-scaled precision", [](auto& s, auto&) { s.errorScaledPrecision = true; }, 12.3456, 0.1, u"12.35",
         u"0.10"},
        {"mode value format used", [](auto& s, auto&) { s.modeStrings[1] = u"%.3f"; }, 1.23456, 0.05, u"1.235",
         u"0.05"},
        {"mode format with a percent sign", [](auto& s, auto&) { s.modeStrings[1] = u"%.3f%%"; }, 1.23456, 0.05,
         u"1.235%", u"0.05"},
        {"mode format of a text ignored", [](auto& s, auto&) { s.modeStrings[1] = u"%s"; }, 1.23456, 0.05, u"1.23",
         u"0.05"},
        {"mode format with two numbers ignored", [](auto& s, auto&) { s.modeStrings[4] = u"%.1f %.1f"; }, 1.23456,
         0.05, u"1.23", u"0.05"},
        {"mode format of an integer ignored", [](auto& s, auto&) { s.modeStrings[1] = u"%d"; }, 1.23456, 0.05,
         u"1.23", u"0.05"},
        {"large value as percent", ppmLarge, 25000.0, 30.0, u"2.50%", u".01"},
        {"large value error of 0.06 %", ppmLarge, 25000.0, 600.0, u"2.50%", u"0.06"},
        {"below the threshold stays ppm", ppmLarge, 9999.0, 30.0, u"9999.00", u"30.00"},
        {"percent cap", [](auto& s, auto&) { s.unitIndex = 1; s.percentThreshold = 1; s.allowPercentCap = true;
                                              // 25000 ppm is 2.5 %, above the cap of 2, so the
                                              // cell shows the cap instead of the value and the
                                              // error is left empty.
                                              s.percentCap = 2; }, 25000.0, 30.0, u"> 2%", u""},
        {"cap format of a real ignored", [](auto& s, auto&) { s.unitIndex = 1; s.percentThreshold = 1;
                                                             s.allowPercentCap = true; s.percentCap = 2;
                                                             // The cap is an integer, so a format for a real
                                                             // number is refused and the built-in text is used.
                                                             s.modeStrings[6] = u"> %.1f"; }, 25000.0, 30.0,
         u"> 2%", u""},
        {"below limit shows at least 0.1", [](auto&, auto& r) { r.belowLimit = true; r.detectionLimit = 0.02; }, 0.01,
         0.5, u"< 0.1", u""},
        {"below limit with the mode's format", [](auto& s, auto& r) { r.belowLimit = true; r.detectionLimit = 3;
                                                                     // Entry 5 formats the detection limit, not the
                                                                     // measured value: the limit 3 is printed and the
                                                                     // concentration 0.01 does not appear.
                                                                     s.modeStrings[5] = u"<LOD %.0f"; }, 0.01, 0.5,
         u"<LOD 3", u""},
        {"below limit, small error, format 11", [](auto& s, auto& r) { r.belowLimit = true; r.detectionLimit = 3;
                                                                      s.errorScaledPrecision = true; }, 0.01, 0.5,
         u"< 3.00", u""},
        {"empirical below limit uses the number rule", [](auto& s, auto& r) { s.modeId = 26; r.belowLimit = true; },
         0.25, 0.05, u"0.25", u"0.05"},
        {"ready texts shown unchanged", [](auto&, auto& r) { r.valueText = u"abc"; r.errorText = u"?"; }, 1, 1,
         u"abc", u"?"},
        {"no error column", [](auto& s, auto&) { s.showError = false; }, 1.23456, 0.05, u"1.23", u""},
    };
    for (const ValueCase& c : cases) {
        ElementTableSettings s;
        // Set before the tweak, so that a case can still move to another mode, as the one for mode
        // 26 does.
        s.modeId = 2;
        ResultRowRecord r = Record(u"Fe", c.conc, c.err);
        c.tweak(s, r);
        std::u16string value, error;
        CElementTable::FormatValueCells(s, r, value, error);
        EXPECT_EQ(value, c.value) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
}

// The formats are printf patterns from the mode's strings, and a conversion that does not match
// its argument is undefined behaviour. Here "%%" does not count as a conversion, "%*.2f" is
// refused because the star takes an extra argument, "%n" because it writes to memory, and "%.2"
// because it has no conversion letter.
TEST_F(ElementTableTest, ModeFormatNeedsExactlyOneConversionOfItsType) {
    using A = CElementTable::FormatArgument;
    struct Case {
        const char16_t* format;
        A argument;
        bool accepted;
    } cases[] = {
        {u"%.2f", A::Real, true},     {u"%5.1lf", A::Real, true},  {u"<%g>", A::Real, true},
        {u"%e %%", A::Real, true},    {u"%d", A::Real, false},     {u"%s", A::Real, false},
        {u"%.1f %.1f", A::Real, false}, {u"100%%", A::Real, false}, {u"%*.2f", A::Real, false},
        {u"%.2", A::Real, false},     {u"%n", A::Real, false},     {u"> %d%%", A::Integer, true},
        {u"%f", A::Integer, false},   {u"", A::Real, false},
    };
    for (const Case& c : cases) {
        // The fallback is a word that none of the formats contains, so a refused format cannot be
        // mistaken for an accepted one.
        const std::u16string got = CElementTable::CheckedFormat(c.format, c.argument, u"FALLBACK");
        EXPECT_EQ(got, c.accepted ? std::u16string(c.format) : u"FALLBACK") << plat::ToUtf8(c.format);
    }
}

// Without scaling, ppm limits of 0.15 and 1.5 are printed as they are after ND, while 5.0 gets the
// short form. Error scaling looks at the error: 0.1 gives two decimals and 3.0 the short form.
// Magnitude scaling looks at the limit: 0.5 has four decimals, 150 has two and 20000 none. The
// limit 0.15 shows as 0.1 in the short form because its binary value lies just below 0.15.
TEST_F(ElementTableTest, NotDetectedTextByUnitAndPrecision) {
    struct Case {
        int unitIndex;
        bool errorScaled;
        bool magnitude;
        double error;
        double limit;
        std::u16string text;
    } cases[] = {
        {0, false, false, 0.5, 5.0, u"< 5.0"},
        {1, false, false, 0.5, 0.15, u"ND    < 0.15"},
        {1, false, false, 0.5, 1.5, u"ND    < 1.5"},
        {1, false, false, 0.5, 5.0, u"< 5.0"},
        {1, true, false, 0.1, 5.0, u"ND    < 5.00"},
        {1, true, false, 3.0, 0.15, u"< 0.1"},
        {0, false, true, 0.5, 0.5, u"ND    < 0.5000"},
        {0, false, true, 0.5, 150.0, u"ND    < 150.00"},
        {0, false, true, 0.5, 20000.0, u"ND    < 20000"},
    };
    for (const Case& c : cases) {
        ElementTableSettings s;
        s.unitIndex = c.unitIndex;
        s.errorScaledPrecision = c.errorScaled;
        s.magnitudeScaledPrecision = c.magnitude;
        // The limit is passed on its own; the record's own detection limit stays at its default.
        EXPECT_EQ(CElementTable::FormatNotDetected(s, Record(u"Pb", 0, c.error), c.limit), c.text)
            << c.unitIndex << " " << c.limit;
    }
}

// The mode's own unit text is set in every case, yet it is used just for modes 5, 15 and 19. Mode
// 26 takes the result's unit when there is one and falls back to PPM when it is empty.
TEST_F(ElementTableTest, UnitHeaderByMode) {
    struct Case {
        int mode;
        const char16_t* resultUnit;
        std::u16string header;
    } cases[] = {
        {1, u"", u"%"},         {2, u"", u"%"},           {5, u"", u"mode-unit"}, {15, u"", u"mode-unit"},
        {19, u"", u"mode-unit"}, {11, u"", u"мкг/см2"},   {22, u"", u"PPM\\%"},   {26, u"", u"PPM"},
        {26, u"mg/kg", u"mg/kg"}, {27, u"", u"ug/ft2"},
    };
    for (const Case& c : cases) {
        ElementTableSettings s;
        s.modeId = c.mode;
        s.modeUnitText = u"mode-unit";
        s.resultUnitText = c.resultUnit;
        EXPECT_EQ(CElementTable::UnitHeader(s), c.header) << c.mode;
    }
}

TEST_F(ElementTableTest, StatusColumnAndHeaderInRohsModes) {
    ElementTableSettings s;
    s.modeId = 22;
    std::vector<ResultRowRecord> rows = {Record(u"Pb", 120, 5), Record(u"Cd", 20, 2), Record(u"Hg", 3, 1),
                                         Record(u"Cr", 4, 1), Record(u"Br", 1, 1), Record(u"Sb", 1, 1)};
    // Status 0 reads as passed, 2 as failed and 3 as undetermined. The value 7 has no meaning
    // here, so its row keeps three cells.
    rows[0].status = 0;
    rows[1].status = 2;
    rows[2].status = 3;
    rows[3].status = 7;
    rows[4].hidden = true;
    rows[5].visible = false;
    const ElementTableLayout layout = CElementTable::Layout(s, rows);
    EXPECT_EQ(layout.columnCount, 4);
    // The header stands at one line height and the first row at two, so row i, counted from 0, is
    // at (i + 2) * h.
    const int h = s.lineHeight;
    const auto header = AtY(layout, h);
    ASSERT_EQ(header.size(), 3u);  // the status header is empty in these modes
    EXPECT_EQ(header[0], (TableText{u"Эл", kBlue, 0, h}));
    EXPECT_EQ(header[1], (TableText{u"PPM\\%", kBlue, 60, h}));
    EXPECT_EQ(header[2], (TableText{u"+/-", kBlue, 160, h}));
    EXPECT_EQ(AtY(layout, 2 * h)[3], (TableText{u"Успеш.", kGreen, 240, 2 * h}));
    EXPECT_EQ(AtY(layout, 3 * h)[3], (TableText{u"Неуд.", kRed, 240, 3 * h}));
    EXPECT_EQ(AtY(layout, 4 * h)[3], (TableText{u"Неопр.", kBlack, 240, 4 * h}));
    EXPECT_EQ(AtY(layout, 5 * h).size(), 3u);  // unknown status: no status text
    EXPECT_EQ(layout.bottom, 6 * h);           // hidden and not visible rows are left out
    // The columns start at 0, 60, 160 and 240, and the last is 100 wide, which gives 340. The span
    // adds a gap of 50 before a wrapped block would begin.
    EXPECT_EQ(layout.contentWidth, 340);
    EXPECT_EQ(layout.columnSpan, 390);

    // The recording painter sees the same texts with their colours.
    RecordingDc dc;
    CElementTable::Draw(dc, layout.texts);
    const auto ops = dc.OpsOf(RecordingDc::Kind::Text);
    ASSERT_EQ(ops.size(), layout.texts.size());
    // Index 4 is the first row's value: three header texts come first, since the empty status
    // header is not drawn, and then the name Pb.
    EXPECT_EQ(ops[4].text, u"120.00");
    EXPECT_EQ(ops[4].color, kBlack);
    EXPECT_EQ(ops[4].rect.left, 60);
}

TEST_F(ElementTableTest, SortRegionsAndColumnsByMode) {
    ElementTableSettings s;
    s.modeId = 2;
    const int h = s.lineHeight;
    // An empty list still yields the header and its clickable areas, so sorting can be chosen
    // before there are results.
    ElementTableLayout layout = CElementTable::Layout(s, {});
    EXPECT_EQ(layout.columnCount, 3);
    ASSERT_EQ(layout.regions.size(), 3u);
    // A region ends one pixel before the next column starts, so a click falls into one column; the
    // last one runs to the full 240.
    EXPECT_EQ(layout.regions[0].rect, (Rect{0, h, 59, 2 * h}));
    EXPECT_EQ(layout.regions[1].rect, (Rect{60, h, 159, 2 * h}));
    EXPECT_EQ(layout.regions[2].rect, (Rect{160, h, 240, 2 * h}));
    EXPECT_EQ(layout.regions[2].kind, TableHitRegion::Kind::SortByError);

    s.showError = false;
    layout = CElementTable::Layout(s, {Record(u"Fe", 50, 0.5)});
    EXPECT_EQ(layout.regions.size(), 2u);
    // With the error column off, neither its header nor any cell may be left at its position.
    for (const auto& t : layout.texts) EXPECT_NE(t.x, 160) << plat::ToUtf8(t.text);

    s.printing = true;
    // A printed table cannot be clicked, so it has no regions, although the header is laid out as
    // before.
    EXPECT_TRUE(CElementTable::Layout(s, {}).regions.empty());

    s.modeId = 19;
    s.printing = false;
    layout = CElementTable::Layout(s, {});
    // The error column is still switched off from above, yet mode 19 counts four columns. With no
    // rows, the last text is the last header.
    EXPECT_EQ(layout.columnCount, 4);
    EXPECT_EQ(layout.texts.back().text, u"Результат");
}

// The named surface element gets blue cells across its row, except in state 2, where it is black
// like the others.
TEST_F(ElementTableTest, SurfaceElementIsBlueUnlessBulkOnly) {
    ElementTableSettings s;
    s.surfaceElementName = u"Au";
    for (const int state : {0, 2}) {
        s.surfaceBulkState = state;
        const auto layout = CElementTable::Layout(s, {Record(u"Au", 5, 0.5), Record(u"Ag", 90, 0.5)});
        const COLORREF expected = state == 2 ? kBlack : kBlue;
        for (const auto& t : AtY(layout, 2 * s.lineHeight)) EXPECT_EQ(t.colour, expected) << state;
        for (const auto& t : AtY(layout, 3 * s.lineHeight)) EXPECT_EQ(t.colour, kBlack) << state;
    }
    // The loop left the state at 2. Together with the surface-only flag this drops the Au row, and
    // the three texts that remain are the header.
    s.surfaceOnly = true;
    EXPECT_EQ(CElementTable::Layout(s, {Record(u"Au", 5, 0.5)}).texts.size(), 3u);
}

TEST_F(ElementTableTest, ColumnWrapRestartsAtTheHeaderRow) {
    ElementTableSettings s;
    s.columnWrap = true;
    s.lineHeight = 10;
    s.clientBottom = 50;
    std::vector<ResultRowRecord> rows;
    for (const char16_t* n : {u"A", u"B", u"C", u"D", u"E", u"F"}) rows.push_back(Record(n, 1, 0.5));
    const auto layout = CElementTable::Layout(s, rows);
    const int span = layout.columnSpan;
    EXPECT_EQ(span, 260);
    std::vector<std::pair<int, int>> names;
    // Single letters from A to F pick out the row names; headers and formatted numbers do not
    // match.
    for (const auto& t : layout.texts)
        if (t.text.size() == 1 && t.text[0] >= u'A' && t.text[0] <= u'F') names.push_back({t.x, t.y});
    const std::vector<std::pair<int, int>> expected = {{0, 20},    {0, 30},    {span, 10},
                                                       {span, 20}, {span, 30}, {2 * span, 10}};
    EXPECT_EQ(names, expected);
}

// Rows that are not visible move to a section below the table, while a hidden row stays out of
// both. As gets its text from the detection limit and has no error cell; Se brings ready texts for
// both cells.
TEST_F(ElementTableTest, NotDetectedSectionListsRowsThatAreNotVisible) {
    ElementTableSettings s;
    s.modeId = 7;
    s.unitIndex = 1;
    std::vector<ResultRowRecord> rows = {Record(u"Pb", 50, 5), Record(u"As", 0, 0), Record(u"Hg", 0, 0),
                                         Record(u"Se", 0, 0)};
    rows[1].visible = false;
    rows[1].detectionLimit = 1.5;
    rows[2].visible = false;
    rows[2].hidden = true;
    rows[3].visible = false;
    rows[3].valueText = u"<LOD";
    rows[3].errorText = u"-";
    const int h = s.lineHeight;
    auto layout = CElementTable::Layout(s, rows);
    // Blank line, title, then the rows.
    EXPECT_EQ(AtY(layout, 4 * h)[0], (TableText{u"Не обнаружен", kBlue, 0, 4 * h}));
    const auto as = AtY(layout, 5 * h);
    ASSERT_EQ(as.size(), 2u);
    EXPECT_EQ(as[1].text, u"ND    < 1.5");
    const auto se = AtY(layout, 6 * h);
    ASSERT_EQ(se.size(), 3u);
    EXPECT_EQ(se[1].text, u"<LOD");
    EXPECT_EQ(se[2].text, u"-");
    // The header at h, Pb at 2h, a blank line, the title at 4h and the two rows at 5h and 6h leave
    // 7h as the next free line.
    EXPECT_EQ(layout.bottom, 7 * h);

    s.modeId = 23;
    s.showLod = true;
    // Without the section just the header and Pb remain, so the table ends at 3h even with the
    // flag set.
    EXPECT_EQ(CElementTable::Layout(s, rows).bottom, 3 * h);  // never in mode 23
    s.modeId = 2;
    EXPECT_EQ(CElementTable::Layout(s, rows).bottom, 7 * h);  // show-LOD flag elsewhere
}

// Mode 1 sorts by atomic number and ignores the reversed flag. Mode 2 sorts by concentration and
// mode 3 by error, largest first unless reversed. Mode 0 leaves the choice to the system order: 0
// gives atomic numbers and 2 the list of names.
TEST_F(ElementTableTest, SortsWorkOnACopyOfTheRows) {
    const ElementResultRow source[] = {Row(u"Fe", 26, 70, 0.3), Row(u"Cr", 24, 18, 0.2), Row(u"Ni", 28, 8, 0.1),
                                       Row(u"Mo", 42, 2, 0.4), Row(u"", 200, 1, 0.05, u"Cl+Br")};
    // The listed names match in any letter case, and the second Ni adds no second row. Fe and Cr
    // are not listed, so they follow the listed ones in their source order.
    const std::map<int, std::u16string> order = {{1, u"ni"}, {2, u"MO"}, {3, u"Ni"}, {4, u"cl+br"}};
    struct Case {
        int sortMode;
        bool reversed;
        int systemOrder;
        std::u16string expected;
    } cases[] = {
        {1, false, 0, u"Cr Fe Ni Mo Cl+Br "}, {1, true, 0, u"Cr Fe Ni Mo Cl+Br "},
        {2, false, 0, u"Fe Cr Ni Mo Cl+Br "}, {2, true, 0, u"Cl+Br Mo Ni Cr Fe "},
        {3, false, 0, u"Mo Fe Cr Ni Cl+Br "}, {3, true, 0, u"Cl+Br Ni Cr Fe Mo "},
        {0, false, 1, u"Fe Cr Ni Mo Cl+Br "}, {0, false, 2, u"Ni Mo Cl+Br Fe Cr "},
        {0, false, 0, u"Cr Fe Ni Mo Cl+Br "},
    };
    for (const Case& c : cases) {
        const auto sorted = CElementTable::SortedCopy(source, 5, c.sortMode, c.reversed, c.systemOrder, order);
        EXPECT_EQ(Symbols(sorted), c.expected) << c.sortMode << c.reversed << c.systemOrder;
    }
    // The result's own list keeps its order.
    EXPECT_EQ(Symbols({source, source + 5}), u"Fe Cr Ni Mo Cl+Br ");
    // A null source gives an empty list even when the count says 3.
    EXPECT_TRUE(CElementTable::SortedCopy(nullptr, 3, 1, false, 0, order).empty());
}

// The row is found by name in any letter case, and its name is rewritten as Cl+Br. It gets atomic
// number 200, which puts it behind the real elements when sorting by number. The Cl row keeps its
// own values, and without a matching row the call returns false.
TEST_F(ElementTableTest, ChlorineBromineRowTakesTheSummedValues) {
    std::vector<ElementResultRow> rows = {Row(u"Cl", 17, 5, 1), Row(u"", 0, 0, 0, u"cl+BR"), Row(u"", 0, 0, 0, u"Cl+Br")};
    ASSERT_TRUE(CElementTable::MergeChlorineBromine(rows, 900, 7, 1));
    EXPECT_EQ(std::u16string(rows[1].name), u"Cl+Br");
    EXPECT_EQ(rows[1].atomicNumber, 200);
    EXPECT_EQ(rows[1].flag, 1);
    EXPECT_EQ(rows[1].concentration, 900.0);
    EXPECT_EQ(rows[1].error, 7.0);
    EXPECT_EQ(rows[1].value, 1);
    EXPECT_EQ(rows[2].atomicNumber, 0);  // only the first
    EXPECT_EQ(rows[0].concentration, 5.0);
    std::vector<ElementResultRow> none = {Row(u"Cl", 17, 5, 1)};
    EXPECT_FALSE(CElementTable::MergeChlorineBromine(none, 1, 2, 3));
}

// Fields not set here are zero. The casts narrow the arguments, so the number must fit 16 bits and
// the status 8.
GradeElementRange Range(int z, int status, double minimum, double maximum) {
    GradeElementRange r{};
    r.atomicNumber = static_cast<std::int16_t>(z);
    r.status = static_cast<std::uint8_t>(status);
    r.minimum = minimum;
    r.maximum = maximum;
    return r;
}

// Status 0 is black, 2 to 4 are red and 9 and 10 are blue. A maximum of 100 is written without
// decimals, and status 9 adds a second bracket, here equal to the maximum. An element that the
// grade does not list gets status 8 and the text for an unspecified range, the same text as
// without a grade.
TEST_F(ElementTableTest, GradeRangeTextAndColourByStatus) {
    GradeResult grade;
    grade.ranges = {Range(26, 0, 95, 100), Range(24, 0, 1, 2), Range(28, 2, 8, 10.5), Range(42, 3, 2, 3),
                    Range(25, 4, 0, 2), Range(82, 9, 0, 0.05), Range(29, 10, 0.5, 1)};
    struct Case {
        int z;
        std::u16string text;
        COLORREF colour;
        int status;
    } cases[] = {
        {26, u"[95.00-100]", kBlack, 0},       {24, u"[1.00-2.00]", kBlack, 0}, {28, u"[8.00-10.50]", kRed, 2},
        {42, u"[2.00-3.00]", kRed, 3},         {25, u"[0.00-2.00]", kRed, 4},
        {82, u"[0.00-0.05][0.05]", kBlue, 9},  {29, u"[0.50-1.00]", kBlue, 10}, {13, u"Не указано", kBlack, 8},
    };
    for (const Case& c : cases) {
        const auto info = GradeUIHelper::GradeRangeText(c.z, &grade);
        EXPECT_EQ(info.rangeText, c.text) << c.z;
        EXPECT_EQ(info.colour, c.colour) << c.z;
        EXPECT_EQ(info.status, c.status) << c.z;
    }
    EXPECT_EQ(GradeUIHelper::GradeRangeText(26, nullptr).rangeText, u"Не указано");
    // Compared by string number, so the test does not depend on the wording: status 2 takes string
    // 494 and status 0 string 497.
    EXPECT_EQ(GradeUIHelper::GradeRangeText(28, &grade).statusText, LoadStringById(494));
    EXPECT_EQ(GradeUIHelper::GradeRangeText(26, &grade).statusText, LoadStringById(497));
}

TEST_F(ElementTableTest, GradeColumnsInAlloyModes) {
    GradeResult first, second, third;
    first.ranges = {Range(26, 0, 60, 75), Range(24, 2, 18.5, 20), Range(28, 10, 8, 10)};
    second.ranges = {Range(26, 3, 50, 65)};
    ElementTableSettings s;
    s.modeId = 5;
    s.modeUnitText = u"%";
    s.showGradeComparison = true;
    s.gradeColumnNames = {u"304", u"316", u"321"};
    // The settings hold pointers, so the three grades must live as long as the layouts made from
    // them.
    s.grades = {&first, &second, &third};
    const int h = s.lineHeight;
    const std::vector<ResultRowRecord> rows = {Record(u"Fe", 70, 0.3), Record(u"Cr", 18, 0.2), Record(u"Ni", 9, 0.1)};

    auto layout = CElementTable::Layout(s, rows);
    // Three grades are set, but without the show-all flag just the first has a column, added after
    // the three usual ones.
    EXPECT_EQ(layout.columnCount, 4);
    ASSERT_EQ(AtY(layout, h).size(), 4u);
    EXPECT_EQ(AtY(layout, h)[3], (TableText{u"304", kBlue, 240, h}));
    ASSERT_EQ(layout.regions.back().kind, TableHitRegion::Kind::GradeColumn);
    EXPECT_EQ(layout.regions.back().rect, (Rect{240, h, 340, 2 * h}));
    const auto cr = AtY(layout, 3 * h);
    ASSERT_EQ(cr.size(), 4u);
    // In the single-grade view a failed range colours the whole row, name and numbers included.
    for (const auto& t : cr) EXPECT_EQ(t.colour, kRed);
    EXPECT_EQ(cr[3].text, u"[18.50-20.00]");
    EXPECT_EQ(AtY(layout, 4 * h)[2].text, u"Ном.");  // nominal element: no error shown

    // All three best grades with two match lines: two grade columns, element cells black.
    s.showAllGrades = true;
    // The count of match lines limits the grade columns: two of the three grades are laid out, at
    // 240 and 340.
    s.matchLineCount = 2;
    layout = CElementTable::Layout(s, rows);
    EXPECT_EQ(layout.columnCount, 5);
    const auto fe = AtY(layout, 2 * h);
    ASSERT_EQ(fe.size(), 5u);
    // With several grades one row can pass in one and fail in another. Fe fits the first and
    // misses the second, so the red stays in the second grade's cell.
    EXPECT_EQ(fe[0].colour, kBlack);
    EXPECT_EQ(fe[3].text, u"[60.00-75.00]");
    EXPECT_EQ(fe[4], (TableText{u"[50.00-65.00]", kRed, 340, 2 * h}));

    // A count that does not come from this pass never reaches past the cells.
    s.matchLineCount = 9;
    layout = CElementTable::Layout(s, rows);
    // A count of 9 is cut to the three grades that exist, which gives 3 + 3 columns.
    EXPECT_EQ(layout.columnCount, 6);
    EXPECT_EQ(AtY(layout, 2 * h).size(), 6u);
}

TEST_F(ElementTableTest, MatchLineTextsAndSelection) {
    struct Case {
        double value;
        std::u16string text;
    } cases[] = {{0.0, u"316L - Точное совпадение"}, {0.04, u"316L - MN: <0.1"},
                 {0.05, u"316L - Кол-во совпад.: 0.1"}, {1.26, u"316L - Кол-во совпад.: 1.3"}};
    for (const Case& c : cases) EXPECT_EQ(GradeUIHelper::MatchLineText(u"316L", c.value), c.text) << c.value;

    GradeUIHelper helper;
    RecordingDc dc;
    const Font font{u"Sans", -12, FW_NORMAL, false, true};
    // An empty grade name draws nothing and reports a height of 0, so the caller does not move
    // down.
    EXPECT_EQ(helper.DrawMatchLine(dc, font, Rect{0, 0, 400, 12}, 0, u"", 0.0), 0);
    EXPECT_TRUE(dc.Ops().empty());
    EXPECT_GT(helper.DrawMatchLine(dc, font, Rect{0, 0, 400, 12}, 0, u"304", 0.0), 0);
    EXPECT_GT(helper.DrawMatchLine(dc, font, Rect{0, 12, 400, 24}, 1, u"316", 1.0), 0);
    const auto texts = dc.OpsOf(RecordingDc::Kind::Text);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].color, kBlue);
    EXPECT_EQ(texts[1].color, kBlack);
    EXPECT_TRUE(texts[0].font.underline);

    EXPECT_GT(helper.DrawIfSelected(dc, font, Rect{0, 0, 400, 12}, 0, u"Fe bal Cr 18"), 0);
    // The composition belongs to the selected line, so asking for another line returns 0.
    EXPECT_EQ(helper.DrawIfSelected(dc, font, Rect{0, 0, 400, 12}, 1, u"Fe bal Cr 18"), 0);
    helper.SelectOrToggle(0);  // the selected line: hide
    EXPECT_FALSE(helper.CompositionShown());
    helper.SelectOrToggle(0);  // and show again
    EXPECT_TRUE(helper.CompositionShown());
    // Hides the composition first, so that the next call proves that choosing another line shows
    // it again.
    helper.SelectOrToggle(0);
    helper.SelectOrToggle(2);  // another line: selected and shown
    EXPECT_EQ(helper.SelectedLine(), 2);
    EXPECT_TRUE(helper.CompositionShown());
}

// Fineness is ten times the percentage, cut and not rounded: 91.67 gives 916. It is held between 0
// and 999, so pure gold and readings above 100 % both give 999.
TEST_F(ElementTableTest, GoldKaratAndFineness) {
    struct Case {
        double percent;
        int fineness;
    } cases[] = {{100.0, 999}, {91.67, 916}, {99.95, 999}, {120.0, 999}, {75.0, 750}, {0.0, 0}, {-3.0, 0}};
    for (const Case& c : cases) EXPECT_EQ(GoldKarat::Fineness(c.percent), c.fineness) << c.percent;

    const ElementResultRow rows[] = {Row(u"Ag", 47, 25, 0.1), Row(u"au", 79, 75, 0.1)};
    // 75 % of 24 karats is 18. The gold row is found although its symbol is in lower case; with a
    // count of 1 it lies outside the list and the karat is 0.
    EXPECT_DOUBLE_EQ(GoldKarat::Karat(rows, 2), 18.0);
    EXPECT_EQ(GoldKarat::Karat(rows, 1), 0.0);
    EXPECT_EQ(GoldKarat::Format(rows, 2, true, 0), u"750 Fineness");
    EXPECT_EQ(GoldKarat::Format(rows, 2, false, 0), u"18 Карат");
    EXPECT_EQ(GoldKarat::Format(rows, 2, false, 1), u"18.0 Карат");
    EXPECT_EQ(GoldKarat::Format(rows, 2, false, 2), u"18.00 Карат");
    // An unknown number of decimals is treated like 0.
    EXPECT_EQ(GoldKarat::Format(rows, 2, false, 7), u"18 Карат");
    // Fineness and one decimal were asked for, but without gold the answer is a plain karat of 0
    // with a leading blank.
    EXPECT_EQ(GoldKarat::Format(rows, 1, true, 1), u" 0 Карат");  // no Au row: karat 0
    const ElementResultRow pure[] = {Row(u"Au", 79, 100, 0.1)};
    EXPECT_EQ(GoldKarat::Format(pure, 1, true, 0), u"999 Fineness");
}

// Runs sorting, record building, layout and real painting together. The picture is written for
// viewing and is not compared; the test checks that the file was saved.
TEST_F(ElementTableTest, ScreenshotOfAnAlloyTable) {
    GradeResult grade;
    grade.ranges = {Range(26, 0, 60, 75), Range(24, 2, 18.5, 20), Range(28, 10, 8, 10)};
    ElementTableSettings s;
    s.modeId = 5;
    s.modeUnitText = u"%";
    s.showGradeComparison = true;
    s.gradeColumnNames = {u"304"};
    // Empty slots are null; without the show-all flag the first grade is the one that gets a
    // column.
    s.grades = {&grade, nullptr, nullptr};
    s.x = 4;
    const ElementResultRow source[] = {Row(u"Ni", 28, 9, 0.1), Row(u"Fe", 26, 70.12, 0.3), Row(u"Cr", 24, 18, 0.2)};
    // Sort mode 2 puts the largest concentration first, so the rows become Fe, Cr, Ni.
    const auto sorted = CElementTable::SortedCopy(source, 3, 2, false, 0, {});
    const auto layout = CElementTable::Layout(s, CElementTable::RecordsFromRows(sorted, {}));
    QImage image(360, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The painter lives in its own block because it must finish before the image is saved. The
        // device context borrows it and, being declared later, goes first.
        QPainter painter(&image);
        PainterDc dc(painter, Rect{0, 0, 360, 100});
        dc.SetBkMode(TRANSPARENT);
        CElementTable::Draw(dc, layout.texts);
    }
    // Saving an image does not create missing directories, so the path is made beforehand.
    QDir().mkpath(QStringLiteral(QUELVA_SCREENSHOT_DIR));
    EXPECT_TRUE(image.save(QStringLiteral(QUELVA_SCREENSHOT_DIR "/element-table.png")));
}

} // namespace
