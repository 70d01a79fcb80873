// Calendar time, the millisecond tick count, OLE dates and Sleep.
#pragma once
#include "platform/Types.h"
#include <ctime>

namespace plat {

struct SYSTEMTIME {
    WORD wYear = 0;
    WORD wMonth = 0;  // 1..12
    WORD wDayOfWeek = 0;  // 0 = Sunday
    WORD wDay = 0;
    WORD wHour = 0;
    WORD wMinute = 0;
    WORD wSecond = 0;
    WORD wMilliseconds = 0;
};

PLAT_API void GetLocalTime(SYSTEMTIME* out);
PLAT_API void GetSystemTime(SYSTEMTIME* out);  // UTC
// A broken-down time (from localtime_r, gmtime_r or mktime) to the second; a leap second reads 59.
PLAT_API SYSTEMTIME SystemTimeFromTm(const std::tm& tm);
// The time as a broken-down local time to the second, daylight saving left for mktime to find.
PLAT_API std::tm TmFromSystemTime(const SYSTEMTIME& time);
// The local time's seconds since the epoch, its milliseconds as the fraction; negative when the
// calendar cannot hold it.
PLAT_API double LocalSecondsOf(const SYSTEMTIME& time);

// Milliseconds since an arbitrary start, wrapping at 2^32 like Windows.
PLAT_API DWORD GetTickCount();
PLAT_API std::uint64_t GetTickCount64();
PLAT_API void Sleep(DWORD milliseconds);

// FILETIME as one integer: 100-nanosecond intervals since 1601-01-01 UTC.
using FILETIME = std::uint64_t;
PLAT_API bool SystemTimeToFileTime(const SYSTEMTIME& time, FILETIME& out);
PLAT_API bool FileTimeToSystemTime(FILETIME time, SYSTEMTIME& out);
PLAT_API FILETIME GetSystemTimeAsFileTime();

// OLE automation date: days since 1899-12-30, fraction = time of day.
PLAT_API bool SystemTimeToVariantTime(const SYSTEMTIME& time, double& out);
PLAT_API bool VariantTimeToSystemTime(double date, SYSTEMTIME& out);

} // namespace plat
