// The kernel debug output and its debug zones: each module has a zone mask, and a line is written
// only when its zone is on. Lines go to standard error unless a sink is installed (tests do).
#pragma once
#include "platform/Types.h"
#include <atomic>
#include <string_view>

constexpr plat::DWORD ZONE_ERROR = 0x1;
constexpr plat::DWORD ZONE_WARNING = 0x2;
constexpr plat::DWORD ZONE_INFO = 0x4;
constexpr plat::DWORD ZONE_INIT = 0x8;
constexpr plat::DWORD ZONE_FUNCTION = 0x100;
constexpr plat::DWORD ZONE_TIMING = 0x200;
constexpr plat::DWORD ZONE_STATE = 0x400;
constexpr plat::DWORD ZONE_READ = 0x800;

// Receives every finished line of the debug output; null restores standard error.
using DebugSink = void (*)(std::u16string_view line);
void SetDebugSink(DebugSink sink);

// One line of the kernel debug output, printf-style with the platform's rules (%s wide).
void DebugOutput(const char16_t* format, ...);

class DebugZones {
public:
    // Constant: a module's zones, a static in the function that gives them, need no guard on each use.
    constexpr DebugZones(const char16_t* moduleName, plat::DWORD initialMask) : name_(moduleName), mask_(initialMask) {}

    bool IsOn(plat::DWORD zone) const { return (mask_.load(std::memory_order_relaxed) & zone) != 0; }
    plat::DWORD Mask() const { return mask_.load(); }
    void SetMask(plat::DWORD mask) { mask_.store(mask); }
    const char16_t* ModuleName() const { return name_; }
    // "Error", "Warning", "Info", "Init", "Function", "Timing", "State", "Read" or "Undefined".
    static const char16_t* ZoneName(int bit);

    // Writes the formatted line when zone is on.
    void Print(plat::DWORD zone, const char16_t* format, ...) const;

private:
    const char16_t* name_;
    std::atomic<plat::DWORD> mask_;
};
