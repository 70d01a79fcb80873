// Calendar conversions (FILETIME, OLE dates), the tick count and Sleep.
#include "platform/Time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <vector>

using namespace plat;

namespace {

// Checks calendar conversions, clocks, the tick count and Sleep against known instants and the C
// library. At builds a SYSTEMTIME from its fields and ExpectSameTime compares two of them, so a
// table states each instant once and uses it in both directions. Tests on the running clock allow
// a margin for time passing between two reads. The time zone test changes TZ for the whole process
// and puts it back.
SYSTEMTIME At(WORD y, WORD mo, WORD d, WORD h = 0, WORD mi = 0, WORD s = 0, WORD ms = 0) {
    SYSTEMTIME t;
    t.wYear = y;
    t.wMonth = mo;
    t.wDay = d;
    t.wHour = h;
    t.wMinute = mi;
    t.wSecond = s;
    t.wMilliseconds = ms;
    return t;
}

// The weekday is left out because At does not set it; the FILETIME test compares it separately.
void ExpectSameTime(const SYSTEMTIME& a, const SYSTEMTIME& b, const char* what) {
    EXPECT_EQ(a.wYear, b.wYear) << what;
    EXPECT_EQ(a.wMonth, b.wMonth) << what;
    EXPECT_EQ(a.wDay, b.wDay) << what;
    EXPECT_EQ(a.wHour, b.wHour) << what;
    EXPECT_EQ(a.wMinute, b.wMinute) << what;
    EXPECT_EQ(a.wSecond, b.wSecond) << what;
    EXPECT_EQ(a.wMilliseconds, b.wMilliseconds) << what;
}

} // namespace

TEST(FileTime, KnownInstantsAndWeekdays) {
    struct Case {
        const char* what;
        SYSTEMTIME time;
        FILETIME ft;
        WORD weekday;
    };
    // A FILETIME counts 100 ns units from 1601-01-01. The Unix epoch lies 11644473600 seconds
    // later, times 10000000 units. Weekdays count from Sunday as 0, so the origin is a Monday.
    const std::vector<Case> cases = {
        {"origin", At(1601, 1, 1), 0, 1},
        {"Unix epoch", At(1970, 1, 1), 116444736000000000ull, 4},
        {"leap day", At(2024, 2, 29, 12, 30, 15, 250), 133536834152500000ull, 4},
        {"end of 1999", At(1999, 12, 31, 23, 59, 59, 999), 125911583999990000ull, 5},
    };
    for (const auto& c : cases) {
        FILETIME ft = 0;
        ASSERT_TRUE(SystemTimeToFileTime(c.time, ft)) << c.what;
        EXPECT_EQ(ft, c.ft) << c.what;
        SYSTEMTIME back;
        // A millisecond is 10000 units, so 9999 is the largest remainder that must not change the
        // result.
        ASSERT_TRUE(FileTimeToSystemTime(c.ft + 9999, back)) << c.what;  // sub-millisecond part dropped
        ExpectSameTime(back, c.time, c.what);
        EXPECT_EQ(back.wDayOfWeek, c.weekday) << c.what;
    }
}

TEST(FileTime, InvalidCalendarFieldsAreRefused) {
    // One row lies before 1601, one is 29 February of a common year, and the others step just
    // outside the range of a single field.
    const std::vector<SYSTEMTIME> bad = {
        At(1600, 12, 31), At(2023, 2, 29), At(2024, 13, 1), At(2024, 0, 1), At(2024, 4, 31),
        At(2024, 1, 1, 24), At(2024, 1, 1, 0, 60), At(2024, 1, 1, 0, 0, 60), At(2024, 1, 1, 0, 0, 0, 1000),
    };
    for (const auto& t : bad) {
        // A marker value, to show that a refused conversion leaves the output alone.
        FILETIME ft = 77;
        EXPECT_FALSE(SystemTimeToFileTime(t, ft)) << t.wYear << "-" << t.wMonth << "-" << t.wDay;
        EXPECT_EQ(ft, 77u);
    }
    SYSTEMTIME out;
    EXPECT_FALSE(FileTimeToSystemTime(0x8000000000000000ull, out));
}

TEST(FileTime, SystemClockAgreesWithTheCLibrary) {
    // The clock is read between two calls of time(), which bracket the expected second.
    const std::time_t before = std::time(nullptr);
    const FILETIME now = GetSystemTimeAsFileTime();
    const std::time_t after = std::time(nullptr);
    const std::int64_t seconds = static_cast<std::int64_t>((now - 116444736000000000ull) / 10000000ull);
    EXPECT_GE(seconds, before);
    // time() may read a coarser clock that has not yet turned the second the fine clock has.
    EXPECT_LE(seconds, after + 1);

    SYSTEMTIME utc;
    GetSystemTime(&utc);
    std::tm tm{};
    const std::time_t t = std::time(nullptr);
    gmtime_r(&t, &tm);
    EXPECT_EQ(utc.wYear, tm.tm_year + 1900);
    EXPECT_GE(utc.wMonth, 1);
    EXPECT_LE(utc.wMonth, 12);
}

TEST(FileTime, LocalTimeFollowsTheTimeZone) {
    const char* saved = std::getenv("TZ");
    // Copied, because setenv below may invalidate the pointer that getenv returned.
    const std::string savedTz = saved ? saved : "";
    setenv("TZ", "UTC-3", 1);  // three hours east of UTC, no daylight saving
    tzset();
    SYSTEMTIME local, utc;
    GetSystemTime(&utc);
    GetLocalTime(&local);
    // Put back before the check. An unset TZ is removed again, since an empty one is not the same
    // as none.
    if (saved) setenv("TZ", savedTz.c_str(), 1);
    else unsetenv("TZ");
    tzset();
    // Adding 24 handles midnight: UTC 22 and local 1 give (1 - 22 + 24) % 24 = 3. A difference of
    // 4 is accepted only if the hour turned between the two reads.
    const int diff = (local.wHour - utc.wHour + 24) % 24;
    EXPECT_TRUE(diff == 3 || (diff == 4 && local.wMinute == 0)) << diff;
}

TEST(OleDate, DaysSince1899WithTheFractionAsTimeOfDay) {
    struct Case {
        const char* what;
        double date;
        SYSTEMTIME time;
    };
    // The fraction counts forward from midnight even for negative dates: -1.25 is the day before
    // the origin plus a quarter of a day, 6 o'clock on 29 December.
    const std::vector<Case> cases = {
        {"origin", 0.0, At(1899, 12, 30)},
        {"noon on the origin", 0.5, At(1899, 12, 30, 12)},
        {"one day back, 6 o'clock", -1.25, At(1899, 12, 29, 6)},
        {"2000-01-01", 36526.0, At(2000, 1, 1)},
        {"three quarters of a day", 45000.75, At(2023, 3, 15, 18)},
        {"earliest", -657434.0, At(100, 1, 1)},
        {"latest day", 2958465.0, At(9999, 12, 31)},
    };
    for (const auto& c : cases) {
        double date = -1;
        ASSERT_TRUE(SystemTimeToVariantTime(c.time, date)) << c.what;
        EXPECT_DOUBLE_EQ(date, c.date) << c.what;
        SYSTEMTIME back;
        ASSERT_TRUE(VariantTimeToSystemTime(c.date, back)) << c.what;
        ExpectSameTime(back, c.time, c.what);
    }
    SYSTEMTIME t;
    // 2958466 would be the first day of the year 10000; the next line tries a date before the year
    // 100.
    EXPECT_FALSE(VariantTimeToSystemTime(2958466.0, t));
    EXPECT_FALSE(VariantTimeToSystemTime(-657435.5, t));
    double d;
    EXPECT_FALSE(SystemTimeToVariantTime(At(99, 12, 31), d));
    // A time a hair before midnight rounds into the next day instead of giving hour 24.
    ASSERT_TRUE(VariantTimeToSystemTime(36526.0 - 1e-10, t));
    ExpectSameTime(t, At(2000, 1, 1), "rounded to midnight");
}

TEST(TickCount, IsMonotonicAndSleepWaitsAtLeastAsLongAsAsked) {
    const std::uint64_t start = GetTickCount64();
    Sleep(30);
    const std::uint64_t elapsed = GetTickCount64() - start;
    EXPECT_GE(elapsed, 30u);
    EXPECT_LT(elapsed, 5000u);  // generous: only catches a unit mistake
    // The 32-bit count is the low half of the 64-bit one.
    const std::uint64_t wide = GetTickCount64();
    const DWORD narrow = GetTickCount();
    // Unsigned subtraction stays right even if the 32-bit count wraps between the two reads.
    EXPECT_LT(static_cast<DWORD>(narrow - static_cast<DWORD>(wide)), 1000u);
    Sleep(0);
}
