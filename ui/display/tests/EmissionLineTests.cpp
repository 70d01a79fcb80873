// The emission-line table and the sorted line records behind the chart markers.
#include "display/EmissionLineEnergies.h"
#include "display/SpectraDisplayInfo.h"
#include <cmath>
#include <gtest/gtest.h>
#include <set>
#include <xraylib/xraylib.h>

namespace {

// Checks the table of emission-line energies and then the sorted records built from it. Some rows
// are compared with literal values, other rows from Z 5 up with xraylib, and a set of rules covers
// which columns are blank or repeated. The record tests share a fixture that loads a new
// CSpectraDisplayInfo for each test and queries it by energy, by range and by visibility. Table
// columns run from 0 to 8, while a record's line column is below 2 for K lines and 2 or more for L
// lines.
struct Row {
    int z;
    double e[9];
};
// Rows whose every value is fixed by the table of record.
const Row kFixedRows[] = {
    {1, {0.001, 0.001, 0.001, 0.001, 0, 0, 0, 0, 0}},
    {3, {0.054, 0.054, 0.054, 0.054, 0, 0, 0, 0, 0}},
    {11, {1.041, 1.041, 1.071, 1.071, 0, 0, 0, 0, 0}},
    {13, {1.487, 1.486, 1.557, 1.557, 0, 0, 0, 0, 0}},
    {20, {3.692, 3.688, 4.013, 4.013, 0.341, 0.341, 0.345, 0, 0}},
    {26, {6.404, 6.391, 7.058, 7.058, 0.705, 0.705, 0.719, 0, 0}},
    {29, {8.048, 8.028, 8.905, 8.976, 0.930, 0.930, 0.950, 0, 0}},
    {42, {17.479, 17.374, 19.608, 19.964, 2.293, 2.290, 2.395, 2.518, 2.624}},
    {47, {22.163, 21.990, 24.942, 25.454, 2.984, 2.978, 3.151, 3.348, 3.520}},
    {50, {25.271, 25.044, 28.486, 29.106, 3.444, 3.435, 3.663, 3.905, 4.131}},
    {79, {68.804, 66.990, 77.984, 80.165, 9.713, 9.628, 11.442, 11.585, 13.382}},
    {82, {74.969, 72.804, 84.936, 87.343, 10.552, 10.450, 12.614, 12.623, 14.764}},
    {92, {98.439, 94.665, 111.300, 114.549, 13.615, 13.439, 17.220, 16.428, 20.167}},
    {95, {106.351, 101.932, 120.163, 123.706, 14.617, 14.412, 18.852, 17.677, 22.065}},
};

TEST(EmissionLineTable, FixedRowsHoldTheirValues) {
    for (const Row& row : kFixedRows)
        for (int c = 0; c < 9; ++c) {
            // The comparison allows only four units in the last place, so the table must hold the
            // same three-decimal number and not one that merely rounds to it.
            EXPECT_DOUBLE_EQ(kEmissionLineEnergies[row.z][c], row.e[c]) << row.z << "/" << c;
        }
}

TEST(EmissionLineTable, TheStructuralRulesHold) {
    for (int c = 0; c < 9; ++c) {
        EXPECT_EQ(kEmissionLineEnergies[0][c], 0.0);
    }
    for (int z = 1; z < kEmissionTableRows; ++z) {
        const double* e = kEmissionLineEnergies[z];
        // Columns 4 to 8 are the L lines, blank below calcium: the row for Z 13 ends in five
        // zeros, the row for Z 20 starts its L values with 0.341.
        if (z < 20)
            for (int c = 4; c < 9; ++c) {
                EXPECT_EQ(e[c], 0.0) << z;
            }
        if (z < 40) {
            EXPECT_EQ(e[7] + e[8], 0.0) << z;
        }
        // These light elements carry one K value in four columns, as Z 3 does with 0.054, so code
        // that reads any K column gets a usable energy.
        if (z >= 3 && z <= 10)
            for (int c = 1; c < 4; ++c) {
                EXPECT_EQ(e[c], e[0]) << z;
            }
        // Column 3 repeats column 2 up to Z 27: iron has 7.058 twice, while copper has 8.905 and
        // 8.976.
        if (z >= 11 && z <= 27) {
            EXPECT_EQ(e[3], e[2]) << z;
        }
        if (z >= 3) {
            EXPECT_GT(e[0], 0.0) << z;
        }
        // The strict comparison starts at Z 11 because the rows from 3 to 10 hold equal K values
        // and would fail it.
        if (z >= 11) {
            EXPECT_GT(e[2], e[0]) << "K-beta above K-alpha, " << z;
        }
        if (z >= 20) {
            EXPECT_GT(e[6], e[4]) << "L-beta above L-alpha, " << z;
        }
    }
}

// Every other value is the published energy: xraylib's, to the table's three decimals.
TEST(EmissionLineTable, OtherValuesMatchXraylib) {
    // The order of these constants is the column order of the table, so lines[c] and column c must
    // stay in step.
    const int lines[9] = {KA1_LINE, KA2_LINE, KB1_LINE, KB2_LINE, LA1_LINE,
                          LA2_LINE, LB1_LINE, LB2_LINE, LG1_LINE};
    std::set<int> fixed;
    for (const Row& row : kFixedRows)
        fixed.insert(row.z);
    int compared = 0;
    for (int z = 5; z < kEmissionTableRows; ++z) {
        // Rows with literal values are tested exactly above and need not agree with xraylib.
        if (fixed.count(z)) continue;
        for (int c = 0; c < 9; ++c) {
            const double value = kEmissionLineEnergies[z][c];
            if (value == 0.0) continue;
            if (z <= 10 && c > 0) continue;  // repeats of K-alpha
            if (z <= 27 && c == 3) continue; // repeats of K-beta1
            xrl_error* error = nullptr;
            // xraylib reports a line it has no data for through the error object, which the caller
            // must free. Such a line is skipped and not counted.
            const double published = LineEnergy(z, lines[c], &error);
            if (error) {
                xrl_error_free(error);
                continue;
            }
            if (published <= 0.0) continue;
            // Rounding to three decimals moves a value by at most 0.0005, and the remaining 0.0001
            // absorbs floating-point error.
            EXPECT_NEAR(value, published, 0.0006) << "Z " << z << " column " << c;
            ++compared;
        }
    }
    // Each skip above lowers the count, so this bound keeps the test from passing when hardly
    // anything was compared.
    EXPECT_GT(compared, 500);
}

class LineRecords : public ::testing::Test {
protected:
    void SetUp() override { LoadEmissionLineTable(info_, 68); }
    CSpectraDisplayInfo info_;
};

TEST_F(LineRecords, HoldKLinesOfMgToHoAndLLinesOfSrToAmInEnergyOrder) {
    // Two K records for each of the 56 elements from Z 12 to 67 make 112, and two L records for
    // each of the 58 from Z 38 to 95 make 116, together 228.
    ASSERT_EQ(info_.LineCount(), 228);
    for (int i = 0; i < info_.LineCount(); ++i) {
        const auto& line = info_.Line(i);
        EXPECT_GE(line.atomicNumber, 12);
        if (line.lineColumn < 2) {
            EXPECT_LE(line.atomicNumber, 67);
        }
        if (line.lineColumn >= 2) {
            EXPECT_GE(line.atomicNumber, 38);
        }
        EXPECT_FALSE(line.shown);
        if (i > 0) {
            // Equal neighbours are allowed, since lines of different elements may share an energy.
            EXPECT_LE(info_.Line(i - 1).energy, line.energy);
        }
    }
    EXPECT_EQ(info_.Line(0).label, u"Mg");
    // The table keeps values that have no record.
    EXPECT_FLOAT_EQ(info_.GetLineEnergy(11, 0), 1.041f);
    // Gold lies above the last element with K records and sodium below the first, so both reads go
    // to the table and not to the record list.
    EXPECT_FLOAT_EQ(info_.GetLineEnergy(79, 0), 68.804f);
}

TEST_F(LineRecords, FindLineInEveryMode) {
    const float feKa = info_.GetLineEnergy(26, 0);
    const float feKb = info_.GetLineEnergy(26, 1);
    struct Case {
        float x;
        int mode;
        int z;
        int column;
    };
    // Between Fe Ka (6.404) and the next line above it.
    const auto above = info_.FindLine(feKa, CSpectraDisplayInfo::kFirstAbove);
    // The last four cases pin the fallback: a search that finds no line, or gets an unknown mode
    // such as 7, returns the first record, the K-alpha of Z 12.
    const Case cases[] = {
        {feKa, CSpectraDisplayInfo::kLastAtOrBelow, 26, 0},
        {feKa + 0.001f, CSpectraDisplayInfo::kLastAtOrBelow, 26, 0},
        {feKb, CSpectraDisplayInfo::kLastAtOrBelow, 26, 1},
        {feKa - 0.001f, CSpectraDisplayInfo::kFirstAbove, 26, 0},
        {feKa + 0.001f, CSpectraDisplayInfo::kNearest, 26, 0},
        {1000.0f, CSpectraDisplayInfo::kFirstAbove, 12, 0}, // above the highest line: the lowest
        {1000.0f, CSpectraDisplayInfo::kNearest, 12, 0},
        {0.0f, CSpectraDisplayInfo::kLastAtOrBelow, 12, 0},
        {feKa, 7, 12, 0},
    };
    for (const Case& c : cases) {
        const auto line = info_.FindLine(c.x, c.mode);
        EXPECT_EQ(line.atomicNumber, c.z) << c.x << " mode " << c.mode;
        EXPECT_EQ(line.lineColumn, c.column) << c.x << " mode " << c.mode;
    }
    // The search started exactly at Fe Ka, so kFirstAbove must be strict and not return the line
    // at x itself.
    EXPECT_GT(above.energy, feKa);
    const float half = (feKa + above.energy) / 2;
    const auto nearest = info_.FindLine(half, CSpectraDisplayInfo::kNearest);
    EXPECT_EQ(nearest.energy, (half - feKa < above.energy - half) ? feKa : above.energy);
    // Exactly halfway goes to the upper line.
    CSpectraDisplayInfo two;
    LoadEmissionLineTable(two, 68);
    const float a = two.Line(0).energy;
    const float b = two.Line(1).energy;
    const float mid = a + (b - a) / 2;
    // The midpoint may be rounded in float arithmetic, so the tie rule is checked only when both
    // distances come out equal.
    if (mid - a == b - mid) {
        EXPECT_EQ(two.FindLine(mid, CSpectraDisplayInfo::kNearest).energy, b);
    }
}

// At a line's own energy kLastAtOrBelow returns that line, while kPreviousDistinct must go on to a
// strictly lower energy.
TEST_F(LineRecords, PreviousDistinctSkipsTheLineAtX) {
    const float feKb = info_.GetLineEnergy(26, 1);
    const auto at = info_.FindLine(feKb, CSpectraDisplayInfo::kLastAtOrBelow);
    const auto previous = info_.FindLine(feKb, CSpectraDisplayInfo::kPreviousDistinct);
    EXPECT_EQ(at.energy, feKb);
    EXPECT_LT(previous.energy, feKb);
}

TEST_F(LineRecords, LinesInRangeAreTheShownOnesWithinBothLimits) {
    info_.ShowElementLines(26, true);
    info_.ShowElementLines(29, true);
    EXPECT_TRUE(info_.IsElementShown(26));
    EXPECT_FALSE(info_.IsElementShown(28));
    std::vector<const CSpectraDisplayInfo::EmissionLine*> lines;
    // The limits are the stored energies of Fe Ka and Cu Ka themselves, so both ends must be
    // inclusive. Cu Kb at 8.905 lies above the upper limit of 8.048 and stays out.
    info_.GetLinesInRange(lines, info_.GetLineEnergy(26, 0), info_.GetLineEnergy(29, 0));
    ASSERT_EQ(lines.size(), 3u); // Fe Ka, Fe Kb, Cu Ka
    EXPECT_EQ(lines[0]->lineColumn, 0);
    EXPECT_EQ(lines[1]->atomicNumber, 26);
    EXPECT_EQ(lines[2]->atomicNumber, 29);
    info_.ResetLineVisibility();
    // Clearing first makes the empty check speak for the next call alone, whatever that call does
    // with entries already in the vector.
    lines.clear();
    info_.GetLinesInRange(lines, 0, 200);
    EXPECT_TRUE(lines.empty());
    info_.ShowAllLines(true);
    info_.GetLinesInRange(lines, 0, 200);
    EXPECT_EQ(lines.size(), 228u);
}

TEST(LineRecordsEmpty, FindLineWithoutRecordsGivesAnEmptyRecord) {
    CSpectraDisplayInfo info;
    // Atomic number 0 belongs to no element, so a caller can tell this result from a real record.
    EXPECT_EQ(info.FindLine(5.0f, 2).atomicNumber, 0);
    EXPECT_EQ(info.LineCount(), 0);
}

} // namespace
