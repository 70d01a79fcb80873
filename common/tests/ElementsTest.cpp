// Element symbols and numbers, line codes, weights and compound factors.
#include "common/Elements.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

// Runs the element helpers over tables of inputs with fixed expected results: number to symbol and
// back, weights, line codes, and formulas turned into atom counts and mass factors. Each table is
// a local array walked by one loop, so a new case is one more row. The formula tests reuse their
// output arguments from call to call, so they also show what a call does with values left by the
// one before.
struct SymbolCase {
    int z;
    bool aluminium;
    bool trueSymbol;
    const char16_t* expected;
};

// The flags matter for two numbers here. 13 reads "LE" unless aluminium is set, whatever
// trueSymbol says, and 99 reads "LE" unless trueSymbol is set. 0 and 200 have names of their own,
// while 104 and up, other than 200, and negatives give an empty text.
TEST(ElementSymbol, GivesTheTableSymbolAndTheSpecialNames) {
    const SymbolCase cases[] = {
        {1, true, false, u"H"},        {2, true, false, u"He"},      {26, true, false, u"Fe"},
        {13, true, false, u"Al"},      {13, false, false, u"LE"},    {13, false, true, u"LE"},
        {99, false, false, u"LE"},     {99, true, false, u"LE"},     {99, false, true, u"Es"},
        {0, false, false, u"Unknown"}, {200, false, false, u"Cl+Br"}, {103, true, false, u"Lr"},
        {53, true, false, u"I"},       {92, true, false, u"U"},      {104, true, false, u""},
        {150, true, false, u""},       {-1, true, false, u""},       {105, true, false, u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ElementSymbol(c.z, c.aluminium, c.trueSymbol), c.expected) << "Z=" << c.z;
}

TEST(ElementSymbol, EveryTableNumberRoundTripsThroughItsSymbol) {
    // Both flags must be true for the round trip. With aluminium off, 13 would come out as "LE",
    // which reads back as 99 when as99 is set.
    for (int z = 1; z <= 103; ++z) {
        std::u16string symbol = ElementSymbol(z, true, true);
        // This has to be an ASSERT, because front() on an empty string is undefined.
        ASSERT_FALSE(symbol.empty()) << z;
        ASSERT_LE(symbol.size(), 2u);
        EXPECT_NE(symbol.front(), u' ');
        EXPECT_EQ(ElementNumberFromSymbol(symbol, true, true), z) << "Z=" << z;
    }
}

// The two flags bear on the name "LE" alone: it reads as 99 with as99, as 13 without it, and as -1
// when allowed is false.
struct NumberCase {
    const char16_t* text;
    bool as99;
    bool allowed;
    int expected;
};

// Letter case and trailing blanks don't matter, and digits are read as the number itself. Anything
// refused gives -1, including 0, 120 and a digit run too long for an int. "Unknown" is refused
// too, so the name given for 0 does not read back.
TEST(ElementNumberFromSymbol, ReadsSymbolsNamesAndNumbers) {
    const NumberCase cases[] = {
        {u"fe", true, true, 26},      {u"FE", true, true, 26},     {u"Fe", false, false, 26},
        {u"n", true, true, 7},        {u"N ", true, true, 7},      {u"42", true, true, 42},
        {u"1", true, true, 1},        {u"99", true, true, 99},     {u"120", true, true, -1},
        {u"0", true, true, -1},       {u"-5", true, true, -1},     {u"Xx", true, true, -1},
        {u"", true, true, -1},        {u"   ", true, true, -1},    {u"le", false, false, -1},
        {u"LE", false, true, 13},     {u"Le", true, true, 99},     {u"LE", true, false, -1},
        {u"Cl+Br", true, true, 200},  {u"cl+br", false, false, 200}, {u"Es", true, true, 99},
        {u"Unknown", true, true, -1}, {u"99999999999999999999", true, true, -1},
    };
    // The message narrows each UTF-16 unit to a char, which is readable because the case texts are
    // ASCII.
    for (const auto& c : cases)
        EXPECT_EQ(ElementNumberFromSymbol(c.text, c.as99, c.allowed), c.expected)
            << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
}

// Case goes by position, upper then lower in turn, as in a run of two-letter symbols, so "abc"
// becomes "AbC". Trailing blanks go first, then a single letter is padded to two.
TEST(NormalizeElementSymbol, UpperThenLowerAndPadsOneLetter) {
    EXPECT_EQ(NormalizeElementSymbol(u"fe"), u"Fe");
    EXPECT_EQ(NormalizeElementSymbol(u"n"), u"N ");
    EXPECT_EQ(NormalizeElementSymbol(u"cu  "), u"Cu");
    EXPECT_EQ(NormalizeElementSymbol(u"abc"), u"AbC");
    EXPECT_EQ(NormalizeElementSymbol(u""), u"");
}

// Weights run to 109 but symbols stop at 103: the table is 103 * 2 = 206 characters, with element
// z at offset (z - 1) * 2, so Li (3) starts at 4. Outside the range the weight is 0.
TEST(AtomicWeight, CoversOneTo109Only) {
    EXPECT_DOUBLE_EQ(GetAtomicWeight(1), 1.0079);
    EXPECT_DOUBLE_EQ(GetAtomicWeight(26), 55.845);
    EXPECT_DOUBLE_EQ(GetAtomicWeight(43), 98);
    EXPECT_DOUBLE_EQ(GetAtomicWeight(109), 268);
    EXPECT_EQ(GetAtomicWeight(0), 0);
    EXPECT_EQ(GetAtomicWeight(110), 0);
    EXPECT_EQ(GetAtomicWeight(-3), 0);
    EXPECT_EQ(GetElementSymbolTable().size(), 206u);
    EXPECT_EQ(GetElementSymbolTable().substr(0, 8), u"H HeLiBe");
}

// A code is exactly two digits and two line characters, so three or five characters give an empty
// label. 99 yields "LE" without the line, and 00 yields an empty text, not "Unknown".
TEST(LineCodes, NameTheElementAndLine) {
    EXPECT_EQ(LineCodeToLabel(u"26Ka"), u"FeKa");
    EXPECT_EQ(LineCodeToLabel(u"13Ka"), u"AlKa");
    EXPECT_EQ(LineCodeToLabel(u"01Ka"), u"HKa");
    EXPECT_EQ(LineCodeToLabel(u"99Ka"), u"LE");
    EXPECT_EQ(LineCodeToLabel(u"00Ka"), u"");
    EXPECT_EQ(LineCodeToLabel(u"26K"), u"");
    EXPECT_EQ(LineCodeToLabel(u"26Kab"), u"");
    EXPECT_EQ(LineCodeToElementSymbol(u"82Lb"), u"Pb");
    EXPECT_EQ(LineCodeToElementSymbol(u"99Ka"), u"LE");
    EXPECT_EQ(LineCodeToElementSymbol(u"xxKa"), u"");
}

struct FactorCase {
    const char16_t* formula;
    double factor;
};

// For Fe2O3 the factor is (2 * 55.845 + 3 * 15.9994) / (2 * 55.845) = 159.6882 / 111.69, about
// 1.42974.
TEST(CompoundFactor, IsFormulaMassOverFirstElementMass) {
    const FactorCase cases[] = {
        {u"Fe2O3", 1.4297448}, {u"SiO2", 2.1393352}, {u"Ca(OH)2", 1.8487100},
        {u"Fe", 1.0},
        // The first element's mass is that of all its occurrences.
        {u"Fe(O)3Fe", (2 * 55.845 + 3 * 15.9994) / (2 * 55.845)},
        {u"NH4NO3", (2 * 14.0067 + 4 * 1.0079 + 3 * 15.9994) / (2 * 14.0067)},
        {u"FeOFe2O3", (3 * 55.845 + 4 * 15.9994) / (3 * 55.845)},
    };
    for (const auto& c : cases) {
        double factor = -1;
        EXPECT_TRUE(CalculateCompoundFactor(c.formula, factor));
        EXPECT_NEAR(factor, c.factor, 5e-7) << std::u16string(c.formula).size();
    }
    // Against handbook values (N 14.007, H 1.008, O 15.999, Fe 55.845).
    double factor = 0;
    // The handbook weights are rounded differently, giving about 2.85725 against 2.85732 from the
    // table, hence the wider tolerance.
    ASSERT_TRUE(CalculateCompoundFactor(u"NH4NO3", factor));
    EXPECT_NEAR(factor, 80.043 / 28.014, 1e-4);
    ASSERT_TRUE(CalculateCompoundFactor(u"FeOFe2O3", factor));
    EXPECT_NEAR(factor, 1.3820, 1e-4);
}

// Among the refused are a leading group, nested or unclosed brackets, a zero count, blanks and
// decimals. Fe2147483647Fe1 has counts that fit singly, but their sum passes INT_MAX. Starting
// from -1 shows that a refusal writes 0.
TEST(CompoundFactor, RefusedFormulasGiveZero) {
    const char16_t* refused[] = {
        u"(OH)2", u"Ca(OH", u"Fe0", u"", u"LE2", u"Xx", u"fe2", u"Fe 2", u"Fe2.5", u"Ca((OH)2)",
        u"Fe99999999999999999999", u"Fe2147483647Fe1", u"Ca(OH)99999999999",
    };
    for (const char16_t* formula : refused) {
        double factor = -1;
        EXPECT_FALSE(CalculateCompoundFactor(formula, factor)) << std::u16string(formula).size();
        EXPECT_EQ(factor, 0.0);
    }
}

TEST(ParseFormula, RecordsCountsAndTheFirstElement) {
    ElementCountMap counts;
    int first = 0, firstCount = 0;
    ASSERT_TRUE(ParseFormula(u"H2O", counts, first, firstCount));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(firstCount, 2);
    EXPECT_EQ(counts, (ElementCountMap{{1, 2}, {8, 1}}));

    // The map still holds the counts of H2O. Adding to them would make hydrogen 2 + 2 = 4, so the
    // exact match shows each parse starts afresh.
    ASSERT_TRUE(ParseFormula(u"Ca(OH)2", counts, first, firstCount));
    EXPECT_EQ(first, 20);
    EXPECT_EQ(firstCount, 1);
    EXPECT_EQ(counts, (ElementCountMap{{1, 2}, {8, 2}, {20, 1}}));

    ASSERT_TRUE(ParseFormula(u"C6H12O6", counts, first, firstCount));
    EXPECT_EQ(counts, (ElementCountMap{{1, 12}, {6, 6}, {8, 6}}));
}

TEST(ParseFormula, AFailedParseLeavesTheMapEmpty) {
    ElementCountMap counts{{5, 5}};
    int first = 0, firstCount = 0;
    // The stray bracket comes after Fe and O were read, so neither those counts nor the earlier
    // entry for 5 may remain.
    EXPECT_FALSE(ParseFormula(u"FeO)", counts, first, firstCount));
    EXPECT_TRUE(counts.empty());
    EXPECT_FALSE(ParseFormula(u"(OH)2", counts, first, firstCount));
    EXPECT_TRUE(counts.empty());
}

TEST(ParseFormula, LongDigitRunsAreRefusedNotWrapped) {
    ElementCountMap counts;
    int first = 0, firstCount = 0;
    EXPECT_TRUE(ParseFormula(u"Fe2147483647", counts, first, firstCount));
    EXPECT_EQ(firstCount, INT_MAX);
    EXPECT_FALSE(ParseFormula(u"Fe2147483648", counts, first, firstCount));
    // 1073741824 fits an int, but doubled by the group it is 2147483648, one above INT_MAX. The
    // next case shows that the limit is on the value, not on the number of digits.
    EXPECT_FALSE(ParseFormula(u"Si(O1073741824)2", counts, first, firstCount));
    EXPECT_TRUE(ParseFormula(u"Fe000000000000000002", counts, first, firstCount));
    EXPECT_EQ(firstCount, 2);
}

} // namespace
