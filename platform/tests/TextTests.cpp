// Text conversions: UTF-8, Windows-1251, case mapping, trimming and number parsing.
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <vector>

using namespace plat;

// Pins the text conversions to exact expected results: UTF-8 and Windows-1251 in both directions,
// case mapping and comparison, trimming and number parsing. The tests share no state, so each can
// run alone or in any order. Small checks feed literals straight in; wider ones walk a table and
// print the case's name, byte or text on failure. Encoded bytes are spelled out in hex, so a
// conversion pair that is wrong in both directions alike would still be caught.
TEST(Utf8, RoundTripsEveryPlaneIncludingSurrogatePairs) {
    // ASCII, Latin-1, Cyrillic, a BMP symbol and two characters outside the BMP.
    const std::u16string text = u"A\u00fc\u0416\u0401\u20ac\U0001F600\U0010FFFF";
    const std::string utf8 = ToUtf8(text);
    // One byte for 'A', two each for U+00FC, U+0416 and U+0401, three for U+20AC, and four each
    // for the two characters written as surrogate pairs.
    EXPECT_EQ(utf8, "A\xC3\xBC\xD0\x96\xD0\x81\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF");
    EXPECT_EQ(FromUtf8(utf8), text);
    EXPECT_EQ(FromUtf8("\xF0\x9F\x98\x80").size(), 2u);  // one character, two units
}

TEST(Utf8, LoneSurrogatesBecomeReplacementCharacters) {
    const std::u16string high(1, char16_t(0xD83D));
    const std::u16string low(1, char16_t(0xDE00));
    // The literal is split before "b" because a hex escape swallows every hex digit that follows,
    // and 'b' is one. EF BF BD is U+FFFD in UTF-8.
    EXPECT_EQ(ToUtf8(u"a" + high + u"b"), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(ToUtf8(low + high), "\xEF\xBF\xBD\xEF\xBF\xBD");  // reversed pair is two strays
    EXPECT_EQ(ToUtf8(u"x" + high), "x\xEF\xBF\xBD");              // cut off at the end
}

TEST(Utf8, InvalidInputIsReplacedAndDecodingResumes) {
    struct Case {
        const char* name;
        std::string input;
        std::u16string expected;
    };
    // The number of U+FFFD shows where decoding resumes. A byte that can neither start nor
    // continue a valid sequence is replaced alone, so E0 80 AF gives three; a valid start cut
    // short, such as E2 82 before 'A', gives one for the whole piece.
    const std::vector<Case> cases = {
        {"stray continuation", "a\x80" "b", u"a\uFFFDb"},
        {"overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"overlong three bytes", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"truncated sequence then ASCII", "\xE2\x82" "A", u"\uFFFDA"},
        {"truncated at the end", "ok\xF0\x9F\x98", u"ok\uFFFD"},
        {"invalid lead byte", "\xFF\xFE", u"\uFFFD\uFFFD"},
        {"embedded zero kept", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
    };
    for (const auto& c : cases) EXPECT_EQ(FromUtf8(c.input), c.expected) << c.name;
}

TEST(Ansi1251, CyrillicRoundTripsThroughTheCodePage) {
    const std::u16string text = u"Съешь же ещё этих мягких французских булок, ЁЖ № 5 — «да»";
    // Starts as true, so the check below proves that a lossless conversion clears the flag.
    bool used = true;
    const std::string ansi = ToAnsi(text, &used);
    EXPECT_FALSE(used);
    // Asserted because ansi[0] is read next; every character here is one UTF-16 unit and one byte.
    ASSERT_EQ(ansi.size(), text.size());
    EXPECT_EQ(static_cast<unsigned char>(ansi[0]), 0xD1);  // С
    EXPECT_EQ(FromAnsi(ansi), text);
}

TEST(Ansi1251, EveryByteMapsBackToItself) {
    std::string all;
    // The counter is an int: an unsigned char would wrap from 255 to 0 and the loop would not end.
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    bool used = true;
    // The range includes NUL and 0x98, which Windows-1251 leaves without a character, so these too
    // need a mapping that leads back.
    EXPECT_EQ(ToAnsi(FromAnsi(all), &used), all);
    EXPECT_FALSE(used);
}

TEST(Ansi1251, UpperHalfTableMatchesTheCodePage) {
    struct Case {
        unsigned char byte;
        char16_t wide;
    };
    const std::vector<Case> cases = {
        {0x80, 0x0402}, {0x82, 0x201A}, {0x88, 0x20AC}, {0x8F, 0x040F}, {0x96, 0x2013},
        {0x97, 0x2014}, {0x99, 0x2122}, {0x9F, 0x045F}, {0xA0, 0x00A0}, {0xA5, 0x0490},
        {0xA8, 0x0401}, {0xAB, 0x00AB}, {0xB2, 0x0406}, {0xB4, 0x0491}, {0xB8, 0x0451},
        {0xB9, 0x2116}, {0xBF, 0x0457}, {0xC0, 0x0410}, {0xDF, 0x042F}, {0xE0, 0x0430},
        {0xFF, 0x044F},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FromAnsi(std::string(1, static_cast<char>(c.byte))), std::u16string(1, c.wide))
            << std::hex << int(c.byte);
    }
}

TEST(Ansi1251, CharactersWithoutACodeBecomeQuestionMarksAndSetTheFlag) {
    bool used = false;
    // Six UTF-16 units become five bytes, because the surrogate pair of U+1F600 counts as one
    // character.
    EXPECT_EQ(ToAnsi(u"a\u00fc\u4e2d\U0001F600b", &used), "a???b");  // one '?' per character
    EXPECT_TRUE(used);
    used = true;
    EXPECT_EQ(ToAnsi(u"plain", &used), "plain");
    EXPECT_FALSE(used);
    EXPECT_EQ(ToAnsi(u"?"), "?");  // no flag asked for
}

TEST(CaseMapping, LatinLatin1AndCyrillicIncludingYo) {
    // U+00FF has its capital outside Latin-1, at U+0178. U+00DF stays as it is, and so does the
    // division sign U+00F7, although it lies 0x20 above U+00D7 just as small letters lie above
    // capitals.
    EXPECT_EQ(ToUpper(u"abc\u00e9\u00fe\u00ff\u00df\u00f7"), u"ABC\u00c9\u00de\u0178\u00df\u00f7");
    EXPECT_EQ(ToLower(u"ABC\u00c9\u00de\u0178\u00d7"), u"abc\u00e9\u00fe\u00ff\u00d7");
    EXPECT_EQ(ToUpper(u"ёжик щука ґ ї"), u"ЁЖИК ЩУКА Ґ Ї");
    EXPECT_EQ(ToLower(u"ЁЖИК ЩУКА Ґ Ї"), u"ёжик щука ґ ї");
    EXPECT_EQ(ToUpper(u"1-_[]\u4e2d"), u"1-_[]\u4e2d");
}

TEST(CaseMapping, CompareNoCaseOrdersLikeWcsicmp) {
    EXPECT_EQ(CompareNoCase(u"Ёлка", u"ёЛКА"), 0);
    EXPECT_TRUE(EqualsNoCase(u"Software\\Quelva2", u"SOFTWARE\\quelva2"));
    EXPECT_FALSE(EqualsNoCase(u"abc", u"abcd"));
    // Raw code units would order these the other way, since 'c' (0x63) is above 'D' (0x44).
    EXPECT_LT(CompareNoCase(u"abc", u"ABD"), 0);
    EXPECT_GT(CompareNoCase(u"b", u"A"), 0);
    EXPECT_LT(CompareNoCase(u"ab", u"AB c"), 0);
    // Letters compare in lower case, so '_' (0x5F) sorts before 'Z' as it does for _wcsicmp.
    EXPECT_GT(CompareNoCase(u"Z", u"_"), 0);
}

TEST(Trim, RemovesBlanksAtBothEndsOnly) {
    EXPECT_EQ(Trim(u" \t a b \r\n"), u"a b");
    EXPECT_EQ(Trim(u"   "), u"");
    EXPECT_EQ(Trim(u""), u"");
}

TEST(ParseNumbers, DoublesUseThePointWhateverTheText) {
    struct Case {
        std::u16string text;
        bool ok;
        double value;
    };
    // A comma is refused, as are a second sign, trailing text, a value beyond the range of double
    // (1e999) and the fullwidth digit U+FF11.
    const std::vector<Case> cases = {
        {u"3.25", true, 3.25},     {u"  -0.5 ", true, -0.5},  {u"+1e3", true, 1000.0},
        {u"7", true, 7.0},         {u".5", true, 0.5},        {u"3,25", false, 0},
        {u"", false, 0},           {u"  ", false, 0},         {u"1.5x", false, 0},
        {u"--1", false, 0},        {u"+-1", false, 0},        {u"1e999", false, 0},
        {u"\uff11", false, 0},
    };
    for (const auto& c : cases) {
        // No row expects -42, so an output left alone can be told from a parsed zero.
        double v = -42;
        EXPECT_EQ(ParseDouble(c.text, v), c.ok) << ToUtf8(c.text);
        if (c.ok) EXPECT_DOUBLE_EQ(v, c.value) << ToUtf8(c.text);
        else EXPECT_EQ(v, -42) << "value untouched on failure: " << ToUtf8(c.text);
    }
}

TEST(ParseNumbers, IntegersWithBasesAndRangeChecks) {
    struct Case {
        std::u16string text;
        int base;
        bool ok;
        long long value;
    };
    // Base 0 goes by the prefix: 0x1F is 16 + 15 = 31 and 017 is 8 + 7 = 15. The lowest value is
    // written as a subtraction because 9223372036854775808 does not fit a long long before the
    // minus applies.
    const std::vector<Case> cases = {
        {u"42", 10, true, 42},
        {u" -17 ", 10, true, -17},
        {u"+8", 10, true, 8},
        {u"ff", 16, true, 255},
        {u"0x1F", 16, true, 31},
        {u"0x1F", 0, true, 31},
        {u"017", 0, true, 15},
        {u"9223372036854775807", 10, true, 9223372036854775807LL},
        {u"-9223372036854775808", 10, true, -9223372036854775807LL - 1},
        {u"9223372036854775808", 10, false, 0},
        {u"1.5", 10, false, 0},
        {u"12a", 10, false, 0},
        {u"- 1", 10, false, 0},
        {u"", 10, false, 0},
        {u"0x", 16, false, 0},
    };
    for (const auto& c : cases) {
        long long v = -42;
        EXPECT_EQ(ParseInt(c.text, v, c.base), c.ok) << ToUtf8(c.text);
        EXPECT_EQ(v, c.ok ? c.value : -42) << ToUtf8(c.text);
    }
}
