/*
 * Shifts the local time by one process-wide atomic offset, going through a 64-bit file time so
 * that the shift carries over days, months and years; a time that cannot be converted is returned
 * unshifted.
 */
#include "StandInClock.h"
#include <atomic>

namespace standin {
namespace {
std::atomic<std::int64_t> g_offsetSeconds{0};
// File times count 100 ns steps.
constexpr std::int64_t kFileTimePerSecond = 10'000'000;
} // namespace

plat::SYSTEMTIME LocalTime() {
    plat::SYSTEMTIME now;
    plat::GetLocalTime(&now);
    const std::int64_t offset = g_offsetSeconds.load();
    if (offset == 0) return now;
    plat::FILETIME file = 0;
    if (!plat::SystemTimeToFileTime(now, file)) return now;
    const std::int64_t moved = static_cast<std::int64_t>(file) + offset * kFileTimePerSecond;
    plat::SYSTEMTIME out;
    if (moved < 0 || !plat::FileTimeToSystemTime(static_cast<plat::FILETIME>(moved), out)) return now;
    return out;
}

void MoveClock(std::int64_t seconds) { g_offsetSeconds.store(seconds); }

} // namespace standin
