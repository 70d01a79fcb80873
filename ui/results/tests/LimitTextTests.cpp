// A detection limit in the results table is shown with the digits that make it non-zero, as the
// element's own value is: a limit of 0.02 % never reads "< 0.0".
#include "display/ElementTable.h"
#include <gtest/gtest.h>

TEST(LimitTextTest, ALimitAboveZeroNeverReadsAsZero) {
    struct Case {
        const char* what;
        int unitIndex;
        bool magnitude;
        double limit;
        const char16_t* shown;
    };
    const Case cases[] = {
        {"percent: one digit when it shows the limit", 0, false, 0.26, u"< 0.3"},
        {"percent: the digits a small limit needs", 0, false, 0.02, u"< 0.02"},
        {"percent: a very small one", 0, false, 0.0004, u"< 0.0004"},
        {"ppm: the mode's own precision", 1, false, 0.012, u"ND    < 0.01"},
        {"ppm: a smaller one", 1, false, 0.004, u"ND    < 0.004"},
        {"magnitude scaled", 0, true, 0.00003, u"ND    < 0.00003"},
        {"zero stays zero", 0, false, 0.0, u"< 0.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ElementTableSettings s;
        s.unitIndex = c.unitIndex;
        s.magnitudeScaledPrecision = c.magnitude;
        ResultRowRecord r;
        r.error = 0.5;
        EXPECT_EQ(CElementTable::FormatNotDetected(s, r, c.limit), c.shown);
    }
}
