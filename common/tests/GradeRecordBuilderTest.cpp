// The record builder: rows of the editors into element slots, the balance element, the zero
// of a standard and the two main elements, with hand-checked numbers.
#include "common/GradeRecordBuilder.h"
#include "common/Elements.h"

#include <gtest/gtest.h>

namespace {

using Row = CGradeRecordBuilder::Row;
using Error = CGradeRecordBuilder::Error;

// Turns editor rows, held as text, into the element slots of a CDataFile and reads the slots back.
// BuildSlots either reports an error with the index of the row at fault or fills the slots, with
// minimum and maximum for a grade, value and uncertainty for a standard. SetMajorElements has to
// run after it, because it picks the main elements from the second values in the slots.
Row R(std::u16string element, std::u16string first, std::u16string second, std::u16string unit = {}) {
    Row row;
    row.element = std::move(element);
    row.first = std::move(first);
    row.second = std::move(second);
    row.unit = std::move(unit);
    return row;
}

// Slot numbers are atomic numbers.
constexpr int kFe = 26, kCr = 24, kNi = 28, kMo = 42;

CGradeRecordBuilder::Options Grade() { return {}; }
// A composition accepts a second value below the first and marks a zero with kZeroConcentration; a
// grade refuses such a pair and keeps the zero.
CGradeRecordBuilder::Options Composition() {
    CGradeRecordBuilder::Options o;
    o.composition = true;
    return o;
}

struct BalanceCase {
    const char* what;
    std::vector<Row> rows;
    float feMin, feMax;
};

// The minimum is 100 less the other maxima, rounded down to a five. The maximum is 100 less the
// other minima, raised to the next five even when it is already on one, so iron alone gets 100 to
// 105. With Cr 16 to 18, 82 becomes 80 and 84 becomes 85. When the other maxima add up to more
// than 100, both values are 0.
TEST(GradeRecordBuilder, TheBalanceElementTakesWhatTheOthersLeaveInStepsOfFive) {
    const BalanceCase cases[] = {
        {"bal alone", {R(u"Fe", u"bal", u"0")}, 100.0f, 105.0f},
        // minima 12, maxima 21: 100 - 21 = 79 -> 75; 100 - 12 = 88 -> 90.
        {"minima 12, maxima 21", {R(u"Cr", u"10", u"15"), R(u"Ni", u"2", u"6"), R(u"Fe", u"bal", u"")}, 75.0f, 90.0f},
        {"bal as the maximum", {R(u"Cr", u"16", u"18"), R(u"Fe", u"0", u"BAL")}, 80.0f, 85.0f},
        {"maxima over 100", {R(u"Cr", u"10", u"60"), R(u"Ni", u"10", u"50"), R(u"Fe", u"bal", u"")}, 0.0f, 0.0f},
        {"minima over 100", {R(u"Cr", u"60", u"60"), R(u"Ni", u"50", u"50"), R(u"Fe", u"bal", u"")}, 0.0f, 0.0f},
    };
    for (const BalanceCase& c : cases) {
        CDataFile record(CDataFile::kGrade, 1, u"x.grd");
        ASSERT_TRUE(CGradeRecordBuilder::BuildSlots(record, c.rows, Grade()).Ok()) << c.what;
        EXPECT_FLOAT_EQ(record.GetFirstValue(kFe), c.feMin) << c.what;
        EXPECT_FLOAT_EQ(record.GetSecondValue(kFe), c.feMax) << c.what;
        // The record was not sized beforehand, so BuildSlots has to create the slots itself.
        EXPECT_EQ(record.GetSlotCount(), 100) << c.what;
    }
}

struct RefusalCase {
    const char* what;
    std::vector<Row> rows;
    CGradeRecordBuilder::Options options;
    Error error;
    // Zero-based index into rows, with blank padding rows counted.
    int row;
};

// Duplicates are found regardless of case and before minimum and maximum are compared: in the last
// case row 0 has 5 over 4, yet row 1 is reported. The later of the two equal elements is the one
// blamed.
TEST(GradeRecordBuilder, BadRowsAreRefusedByRowAndLeaveTheRecordAlone) {
    const RefusalCase cases[] = {
        {"fe and Fe", {R(u"Cr", u"1", u"2"), R(u"fe", u"1", u"2"), R(u"Fe", u"3", u"4")}, Grade(), Error::Duplicate, 2},
        {"padding rows are no duplicates", {R(u"Cr", u"1", u"2"), R(u"", u"0", u"0"), R(u"", u"0", u"0"), R(u"Ni", u"5", u"4.9")},
         Grade(), Error::MinimumAboveMaximum, 3},
        {"5 over 4.9", {R(u"Ni", u"5", u"4.9")}, Grade(), Error::MinimumAboveMaximum, 0},
        {"a comma", {R(u"Cr", u"1,5", u"2")}, Grade(), Error::NotANumber, 0},
        {"trailing letters", {R(u"Cr", u"1", u"2"), R(u"Ni", u"1", u"1.5x")}, Grade(), Error::NotANumber, 1},
        {"a comma in a standard", {R(u"Cr", u"1,5", u"2")}, Composition(), Error::NotANumber, 0},
        {"Cl+Br has no slot", {R(u"Cl+Br", u"1", u"2")}, Composition(), Error::UnknownElement, 0},
        {"no element", {R(u"Xy", u"1", u"2")}, Grade(), Error::UnknownElement, 0},
        {"a duplicate comes before an order error", {R(u"Ni", u"5", u"4"), R(u"NI", u"1", u"2")}, Grade(), Error::Duplicate, 1},
    };
    for (const RefusalCase& c : cases) {
        CDataFile record(CDataFile::kGrade, 1, u"x.grd");
        record.ResizeElementSlots();
        // Molybdenum is in none of the rows, so a build that cleared the slots before it had
        // checked the rows would lose the 3.0.
        record.SetFirstValue(kMo, 2.0f);
        record.SetSecondValue(kMo, 3.0f);
        const auto outcome = CGradeRecordBuilder::BuildSlots(record, c.rows, c.options);
        EXPECT_EQ(outcome.error, c.error) << c.what;
        EXPECT_EQ(outcome.row, c.row) << c.what;
        EXPECT_FLOAT_EQ(record.GetSecondValue(kMo), 3.0f) << c.what;
    }
}

// A slot without a row holds 0, so the mark tells an element measured as zero from one left out.
// The 1e-7 ends up as the same mark, and FormatValue shows the mark as 0 again.
TEST(GradeRecordBuilder, AStandardAcceptsAnyOrderAndMarksAZeroAsPresent) {
    CDataFile record(CDataFile::kElementTableWithUnits, 1, u"s.asy2");
    CGradeRecordBuilder::Options options = Composition();
    options.withUnits = true;
    const std::vector<Row> rows = {R(u"Ni", u"5", u"4.9", u"%"), R(u"Mo", u"0", u"0.01", u"PPM"), R(u"LE", u"1e-7", u"0", u"")};
    ASSERT_TRUE(CGradeRecordBuilder::BuildSlots(record, rows, options).Ok());
    EXPECT_FLOAT_EQ(record.GetFirstValue(kNi), 5.0f);
    EXPECT_FLOAT_EQ(record.GetSecondValue(kNi), 4.9f);
    EXPECT_EQ(record.GetFirstValue(kMo), CGradeRecordBuilder::kZeroConcentration);
    EXPECT_EQ(record.GetFirstValue(kElementLightElements), CGradeRecordBuilder::kZeroConcentration);
    EXPECT_EQ(record.GetUnit(kMo), u"PPM");
    EXPECT_EQ(CGradeRecordBuilder::FormatValue(record.GetFirstValue(kMo)), u"0");
    // A grade keeps a zero as zero.
    CDataFile grade(CDataFile::kGrade, 1, u"g.grd");
    ASSERT_TRUE(CGradeRecordBuilder::BuildSlots(grade, {R(u"Mo", u"0", u"1")}, Grade()).Ok());
    EXPECT_EQ(grade.GetFirstValue(kMo), 0.0f);
}

TEST(GradeRecordBuilder, AValueLeftAsShownKeepsWhatTheRecordHeld) {
    CDataFile record(CDataFile::kElementTableWithUnits, 1, u"s.asy2");
    record.ResizeElementSlots();
    record.SetFirstValue(kCr, 65.85f);
    record.SetSecondValue(kCr, 0.12345678f);
    record.SetFirstValue(kMo, CGradeRecordBuilder::kZeroConcentration);
    Row cr = R(u"Cr", u"65.8", u"0.123", u"");
    // The kept flags make the builder take the record's old numbers instead of the shortened
    // texts; parsing 65.8 would lose the 65.85. The old values therefore have to be read before
    // the slots are overwritten.
    cr.firstKept = cr.secondKept = true;
    Row mo = R(u"Mo", CGradeRecordBuilder::FormatValue(record.GetFirstValue(kMo)), u"0", u"");
    mo.firstKept = mo.secondKept = true;
    ASSERT_TRUE(CGradeRecordBuilder::BuildSlots(record, {cr, mo}, Composition()).Ok());
    EXPECT_EQ(record.GetFirstValue(kCr), 65.85f);
    EXPECT_EQ(record.GetSecondValue(kCr), 0.12345678f);
    EXPECT_EQ(record.GetFirstValue(kMo), CGradeRecordBuilder::kZeroConcentration);
}

TEST(GradeRecordBuilder, UnitsAreClearedOrKeptAsAsked) {
    CDataFile record(CDataFile::kElementTableWithUnits, 1, u"s.asy2");
    record.ResizeElementSlots();
    // Chromium gets no row in either build below, so its unit shows what clearUnits alone does.
    record.SetUnit(kCr, u"мкм");
    record.SetFirstValue(kElementLightElements, 7.0f);
    CGradeRecordBuilder::Options keepUnits = Composition();
    keepUnits.clearUnits = false;
    ASSERT_TRUE(CGradeRecordBuilder::BuildSlots(record, {R(u"Ni", u"1", u"0")}, keepUnits).Ok());
    EXPECT_EQ(record.GetUnit(kCr), u"мкм");
    // A row left out is gone, the light elements' slot too.
    EXPECT_EQ(record.GetFirstValue(kElementLightElements), 0.0f);
    // Composition leaves clearUnits at its default, which clears.
    ASSERT_TRUE(CGradeRecordBuilder::BuildSlots(record, {R(u"Ni", u"1", u"0")}, Composition()).Ok());
    EXPECT_EQ(record.GetUnit(kCr), u"");
}

struct MajorCase {
    const char* what;
    std::vector<Row> rows;
    std::u16string first, second;
};

// A quarter of 70 is 17.5: Cr at 60 is 10 below and becomes the second element, Cr at 50 is 20
// below and Fe is named twice. In the tie Cr wins because slot 24 comes before 28, whatever the
// row order, and the equal Ni is not taken as second. With no maximum above 0 both names are
// empty.
TEST(GradeRecordBuilder, TheMainElementsAreTheLargestMaximaWithinAQuarter) {
    const MajorCase cases[] = {
        {"Fe 70, Cr 60, Ni 20", {R(u"Ni", u"0", u"20"), R(u"Cr", u"0", u"60"), R(u"Fe", u"0", u"70")}, u"Fe", u"Cr"},
        {"Fe 70, Cr 50", {R(u"Cr", u"0", u"50"), R(u"Fe", u"0", u"70")}, u"Fe", u"Fe"},
        {"a tie takes the first", {R(u"Ni", u"0", u"40"), R(u"Cr", u"0", u"40")}, u"Cr", u"Cr"},
        {"no maxima", {R(u"Ni", u"0", u"0")}, u"", u""},
    };
    for (const MajorCase& c : cases) {
        CDataFile record(CDataFile::kGrade, 1, u"x.grd");
        ASSERT_TRUE(CGradeRecordBuilder::BuildSlots(record, c.rows, Grade()).Ok()) << c.what;
        CGradeRecordBuilder::SetMajorElements(record, false);
        EXPECT_EQ(record.GetMainElement(0), c.first) << c.what;
        EXPECT_EQ(record.GetMainElement(1), c.second) << c.what;
    }
}

TEST(GradeRecordBuilder, KeepingTheMainElementsFillsOnlyTheEmptyOnes) {
    // A standard's main elements follow its second values too (the uncertainties).
    CDataFile record(CDataFile::kElementTableWithUnits, 1, u"s.asy2");
    // The second values decide: Ni with 2 beats Fe with 1 in spite of Fe's 70, and 1 is too far
    // below 2 to be the second element.
    ASSERT_TRUE(CGradeRecordBuilder::BuildSlots(record, {R(u"Fe", u"70", u"1"), R(u"Ni", u"20", u"2")}, Composition()).Ok());
    record.SetMainElement(0, u"Cu");
    // With true, the Cu already there stays and the empty second name is filled; false below
    // replaces both.
    CGradeRecordBuilder::SetMajorElements(record, true);
    EXPECT_EQ(record.GetMainElement(0), u"Cu");
    EXPECT_EQ(record.GetMainElement(1), u"Ni");
    CGradeRecordBuilder::SetMajorElements(record, false);
    EXPECT_EQ(record.GetMainElement(0), u"Ni");
    EXPECT_EQ(record.GetMainElement(1), u"Ni");
}

}  // namespace
