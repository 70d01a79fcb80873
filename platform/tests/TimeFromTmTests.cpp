// A broken-down time as a SYSTEMTIME: the fields' offsets and the leap second.
#include "platform/Time.h"

#include <gtest/gtest.h>

#include <ctime>

using namespace plat;

// Feeds broken-down times to SystemTimeFromTm and checks each field of the result. A tm counts
// years from 1900 and months from 0, so 2026 goes in as 126 and January as 0, and they must come
// out as 2026 and 1.
TEST(SystemTimeFromTm, TakesEachFieldFromItsOffsetAndNoLeapSecond) {
    struct Case {
        const char* what;
        int year, month, day, hour, minute, second;  // as the tm holds them, month from 0
        WORD wSecond;
    };
    // SYSTEMTIME seconds end at 59, so the leap second 60 is expected as 59.
    const Case cases[] = {
        {"the first day of a year", 2026 - 1900, 0, 1, 0, 0, 0, 0},
        {"the last second of a year", 2026 - 1900, 11, 31, 23, 59, 59, 59},
        {"a leap second", 2016 - 1900, 11, 31, 23, 59, 60, 59},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::tm tm{};
        tm.tm_year = c.year;
        tm.tm_mon = c.month;
        tm.tm_mday = c.day;
        tm.tm_hour = c.hour;
        tm.tm_min = c.minute;
        tm.tm_sec = c.second;
        // Not the true weekday of any row, which shows that the field is copied and not worked out
        // from the date.
        tm.tm_wday = 3;
        tm.tm_isdst = 1;
        const SYSTEMTIME t = SystemTimeFromTm(tm);
        EXPECT_EQ(t.wYear, c.year + 1900);
        EXPECT_EQ(t.wMonth, c.month + 1);
        EXPECT_EQ(t.wDay, c.day);
        EXPECT_EQ(t.wDayOfWeek, 3);
        EXPECT_EQ(t.wHour, c.hour);
        EXPECT_EQ(t.wMinute, c.minute);
        EXPECT_EQ(t.wSecond, c.wSecond);
        EXPECT_EQ(t.wMilliseconds, 0);
    }
}
