// Calendar time as SYSTEMTIME, the millisecond tick count, FILETIME and OLE dates, and Sleep.
#include "platform/Time.h"

#include <cerrno>
#include <cmath>
#include <ctime>
#include <sched.h>

namespace plat {

namespace {

// 100-ns intervals from 1601-01-01 to 1970-01-01.
constexpr std::int64_t kUnixEpochAsFileTime = 116444736000000000LL;
constexpr std::int64_t kTicksPerMs = 10000;
// Days are taken as exactly 86400 seconds; leap seconds do not exist in this arithmetic.
constexpr std::int64_t kMsPerDay = 86400000LL;
// Days from 1970-01-01 back to 1899-12-30, the OLE date origin.
constexpr std::int64_t kOleEpochDays = -25569;

// Days since 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's algorithm).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // The year is counted from March, so that a leap day falls at its very end. January and
    // February belong to the year before.
    y -= m <= 2;
    // Division rounds towards zero, so negative years are shifted by 399 first to get the floor.
    // That keeps yoe in 0..399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the March-based year: 1 March gives 0, 1 April gives (153 + 2) / 5 = 31, and 1
    // January gives 306.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days, and 719468 days separate 0000-03-01 from 1970-01-01.
    // For 1970-01-01, era is 4 and doe is 135080, and 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Inverse of DaysFromCivil with the same March-based years. Day 0 gives era 4, yoe 369, doy 306
// and mp 10, which is 1 January; the last line then raises the year from 1969 to 1970.
void CivilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days gathered so far, so that dividing by 365 gives the right year even
    // on the last day of a leap year.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

bool IsLeap(unsigned y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must be 1..12, as it indexes the table.
unsigned DaysInMonth(unsigned y, unsigned m) {
    static constexpr unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// The month is tested before DaysInMonth uses it, so the order of the conditions matters.
// wDayOfWeek is not looked at.
bool Valid(const SYSTEMTIME& t, unsigned minYear, unsigned maxYear) {
    return t.wYear >= minYear && t.wYear <= maxYear && t.wMonth >= 1 && t.wMonth <= 12 && t.wDay >= 1 &&
           t.wDay <= DaysInMonth(t.wYear, t.wMonth) && t.wHour < 24 && t.wMinute < 60 && t.wSecond < 60 &&
           t.wMilliseconds < 1000;
}

// Milliseconds since 1970-01-01 of a valid time.
std::int64_t UnixMs(const SYSTEMTIME& t) {
    return DaysFromCivil(t.wYear, t.wMonth, t.wDay) * kMsPerDay +
           ((t.wHour * 60 + t.wMinute) * 60 + t.wSecond) * 1000LL + t.wMilliseconds;
}

void FromUnixMs(std::int64_t ms, SYSTEMTIME& out) {
    std::int64_t days = ms / kMsPerDay;
    std::int64_t rest = ms % kMsPerDay;
    // Times before 1970 leave a negative remainder, and a day is borrowed. For ms = -1 the day
    // becomes -1 and rest 86399999, which is 1969-12-31 23:59:59.999.
    if (rest < 0) {
        rest += kMsPerDay;
        --days;
    }
    std::int64_t y;
    unsigned m, d;
    CivilFromDays(days, y, m, d);
    out.wYear = static_cast<WORD>(y);
    out.wMonth = static_cast<WORD>(m);
    out.wDay = static_cast<WORD>(d);
    // Adding 11 keeps the sum positive for days before 1970, where days % 7 goes down to -6. Day 0
    // gives 4, with Sunday as 0.
    out.wDayOfWeek = static_cast<WORD>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
    out.wHour = static_cast<WORD>(rest / 3600000);
    out.wMinute = static_cast<WORD>(rest / 60000 % 60);
    out.wSecond = static_cast<WORD>(rest / 1000 % 60);
    out.wMilliseconds = static_cast<WORD>(rest % 1000);
}

void FromTm(const std::tm& tm, long nanoseconds, SYSTEMTIME* out) {
    *out = SystemTimeFromTm(tm);
    // Set last, because the assignment above replaces the whole structure and std::tm has no
    // milliseconds to give.
    out->wMilliseconds = static_cast<WORD>(nanoseconds / 1000000);
}

} // namespace

SYSTEMTIME SystemTimeFromTm(const std::tm& tm) {
    SYSTEMTIME out;
    out.wYear = static_cast<WORD>(tm.tm_year + 1900);
    out.wMonth = static_cast<WORD>(tm.tm_mon + 1);
    out.wDayOfWeek = static_cast<WORD>(tm.tm_wday);
    out.wDay = static_cast<WORD>(tm.tm_mday);
    out.wHour = static_cast<WORD>(tm.tm_hour);
    out.wMinute = static_cast<WORD>(tm.tm_min);
    out.wSecond = static_cast<WORD>(tm.tm_sec > 59 ? 59 : tm.tm_sec);  // no leap second on Windows
    return out;
}

std::tm TmFromSystemTime(const SYSTEMTIME& time) {
    std::tm out{};
    out.tm_year = time.wYear - 1900;
    out.tm_mon = time.wMonth - 1;
    out.tm_mday = time.wDay;
    out.tm_hour = time.wHour;
    out.tm_min = time.wMinute;
    out.tm_sec = time.wSecond;
    // Lets mktime decide whether daylight saving time applies on that date.
    out.tm_isdst = -1;
    return out;
}

// Reads the time as local and returns seconds since 1970 with the milliseconds as a fraction, or
// -1.0 when mktime gives -1.
double LocalSecondsOf(const SYSTEMTIME& time) {
    std::tm local = TmFromSystemTime(time);
    const std::time_t seconds = std::mktime(&local);
    if (seconds == static_cast<std::time_t>(-1)) return -1.0;
    return static_cast<double>(seconds) + time.wMilliseconds / 1000.0;
}

void GetLocalTime(SYSTEMTIME* out) {
    if (!out) return;
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm tm{};
    localtime_r(&ts.tv_sec, &tm);
    FromTm(tm, ts.tv_nsec, out);
}

void GetSystemTime(SYSTEMTIME* out) {
    if (!out) return;
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm tm{};
    gmtime_r(&ts.tv_sec, &tm);
    FromTm(tm, ts.tv_nsec, out);
}

// Uses the monotonic clock, so setting the wall clock does not disturb measured intervals. The
// value is for differences, not for dates.
std::uint64_t GetTickCount64() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
}

// Keeps the low 32 bits, so the count starts again from zero about every 49.7 days.
DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }

void Sleep(DWORD milliseconds) {
    if (milliseconds == 0) {
        sched_yield();
        return;
    }
    // nanosleep needs the nanoseconds below one second: 1500 ms becomes 1 s and 500000000 ns.
    timespec left{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    // When a signal interrupts the wait, nanosleep stores the time left in the same variable, so
    // the next round sleeps only the remainder.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

// FILETIME counts from 1601, hence the lower limit. On an invalid time out is not touched.
bool SystemTimeToFileTime(const SYSTEMTIME& time, FILETIME& out) {
    if (!Valid(time, 1601, 30827)) return false;
    out = static_cast<FILETIME>(UnixMs(time) * kTicksPerMs + kUnixEpochAsFileTime);
    return true;
}

bool FileTimeToSystemTime(FILETIME time, SYSTEMTIME& out) {
    // With the top bit clear the value fits a signed 64-bit integer, which the subtraction needs
    // for dates before 1970.
    if (time >= 0x8000000000000000ull) return false;
    const std::int64_t ticks = static_cast<std::int64_t>(time) - kUnixEpochAsFileTime;
    std::int64_t ms = ticks / kTicksPerMs;
    if (ticks % kTicksPerMs < 0) --ms;  // round towards the past, as Windows truncates
    FromUnixMs(ms, out);
    return true;
}

FILETIME GetSystemTimeAsFileTime() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<FILETIME>(static_cast<std::int64_t>(ts.tv_sec) * 10000000LL + ts.tv_nsec / 100 +
                                 kUnixEpochAsFileTime);
}

// An OLE date's integer part counts days from 1899-12-30 and its fraction, taken without sign,
// is the time of day: -1.25 is 1899-12-29 06:00.
bool SystemTimeToVariantTime(const SYSTEMTIME& time, double& out) {
    if (!Valid(time, 100, 9999)) return false;
    // Subtracting the negative constant moves the origin back: 1970-01-01 is day 25569.
    const std::int64_t days = DaysFromCivil(time.wYear, time.wMonth, time.wDay) - kOleEpochDays;
    const double fraction =
        (((time.wHour * 60.0 + time.wMinute) * 60.0 + time.wSecond) * 1000.0 + time.wMilliseconds) / kMsPerDay;
    // Before the origin the fraction is subtracted, so its size still tells the time: 1899-12-29
    // 18:00 is -1 - 0.75 = -1.75.
    out = days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
    return true;
}

bool VariantTimeToSystemTime(double date, SYSTEMTIME& out) {
    // 0100-01-01 to 9999-12-31 23:59:59.999.
    if (!std::isfinite(date) || date < -657435.0 || date >= 2958466.0) return false;
    // Rounds towards zero, not down: -1.25 must split into day -1 and 0.25, where floor would give
    // -2 and 0.75.
    double whole = std::trunc(date);
    double fraction = std::fabs(date - whole);
    std::int64_t ms = std::llround(fraction * kMsPerDay);
    if (ms >= kMsPerDay) {  // rounds up into the next day
        ms -= kMsPerDay;
        whole += date < 0 ? -1 : 1;
    }
    const std::int64_t days = static_cast<std::int64_t>(whole) + kOleEpochDays;
    // Catches what the first range test lets through: -657435.0 is the day before 0100-01-01, and
    // 2958465.999999999 rounds to the start of year 10000.
    if (days < DaysFromCivil(100, 1, 1) || days > DaysFromCivil(9999, 12, 31)) return false;
    FromUnixMs(days * kMsPerDay + ms, out);
    return true;
}

} // namespace plat
