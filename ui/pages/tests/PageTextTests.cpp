// The pages' one number reader: the whole text or nothing, in every locale, and the message a
// refused field gets from the module's texts.
#include "pages/PageContext.h"
#include "pages/PageText.h"
#include "platform/gui/StringTable.h"
#include <gtest/gtest.h>
#include <clocale>

namespace {

TEST(PageTextTest, ANumberIsTheWholeTextOrNone) {
    struct Case {
        const char* text;
        bool integer;
        std::optional<double> expected;
    };
    // Spaces around the number are accepted, spaces inside it are not, and a comma is refused even
    // where the locale uses it as the decimal sign. Whole numbers must fit a 32-bit int:
    // -2147483648 is the lowest accepted value, while 2147483648 is one above the highest and
    // gives none.
    const Case cases[] = {
        {"12", false, 12.0},          {" 12.5 ", false, 12.5},  {"-0.25", false, -0.25},
        {"1e3", false, 1000.0},       {"12abc", false, {}},     {"12 5", false, {}},
        {"", false, {}},              {"  ", false, {}},        {"1,5", false, {}},
        {"inf", false, {}},           {"nan", false, {}},       {"7", true, 7.0},
        {" -3 ", true, -3.0},         {"12.5", true, {}},       {"2147483648", true, {}},
        {"-2147483648", true, -2147483648.0}, {"5x", true, {}},
    };
    const char* before = std::setlocale(LC_ALL, nullptr);
    // Copied at once, because the next setlocale call may overwrite the text the pointer refers
    // to.
    const std::string saved = before ? before : "C";
    for (const char* locale : {"C", "ru_RU.UTF-8"}) {
        std::setlocale(LC_ALL, locale);
        for (const Case& c : cases)
            EXPECT_EQ(ReadNumber(QString::fromUtf8(c.text), c.integer), c.expected)
                << '"' << c.text << "\" integer " << c.integer << " in " << locale;
    }
    // The locale belongs to the whole process, so it is put back for the tests that follow.
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(PageTextTest, ARefusedFieldIsToldTheRangeItAccepts) {
    plat::gui::StringTable strings;
    ASSERT_TRUE(strings.LoadFromFile(QStringLiteral(QUELVA_STRINGS_FILE)));
    PageContext context;
    context.strings = &strings;
    struct Case {
        const char* text;
        NumberRule rule;
        std::optional<double> value;
        std::u16string error;
    };
    // A rule holds the whole-number flag, the range, the format of the limits in the message and a
    // label. The limits themselves are accepted, as 600 shows. With "%.2f" the range 0.05 to 2.0
    // is told as 0.05 and 2.00, a label such as K1 is put before the message, and without a range
    // any number passes. A field has either a value or an error.
    const Case cases[] = {
        {"600", {false, std::pair(1.0, 600.0), u"%g", u""}, 600.0, u""},
        {"601", {false, std::pair(1.0, 600.0), u"%g", u""}, {}, u"Введите число от 1 до 600"},
        {"0.04", {false, std::pair(0.05, 2.0), u"%.2f", u""}, {}, u"Введите число от 0.05 до 2.00"},
        {"3.5", {true, std::pair(1.0, 10.0), u"%g", u""}, {}, u"Введите целое число от 1 до 10"},
        {"abc", {}, {}, u"Введите число"},
        {"", {false, {}, u"%g", u"K1"}, {}, u"K1: Введите число"},
        {"-1e9", {}, -1e9, u""},
    };
    for (const Case& c : cases) {
        const NumberField field = ReadField(QString::fromUtf8(c.text), c.rule, context);
        EXPECT_EQ(field.value, c.value) << c.text;
        EXPECT_EQ(field.error, c.error) << c.text;
    }
}

TEST(PageTextTest, TextsRoundTripEveryUtf16Unit) {
    // U+1F600 takes two UTF-16 units, so the round trip also covers a surrogate pair.
    const std::u16string text = u"Сплав Ni 5% \U0001F600 \u00B2";
    EXPECT_EQ(U(Q(text)), text);
    EXPECT_EQ(Q(text), QString::fromStdU16String(text));
    // The cast gives the null pointer its character type; a null text reads as an empty string.
    EXPECT_TRUE(Q(static_cast<const char16_t*>(nullptr)).isEmpty());
}

} // namespace
