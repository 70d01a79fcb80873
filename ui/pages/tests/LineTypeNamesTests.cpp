// Line type texts: every code and the texts a user may type, with both fallbacks.
#include "pages/LineTypeNames.h"
#include <gtest/gtest.h>

TEST(LineTypeNames, EveryCodeHasItsTextAndOthersAreUnknown) {
    const char16_t* expected[] = {u"Unknown", u"Unknown", u"La", u"Lb", u"Lg", u"Ka", u"Kb", u"Xx", u"Mx", u"Unknown"};
    for (int code = -1; code <= 8; ++code) EXPECT_EQ(LineTypeToName(code), expected[code + 1]) << code;
}

TEST(LineTypeNames, ATextReadsExactlyElseFallsBackToXxOrKa) {
    struct Case {
        const char16_t* text;
        int withXx;
        int withKa;
    } cases[] = {
        {u"Ka", 4, 4}, {u"ka", 6, 4}, {u"Xx", 6, 6}, {u"", 6, 4}, {u"Unknown", 6, 4},
        {u"Kb", 5, 5}, {u"Lg", 3, 3}, {u"La", 1, 1}, {u"Lb", 2, 2}, {u"Mx", 7, 7}, {u"Ka ", 6, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LineTypeFromName(c.text, true), c.withXx) << std::u16string(c.text).size();
        EXPECT_EQ(LineTypeFromName(c.text, false), c.withKa) << std::u16string(c.text).size();
    }
    // Every text reads back as its code.
    for (int code = 1; code <= 7; ++code) EXPECT_EQ(LineTypeFromName(LineTypeToName(code), false), code);
}
